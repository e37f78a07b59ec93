/*
 * Runs project texts and files through ReadProject and checks the ProjectModel or the ReadResult
 * that comes back. Most cases write a small text to a temporary folder, read it and look one value
 * up in the model's JSON form; what that form leaves out, such as GUIDs and exact positions, is
 * read from the model's members. Data-driven slots come in pairs: the _data slot fills a table and
 * its partner fetches the columns, so names and types must agree in both. A model lives within one
 * slot, so slots don't depend on each other, while repeated readings into one model within a slot
 * also check that old content is gone.
 */
#include "mediafiles.h"
#include "modeljson.h"
#include "projectreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace mixscribe;

namespace {

// Writes `bytes` to a fresh file in `dir` and returns its path.
QString WriteFile(const QTemporaryDir &dir, const QByteArray &bytes,
    const QString &name = QStringLiteral("p.rpp"))
{
    // The default name is the same for all calls, so a second call on the same folder replaces the
    // first file. A test that needs two files side by side must pass its own name.
    const QString path = dir.filePath(name);
    QFile f(path);
    // The QVERIFY macros return without a value, which a function that returns a QString can't do.
    // qFatal ends the whole run instead, with the path in its message.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    // The destructor of f closes the file on return, so the bytes are on their way to the file
    // system before the caller opens the path for reading.
    f.write(bytes);
    return path;
}

// A value of the model found by a path such as "Tracks/0/Fx/1/Name" in its JSON form.
QJsonValue At(const ProjectModel &model, const QString &path)
{
    // The model is serialised again for each call, so the value reflects the model at that moment.
    // A step that doesn't exist gives an Undefined value instead of a crash, because Qt's
    // toObject(), toArray(), value() and at() all accept a mismatch. Tests can therefore ask for
    // an entry past the end of a list to show that the list stops there.
    QJsonValue v = QJsonDocument::fromJson(ModelToJson(model)).object();
    for (const QString &part : path.split(QLatin1Char('/'))) {
        bool isIndex = false;
        // A part made of digits is an index into an array and anything else is a key. In
        // "Tracks/0/Fx/1/Name" the parts 0 and 1 are indexes counted from zero, while the model's
        // own Tracks(1) counts from one.
        const int index = part.toInt(&isIndex);
        v = isIndex ? v.toArray().at(index) : v.toObject().value(part);
    }
    return v;
}

// The first difference between two models in JSON form, numbers compared as singles.
QString FirstDifference(
    const QJsonValue &want, const QJsonValue &got, const QString &path = QStringLiteral("$"))
{
    // The model keeps most numbers as singles. The single nearest to 0.7 isn't the double 0.7, so
    // both sides are narrowed before they are compared; otherwise a correct reading would differ
    // from the literal in the expected JSON.
    if (want.isDouble() && got.isDouble())
        return float(want.toDouble()) == float(got.toDouble()) ? QString() : path;
    if (want.isObject() && got.isObject()) {
        const QJsonObject w = want.toObject(), g = got.toObject();
        // QJsonObject returns its keys sorted, so the order in which they were written doesn't
        // matter. A key on one side only counts as a difference, which means that a field added to
        // the model's JSON must also be added to the expected texts.
        if (w.keys() != g.keys())
            return path + QStringLiteral(" (keys)");
        for (const QString &k : w.keys()) {
            // The path grows with each level, so a failure deep in the model is reported as, for
            // example, $.Tracks[0].Volume. The search stops at the first difference and an empty
            // string means that there is none.
            const QString d = FirstDifference(w.value(k), g.value(k), path + QLatin1Char('.') + k);
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    if (want.isArray() && got.isArray()) {
        const QJsonArray w = want.toArray(), g = got.toArray();
        // The lengths are compared first, so the loop below can index both arrays with the same i
        // and a missing last entry isn't taken for a wrong value.
        if (w.size() != g.size())
            return path + QStringLiteral(" (length)");
        for (int i = 0; i < w.size(); ++i) {
            const QString d
                = FirstDifference(w.at(i), g.at(i), path + QStringLiteral("[%1]").arg(i));
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    // Strings, flags and nulls come here, and so do values of two different types. A number
    // against the same number written as a string is a difference.
    return want == got ? QString() : path;
}

// Joins the lines and puts eol after each of them, the last included: two lines "a" and "b" become
// "a\r\nb\r\n" by default. A text whose last line must have no line end has to be written out by
// hand.
QByteArray Lines(std::initializer_list<const char *> lines, const char *eol = "\r\n")
{
    QByteArray out;
    for (const char *l : lines) {
        out += l;
        out += eol;
    }
    return out;
}

} // namespace

// Qt Test calls the private slots in the order in which they are declared. A slot whose name ends
// in _data isn't a test itself: it runs before the slot of the same name and gives it its rows. A
// slot that is declared without the matching _data partner runs once.
class TestReader : public QObject
{
    Q_OBJECT

private slots:
    void workedExample();
    void values_data();
    void values();
    void failures_data();
    void failures();
    void lineEnds_data();
    void lineEnds();
    void routes();
    void envelopes();
    void tempoMap();
    void guids();
    void secondReadingHidesTheFirst();
    void capacities();
    void media();
    void mediaOfManyFiles();
#if !defined(Q_OS_WIN)
    // The table expects no path for drive letters and network shares, which suits systems other
    // than Windows. The condition here must match the one around the definitions below, or the
    // declared slots would have no body to link to.
    void mediaPaths_data();
    void mediaPaths();
#endif
    void openFailures();
    void longLineStreamsBounded();
    void exactPositions();
    void corpusFixtures_data();
    void corpusFixtures();
};

// Checks the complete JSON form of one small project, so a field that changes anywhere shows up
// here. ISBUS 1 1 opens a folder, which gives track 2 Depth 1 and Parent 1. AUXRECV 0 on track 2
// names its source counted from zero, so track 2 gets an "R" route with peer 1 and track 1 the
// mirrored "S" route with peer 2.
void TestReader::workedExample()
{
    // The last line has no line end; lines end with a bare CR, as older files do.
    const QByteArray text = "<REAPER_PROJECT 0.1\r"
                            "  <NOTES 0 2\r"
                            "    |Mixed at home\r"
                            "    |Second take\r"
                            "  >\r"
                            "  SAMPLERATE 44100 0 0\r"
                            "  TEMPO 120 4 4\r"
                            "  <TRACK\r"
                            "    NAME \"Drum Bus\"\r"
                            "    VOLPAN 0.5 -0.25 -1 -1 1\r"
                            "    MUTESOLO 0 1 0\r"
                            "    ISBUS 1 1\r"
                            "    <FXCHAIN\r"
                            "      BYPASS 1 0\r"
                            "      <VST \"VST: Plate Reverb\" \"platerev.dll\" 0 \"\"\r"
                            "      >\r"
                            "    >\r"
                            "    <ITEM\r"
                            "      POSITION 2.5\r"
                            "      LENGTH 10\r"
                            "      NAME \"Kick\"\r"
                            "    >\r"
                            "  >\r"
                            "  <TRACK\r"
                            "    NAME \"Reverb\"\r"
                            "    ISBUS 2 -1\r"
                            "    AUXRECV 0 0 0.7 0 0 0 0 0 0 -1 0 -1\r"
                            "  >\r"
                            ">";
    QTemporaryDir dir;
    ProjectModel model;
    const QString path = WriteFile(dir, text);
    QVERIFY(ReadProject(model, path).ok());

    // Fields that the text doesn't mention show what a reading starts from: TimeMode and RecInput
    // are -1, FrameBase is 30, Channels is 2, and TempoMapActive, MasterSend and FxEnabled are
    // true. Volumes without a line are 0, as on track 2, not 1.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
      "ProjectInfo": {"ProjectFile": "", "Notes": "|Mixed at home<br>|Second take", "Version": "0.1",
                      "SampleRate": "44100", "Tempo": 120, "TimeSigNum": 4, "TimeSigDenom": 4,
                      "ReaperVersion": "", "SavedAt": 0, "MasterVolume": 0, "MasterPan": 0,
                      "TempoMapActive": true, "StartTime": 0, "StartMeasure": 0, "TimeMode": -1,
                      "FrameBase": 30, "FrameDrop": 0, "Title": "", "Author": "",
                      "MasterMute": false},
      "TrackCount": 2,
      "Tracks": [
        {"Number": 1, "Name": "Drum Bus", "Volume": 0.5, "Pan": -0.25, "Mute": false, "Solo": true,
         "IsGroup": true, "InGroup": false, "Depth": 0, "Parent": 0, "Color": "",
         "RecArm": false, "RecInput": -1, "RecMonitor": 0, "MasterSend": true, "Channels": 2,
         "PhaseInverted": false, "HardwareOutputs": [], "Envelopes": [], "Notes": "",
         "Fx": [{"Kind": "VST", "Name": "VST: Plate Reverb", "File": "platerev.dll",
                 "CustomName": "", "Bypass": true, "Offline": false, "Preset": ""}],
         "AutomationMode": 0, "FxEnabled": true,
         "Items": [{"Position": 2.5, "Length": 10, "Name": "Kick", "Pan": 0, "Mute": false, "Volume": 0,
                    "Group": 0, "Takes": 1, "Source": "", "SourceKind": "", "Notes": ""}],
         "Routes": [{"Direction": "S", "PeerTrack": "2", "Volume": 0.7, "Pan": 0, "Mute": false,
                     "Mode": 0}]},
        {"Number": 2, "Name": "Reverb", "Volume": 0, "Pan": 0, "Mute": false, "Solo": false,
         "IsGroup": false, "InGroup": true, "Depth": 1, "Parent": 1, "Color": "",
         "RecArm": false, "RecInput": -1, "RecMonitor": 0, "MasterSend": true, "Channels": 2,
         "PhaseInverted": false, "HardwareOutputs": [], "Envelopes": [], "Notes": "", "Fx": [],
         "AutomationMode": 0, "FxEnabled": true, "Items": [],
         "Routes": [{"Direction": "R", "PeerTrack": "1", "Volume": 0.7, "Pan": 0, "Mute": false,
                     "Mode": 0}]}
      ],
      "MasterFx": [], "Markers": [], "Regions": [], "Media": [], "TempoChanges": [],
      "Render": {"File": "", "Pattern": "", "Format": "", "BitDepth": 0, "SampleRate": 0,
                 "Channels": 0, "Bounds": "", "Metadata": []}})")
                                     .object();
    // The path lies in a temporary folder whose name changes from run to run. It is therefore
    // checked by itself and then cleared, to match the empty ProjectFile in the expected text.
    QCOMPARE(model.ProjectInfo.ProjectFile, path);
    model.ProjectInfo.ProjectFile.clear();
    const QString difference
        = FirstDifference(expected, QJsonDocument::fromJson(ModelToJson(model)).object());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Each row is one project text, the place of one value in the model's JSON and the value expected
// there. Rows in this table must read without failure; texts that must be refused belong in
// failures_data(). The words before the colon in a row's name group rows on the same subject.
void TestReader::values_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("path");
    // A QJsonValue column takes numbers, flags, strings, arrays and whole objects, so one table
    // and one test body serve all of them.
    QTest::addColumn<QJsonValue>("expected");

    const QByteArray head = "<REAPER_PROJECT 0.1 \"6.80/x64\"\n";
    const auto row
        = [&](const char *name, const QByteArray &body, const char *path, const QJsonValue &v) {
              QTest::newRow(name) << head + body << QString::fromLatin1(path) << v;
          };

    // Names and files, read the way REAPER writes them.
    row("names: quoted", "<TRACK\nNAME \"Drum Bus\"\n>\n", "Tracks/0/Name",
        QStringLiteral("Drum Bus"));
    // Without a quote the value ends at the next blank. With one, the opening character decides
    // what closes it, so the other two kinds of quote may stand inside as plain text.
    row("names: bare", "<TRACK\nNAME Kick\n>\n", "Tracks/0/Name", QStringLiteral("Kick"));
    row("names: single quotes around double quotes", "<TRACK\nNAME 'The \"Big\" Room'\n>\n",
        "Tracks/0/Name", QStringLiteral("The \"Big\" Room"));
    row("names: back-quotes", "<TRACK\nNAME `It's \"x\"`\n>\n", "Tracks/0/Name",
        QStringLiteral("It's \"x\""));
    row("names: unclosed quote runs to the end", "<TRACK\nNAME \"Open end\n>\n", "Tracks/0/Name",
        QStringLiteral("Open end"));
    row("names: missing", "<TRACK\nNAME\n>\n", "Tracks/0/Name", QString());
    // Both the space and the tab after the keyword are passed over, and the name ends at the next
    // blank. The flag rows below behave differently: there a second space makes an empty value.
    row("names: tab separates", "<TRACK\nNAME \tTabbed name\n>\n", "Tracks/0/Name",
        QStringLiteral("Tabbed"));
    row("names: item, bare", "<TRACK\n<ITEM\nNAME take.wav\n>\n>\n", "Tracks/0/Items/0/Name",
        QStringLiteral("take.wav"));
    row("names: utf-8", "<TRACK\nNAME \"Gesang \xC3\xA4 \xE6\x97\xA5\"\n>\n", "Tracks/0/Name",
        QStringLiteral("Gesang \u00e4 \u65e5"));
    row("effects: bare file",
        "<TRACK\n<FXCHAIN\n<VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"\" 1\n>\n>\n>\n",
        "Tracks/0/Fx/0/File", QStringLiteral("reacomp.dll"));
    // The tokens of this line are the keyword, a and b: the closing quote ends a value even with
    // no space after it. CustomName of a JS effect is the third token, hence b.
    row("effects: value ends after its closing quote", "<TRACK\n<JS \"a\"b\n>\n>\n",
        "Tracks/0/Fx/0/CustomName", QStringLiteral("b"));
    row("effects: AU kind", "<TRACK\n<AU \"AU: Thing\" \"Maker: Thing\" \"\" 1\n>\n>\n",
        "Tracks/0/Fx/0/Kind", QStringLiteral("AU"));
    row("effects: CLAP kind", "<TRACK\n<CLAP \"CLAP: Surge\" org.surge\n>\n>\n",
        "Tracks/0/Fx/0/Kind", QStringLiteral("CLAP"));
    row("effects: LV2 kind", "<TRACK\n<LV2 \"LV2: Eq\" urn:eq\n>\n>\n", "Tracks/0/Fx/0/Name",
        QStringLiteral("LV2: Eq"));
    row("effects: DX kind", "<TRACK\n<DX \"DX: Old\" \"old.dll\"\n>\n>\n", "Tracks/0/Fx/0/Kind",
        QStringLiteral("DX"));
    // Keywords are matched in their exact case, so this block is passed over like one of an
    // unknown kind and the list stays empty.
    row("effects: lower-case kind is no effect", "<TRACK\n<vst \"x\" y\n>\n>\n", "Tracks/0/Fx",
        QJsonArray());

    // The name a user gave the effect in the chain: where each kind of line keeps it.
    const auto custom = [&](const char *name, const QByteArray &effect, const char *expected) {
        // The three closing lines end the effect, the chain and the track in that order. The
        // effect text must therefore be a single opening line with no closing line of its own.
        row(name, "<TRACK\n<FXCHAIN\n" + effect + "\n>\n>\n>\n", "Tracks/0/Fx/0/CustomName",
            QString::fromUtf8(expected));
    };
    // The token numbers in these row names count the keyword as the first. For a VST line they are
    // the keyword, the name, the file, 0 and then the custom name, which makes it the fifth.
    custom("custom names: VST, fifth token",
        "<VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"monoizer & house eq\" "
        "1919247729<56535472656571726561657100000000> \"\"",
        "monoizer & house eq");
    custom(
        "custom names: VST, none", "<VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"\" 1919247729", "");
    custom("custom names: VST, a short line", "<VST \"VST: A\" a.dll", "");
    custom("custom names: VST3",
        "<VST \"VST3: Tape (Northfield)\" \"Tape Driver.vst3\" 0 'The \"warm\" one' "
        "1{565354} \"\"",
        "The \"warm\" one");
    // A JS line has no separate display name and file, so its custom name comes one token earlier
    // than in the CLAP, AU, LV2 and DX lines.
    custom("custom names: JS, third token", "<JS loser/MGA_JSLimiter \"-16 LUFS\"", "-16 LUFS");
    custom("custom names: JS, none", "<JS loser/MGA_JSLimiter \"\"", "");
    custom("custom names: CLAP, fourth token",
        "<CLAP \"CLAP: Surge XT (Surge Synth Team)\" org.surge-synth-team.surge-xt \"Pad\"", "Pad");
    custom("custom names: CLAP, none", "<CLAP \"CLAP: Surge XT\" org.surge", "");
    custom("custom names: AU, fourth token",
        "<AU \"AUi: Zebralette (u-he)\" \"u-he: Zebralette\" \"Lead\" 1635085685 1397572659",
        "Lead");
    custom(
        "custom names: AU, none", "<AU \"AUi: Zebralette (u-he)\" \"u-he: Zebralette\" \"\" 1", "");
    custom("custom names: LV2, fourth token", "<LV2 \"LV2: Eq\" urn:eq \"Low cut\"", "Low cut");
    custom("custom names: LV2, none", "<LV2 \"LV2: Eq\" urn:eq", "");
    custom(
        "custom names: DX, fourth token", "<DX \"DX: Old\" \"old.dll\" \"Old verb\"", "Old verb");
    custom("custom names: DX, none", "<DX \"DX: Old\" \"old.dll\"", "");
    // The third token of a JS line fills two fields: File, as it does for the other kinds, and
    // CustomName. Moving it to CustomName alone would change the File that this row holds fixed.
    row("custom names: a JS line's second value stays its File",
        "<TRACK\n<JS loser/x \"Mine\"\n>\n>\n", "Tracks/0/Fx/0/File", QStringLiteral("Mine"));
    row("custom names: on the master", "<MASTERFXLIST\n<JS utility/volume \"Trim\"\n>\n>\n",
        "MasterFx/0/CustomName", QStringLiteral("Trim"));

    // Flags read true only for 1.
    row("flags: solo 2 is false", "<TRACK\nMUTESOLO 1 2 0\n>\n", "Tracks/0/Solo", false);
    row("flags: mute 1", "<TRACK\nMUTESOLO 1 2 0\n>\n", "Tracks/0/Mute", true);
    // Flag lines are split at each single space. "MUTESOLO  1 0" gives an empty value, then 1,
    // then 0, so the empty one is the mute and the 1 is the solo.
    row("flags: two spaces shift the values", "<TRACK\nMUTESOLO  1 0\n>\n", "Tracks/0/Solo", true);
    row("flags: item mute", "<TRACK\n<ITEM\nMUTE 1 0\n>\n>\n", "Tracks/0/Items/0/Mute", true);

    // Numbers.
    row("numbers: group 2.5 rounds to even", "<TRACK\n<ITEM\nGROUP 2.5\n>\n>\n",
        "Tracks/0/Items/0/Group", 2);
    row("numbers: group 3.5 rounds to even", "<TRACK\n<ITEM\nGROUP 3.5\n>\n>\n",
        "Tracks/0/Items/0/Group", 4);
    // Halves go to the even neighbour on both sides of zero: 2.5 gives 2, 3.5 gives 4 and -2.5
    // gives -2. Rounding halves away from zero would give 3, 4 and -3.
    row("numbers: group -2.5", "<TRACK\n<ITEM\nGROUP -2.5\n>\n>\n", "Tracks/0/Items/0/Group", -2);
    row("numbers: group not a number", "<TRACK\n<ITEM\nGROUP abc\n>\n>\n", "Tracks/0/Items/0/Group",
        0);
    row("numbers: exponent and sign", "<TRACK\nVOLPAN +2.5E-1 -.5\n>\n", "Tracks/0/Volume", 0.25);
    row("numbers: trailing full stop", "<TRACK\nVOLPAN 3. 0\n>\n", "Tracks/0/Volume", 3);
    // 1e-60 lies far below the smallest single above zero, about 1.4e-45. It counts as 0, not as
    // an overflow; only numbers too large for a single are refused.
    row("numbers: too small for a single is zero", "<TRACK\nVOLPAN 1e-60 0\n>\n", "Tracks/0/Volume",
        0);
    row("numbers: nearest single of a short decimal", "<TRACK\nVOLPAN 0.1 -0.35\n>\n",
        "Tracks/0/Pan", -0.35);
    // 16777217 is 2^24 + 1, halfway between the singles 16777216 and 16777218. The tie goes to the
    // one with the even last bit, 16777216.
    row("numbers: beyond 2^24 rounds to a single", "<TRACK\nVOLPAN 16777217 0\n>\n",
        "Tracks/0/Volume", 16777216.0);
    row("numbers: many digits", "<TRACK\n<ITEM\nPOSITION 12.345678901234567\n>\n>\n",
        "Tracks/0/Items/0/Position", 12.345679);
    // The tie in the other direction: 16777219 lies between 16777218 and 16777220, and here the
    // even last bit is in the upper one.
    row("numbers: halfway between singles goes to even", "<TRACK\nVOLPAN 16777219 0\n>\n",
        "Tracks/0/Volume", 16777220.0);
    row("numbers: fifteen digits", "<TRACK\n<ITEM\nPOSITION 4.08671201814059\n>\n>\n",
        "Tracks/0/Items/0/Position", 4.086712);
    row("numbers: nineteen digits", "<TRACK\n<ITEM\nLENGTH -0.1000000000000000055\n>\n>\n",
        "Tracks/0/Items/0/Length", -0.1);
    // The digits without the point, 12345678901234567891, are more than a signed 64-bit integer
    // holds. As a single the value is 1234567936 on both sides, since neighbouring singles are 128
    // apart at this size.
    row("numbers: twenty digits", "<TRACK\n<ITEM\nLENGTH 1234567890.1234567891\n>\n>\n",
        "Tracks/0/Items/0/Length", 1234567890.0);
    row("numbers: hex is no number", "<TRACK\n<ITEM\nPOSITION 0x10\n>\n>\n",
        "Tracks/0/Items/0/Position", 0);
    row("numbers: two signs are no number", "<TRACK\n<ITEM\nPOSITION +-1\n>\n>\n",
        "Tracks/0/Items/0/Position", 0);
    // An item's position and length are read leniently, so a text that is no number gives 0. The
    // same comma in a TEMPO line is a type mismatch in failures_data(). Being lenient covers the
    // form of a number, not its range: a position beyond a single still fails.
    row("numbers: comma is no number, not strict", "<TRACK\n<ITEM\nPOSITION 1,5\n>\n>\n",
        "Tracks/0/Items/0/Position", 0);
    row("numbers: tempo and signature", "SAMPLERATE 48000 0 0\nTEMPO 97.5 7 8\n",
        "ProjectInfo/Tempo", 97.5);
    // The sample rate is kept as the file writes it, so ".0" stays. The one in the Render block is
    // a number instead.
    row("numbers: sample rate kept as text", "SAMPLERATE 48000.0 0 0\n", "ProjectInfo/SampleRate",
        QStringLiteral("48000.0"));

    // Values missing from the end of a line read as empty / 0, strict or not.
    row("missing: item VOLPAN 1", "<TRACK\n<ITEM\nVOLPAN 1\n>\n>\n", "Tracks/0/Items/0/Pan", 0);
    row("missing: TEMPO without signature", "TEMPO 120\n", "ProjectInfo/TimeSigDenom", 0);
    row("missing: short AUXRECV", "<TRACK\n>\n<TRACK\nAUXRECV 0 0 0.5\n>\n",
        "Tracks/1/Routes/0/Pan", 0);

    // The header's time: the tempo map's bypass, the start offset, the ruler and frame rate.
    // Only the header's own lines count, the last of each.
    const QByteArray map = "<TEMPOENVEX\nACT %1 -1\nPT 0 120 1\n>\n";
    // replace() changes the array it is called on, so a copy of the template is made for each row
    // that fills in %1.
    row("time: bypassed tempo map", QByteArray(map).replace("%1", "0"),
        "ProjectInfo/TempoMapActive", false);
    row("time: active tempo map", QByteArray(map).replace("%1", "1"), "ProjectInfo/TempoMapActive",
        true);
    row("time: no tempo map is active", "TEMPO 120 4 4\n", "ProjectInfo/TempoMapActive", true);
    // Only a readable value can switch the map off. A line that says nothing usable leaves the
    // default, which is active.
    row("time: ACT without a number leaves the map active", QByteArray(map).replace("%1", "x"),
        "ProjectInfo/TempoMapActive", true);
    row("time: ACT in a block of the map is not the map's",
        "<TEMPOENVEX\n<X\nACT 0\n>\nPT 0 120 1\n>\n", "ProjectInfo/TempoMapActive", true);
    row("time: ACT outside the map is not the map's", "ACT 0\n<TEMPOENVEX\n>\n",
        "ProjectInfo/TempoMapActive", true);
    row("time: start time", "PROJOFFS 3600.5 -1 0\n", "ProjectInfo/StartTime", 3600.5);
    row("time: start measure", "PROJOFFS 3600.5 -1 0\n", "ProjectInfo/StartMeasure", -1);
    row("time: no PROJOFFS", "TEMPO 120 4 4\n", "ProjectInfo/StartTime", 0);
    // A later line replaces the earlier one, sign included: the result is -4, not 10 and not the
    // sum of both.
    row("time: the last PROJOFFS counts", "PROJOFFS 10 2\nPROJOFFS -4 0\n", "ProjectInfo/StartTime",
        -4);
    // A keyword counts for the block that directly holds it. Without that rule the 99 inside the
    // effects list, which comes later, would win over the project's own 10.
    row("time: PROJOFFS in the master's effects is not the project's",
        "PROJOFFS 10 2\n<MASTERFXLIST\nPROJOFFS 99 9\n>\n", "ProjectInfo/StartTime", 10);
    row("time: PROJOFFS in the tempo map is not the project's",
        "PROJOFFS 10 2\n<TEMPOENVEX\nPROJOFFS 99 9\n>\n", "ProjectInfo/StartMeasure", 2);
    row("time: no TIMEMODE", "TEMPO 120 4 4\n", "ProjectInfo/TimeMode", -1);
    // The first value of TIMEMODE is the ruler mode, the fourth the frame base and the fifth the
    // drop-frame setting. The second and third differ from them in the rows below, so a slip of
    // one position would show.
    row("time: ruler mode", "TIMEMODE 5 5 -1 25 0 0 -1\n", "ProjectInfo/TimeMode", 5);
    row("time: frame base", "TIMEMODE 5 5 -1 25 0 0 -1\n", "ProjectInfo/FrameBase", 25);
    // Neither a written 0 nor a missing value can serve as a frame base, so both read as 30.
    row("time: frame base 0 is 30", "TIMEMODE 5 5 -1 0 0\n", "ProjectInfo/FrameBase", 30);
    row("time: frame base missing is 30", "TIMEMODE 5\n", "ProjectInfo/FrameBase", 30);
    row("time: drop-frame", "TIMEMODE 5 5 -1 30 1\n", "ProjectInfo/FrameDrop", 1);
    row("time: NTSC without drop", "TIMEMODE 5 5 -1 24 2\n", "ProjectInfo/FrameDrop", 2);
    // FrameDrop takes just the values 1 and 2 from the file; 3 isn't passed on but becomes 0.
    row("time: other drop values are 0", "TIMEMODE 5 5 -1 30 3\n", "ProjectInfo/FrameDrop", 0);
    // The last line counts as a whole. "TIMEMODE 0" has no fourth value, so the frame base returns
    // to 30 and doesn't keep the 25 of the line before.
    row("time: the last TIMEMODE counts", "TIMEMODE 5 5 -1 25\nTIMEMODE 0\n",
        "ProjectInfo/FrameBase", 30);
    row("time: TIMEMODE in the master's effects is not the project's",
        "TIMEMODE 5\n<MASTERFXLIST\nTIMEMODE 3\n>\n", "ProjectInfo/TimeMode", 5);

    // Folders nest: a track's depth and parent come from the folders open at its first line.
    const QByteArray tree = "<TRACK\nISBUS 1 1\n>\n<TRACK\nISBUS 1 1\n>\n<TRACK\nISBUS 1 1\n>\n"
                            "<TRACK\n>\n<TRACK\nISBUS 2 -2\n>\n<TRACK\nISBUS 0 0\n>\n"
                            "<TRACK\nISBUS 2 -1\n>\n<TRACK\n>\n";
    // Tracks 1 to 3 each open a folder, at depths 0, 1 and 2. Track 4 lies at depth 3 with parent
    // 3, and track 5 is still at depth 3 while its -2 closes two folders after it. Tracks 6 and 7
    // are then at depth 1 under track 1, and the -1 of track 7 puts track 8 back at depth 0. The
    // path counts tracks from zero, but Parent holds the number from one, with 0 for none.
    row("folders: top folder is in no group", tree, "Tracks/0/InGroup", false);
    row("folders: inner folder track lies in the outer", tree, "Tracks/1/InGroup", true);
    row("folders: inner folder track is a group", tree, "Tracks/1/IsGroup", true);
    row("folders: inner folder's parent", tree, "Tracks/1/Parent", 1);
    row("folders: third level depth", tree, "Tracks/3/Depth", 3);
    row("folders: third level parent", tree, "Tracks/3/Parent", 3);
    row("folders: without ISBUS still in the group", tree, "Tracks/3/InGroup", true);
    row("folders: closing track keeps its depth", tree, "Tracks/4/Depth", 3);
    row("folders: -2 closes two, the outer goes on", tree, "Tracks/5/Parent", 1);
    row("folders: after -2", tree, "Tracks/5/InGroup", true);
    row("folders: last close", tree, "Tracks/6/Depth", 1);
    row("folders: back at the top", tree, "Tracks/7/InGroup", false);
    row("folders: back at the top, no parent", tree, "Tracks/7/Parent", 0);
    const QByteArray closes = "<TRACK\nISBUS 1 1\n>\n<TRACK\nISBUS 1 1\n>\n<TRACK\nISBUS 2 %1\n>\n"
                              "<TRACK\n>\n";
    const auto closing = [&](const char *name, const char *third, int depth) {
        // Two folders are open when the third track closes some of them, so the depth of the
        // fourth track tells how many were closed: 1 means one and 0 means both.
        row(name, QByteArray(closes).replace("%1", third), "Tracks/3/Depth", depth);
    };
    // ISBUS 2 ends a folder whatever its third value says. A value that is positive, unreadable or
    // out of range closes one level; a negative one closes as many as its size.
    closing("folders: close 2 with a third value of 1", "1", 1);
    closing("folders: close 2 with no number", "x", 1);
    closing("folders: close 2 out of range counts as 0", "9999999999", 1);
    // -1.5 rounds to the even -2, so both folders close.
    closing("folders: close 2 rounds", "-1.5", 0);
    closing("folders: never more than are open", "-99", 0);
    // -2147483648 has no positive counterpart in 32 bits, so turning it into a count by a plain
    // change of sign would overflow. The result must be the same as for -99: all open folders
    // close and the depth stops at 0.
    closing("folders: the most negative value", "-2147483648", 0);
    row("folders: one level as before",
        "<TRACK\nISBUS 1 1\n>\n<TRACK\nISBUS 0 0\n>\n"
        "<TRACK\nISBUS 2 -1\n>\n<TRACK\nISBUS 0 0\n>\n",
        "Tracks/3/InGroup", false);

    // Header facts never fail a reading.
    const auto project
        = [&](const char *name, const QByteArray &first, const char *path, const QJsonValue &v) {
              // Used where the row is about the first line of the file, so it supplies that line
              // itself in place of head. The track after it ends the header.
              QTest::newRow(name) << first + "\n<TRACK\n>\n" << QString::fromLatin1(path) << v;
          };
    project("header: version and save time", "<REAPER_PROJECT 0.1 \"6.80/win64\" 1700000000 0",
        "ProjectInfo/ReaperVersion", QStringLiteral("6.80/win64"));
    project("header: save time", "<REAPER_PROJECT 0.1 \"6.80/win64\" 1700000000 0",
        "ProjectInfo/SavedAt", 1700000000.0);
    project("header: bare version", "<REAPER_PROJECT 0.1 4.52 1372525904",
        "ProjectInfo/ReaperVersion", QStringLiteral("4.52"));
    project("header: no save time", "<REAPER_PROJECT 0.1 \"5.40/OSX64\"", "ProjectInfo/SavedAt", 0);
    // The save time must consist of digits alone. A sign is enough to make it 0, as is a number
    // that doesn't fit 64 bits in the row after.
    project("header: save time not digits only", "<REAPER_PROJECT 0.1 \"7.0\" -5",
        "ProjectInfo/SavedAt", 0);
    project("header: save time beyond 64 bits", "<REAPER_PROJECT 0.1 \"7.0\" 99999999999999999999",
        "ProjectInfo/SavedAt", 0);
    row("header: master volume", "MASTER_VOLUME 0.5 -0.25 -1 -1 1\n", "ProjectInfo/MasterVolume",
        0.5);
    row("header: master pan", "MASTER_VOLUME 0.5 -0.25 -1 -1 1\n", "ProjectInfo/MasterPan", -0.25);
    // The master's volume is lenient both for range and for form, so 1e39 and x become 0. The same
    // 1e39 in a track's VOLPAN line fails with an overflow.
    row("header: master volume out of range is 0", "MASTER_VOLUME 1e39 x\n",
        "ProjectInfo/MasterVolume", 0);
    row("header: master volume in a track is no master", "<TRACK\nMASTER_VOLUME 0.5 0\n>\n",
        "ProjectInfo/MasterVolume", 0);

    // Colours: the platform that wrote the file decides the byte order.
    const auto colour
        = [&](const char *name, const char *version, const char *value, const char *expected) {
              // The version text is put into the header with the quotes that it brings, because
              // the reader finds the platform in it. The colour is the number in the PEAKCOL line.
              QTest::newRow(name) << "<REAPER_PROJECT 0.1 " + QByteArray(version)
                      + " 1\n<TRACK\nPEAKCOL " + value + "\n>\n"
                                  << QStringLiteral("Tracks/0/Color")
                                  << QJsonValue(QString::fromLatin1(expected));
          };
    // 33530462 is 0x01FFA25E. The 01 on top is bit 24, which marks a colour as set. A Windows file
    // keeps red in the lowest byte, so 5E, A2, FF gives #5ea2ff; the OSX64 row below reads the
    // same number from the top byte down and gets #ffa25e.
    colour("colours: win64", "\"6.80/win64\"", "33530462", "#5ea2ff");
    colour("colours: x64", "\"6.02/x64\"", "17328380", "#fc6808");
    colour("colours: win32", "\"5.0/win32\"", "16777471", "#ff0000");
    // A version without a platform is read in the Windows order: 16777471 is 0x010000FF, and the
    // low byte FF is red.
    colour("colours: no platform", "\"4.52\"", "16777471", "#ff0000");
    colour("colours: OSX64", "\"5.35/OSX64\"", "33530462", "#ffa25e");
    colour("colours: macOS, any case", "\"7.26/MACOS-arm64\"", "16777471", "#0000ff");
    colour("colours: linux", "\"6.18/linux-x86_64\"", "33489151", "#ff00ff");
    // 16576 is 0x40C0, which holds byte values but not bit 24, so the track has no colour of its
    // own.
    colour("colours: without bit 24 none", "\"6.80/win64\"", "16576", "");
    // In two's complement this number is 0xFF000000, which does have bit 24 set. The sign has to
    // be looked at as well, or black would be reported.
    colour("colours: negative none", "\"6.80/win64\"", "-16777216", "");
    colour("colours: not a number none", "\"6.80/win64\"", "red", "");
    // 4294967295 doesn't fit a signed 32-bit integer. It counts as no colour and doesn't wrap
    // round to -1.
    colour("colours: out of range none", "\"6.80/win64\"", "4294967295", "");

    // Master effects: those directly in the header's list, with the pending bypass.
    const QByteArray master = "<MASTERFXLIST\nBYPASS 1 0\n<VST \"VST: Limiter\" lim.dll "
                              "0\nAAAA\n>\n<NESTED\n<JS inner x\n>\n>\n"
                              "BYPASS 0 0\n<JS \"utility/volume\" \"\"\n>\n>\n<JS after list\n>\n"
                              "<TRACK\n<FXCHAIN\n<JS track x\n>\n>\n>\n";
    // The first BYPASS line belongs to the VST and the second to the JS effect after the nested
    // block. The effect inside that block, the one after the list and the one in the track must
    // all stay out, which leaves two entries.
    row("master fx: two", master, "MasterFx",
        QJsonArray {
            QJsonObject { { QStringLiteral("Kind"), QStringLiteral("VST") },
                { QStringLiteral("Name"), QStringLiteral("VST: Limiter") },
                { QStringLiteral("File"), QStringLiteral("lim.dll") },
                { QStringLiteral("CustomName"), QString() }, { QStringLiteral("Bypass"), true },
                { QStringLiteral("Offline"), false }, { QStringLiteral("Preset"), QString() } },
            QJsonObject { { QStringLiteral("Kind"), QStringLiteral("JS") },
                { QStringLiteral("Name"), QStringLiteral("utility/volume") },
                { QStringLiteral("File"), QString() }, { QStringLiteral("CustomName"), QString() },
                { QStringLiteral("Bypass"), false }, { QStringLiteral("Offline"), false },
                { QStringLiteral("Preset"), QString() } } });
    row("master fx: the track's chain is its own", master, "Tracks/0/Fx/0/Name",
        QStringLiteral("track"));
    row("master fx: a list in a track is no master", "<TRACK\n<MASTERFXLIST\n<JS a b\n>\n>\n",
        "MasterFx", QJsonArray());

    // Takes: separated by TAKE lines directly in the item; SEL marks the active one.
    const QByteArray takes3
        = "<TRACK\n<ITEM\nNAME first\n<SOURCE WAVE\nFILE \"a.wav\"\n>\nTAKE\nNAME second\n"
          "<SOURCE MP3\nFILE b.mp3\n>\nTAKE SEL\nNAME third\n<TAKEFX\nTAKE SEL\nNAME x\n>\n"
          "NAME \"third, renamed\"\n<SOURCE SECTION\nLENGTH 2\n<SOURCE FLAC\nFILE \"c d.flac\" "
          "1\n>\n>\n"
          "<SOURCE WAVE\nFILE \"later.wav\"\n>\n>\n>\n";
    // The item opens with its first take, and the plain TAKE and TAKE SEL lines add two more. The
    // TAKE SEL inside the TAKEFX block isn't directly in the item, so it neither counts as a take
    // nor changes the active one.
    row("takes: count", takes3, "Tracks/0/Items/0/Takes", 3);
    // Within the active take the last NAME line wins, and the NAME inside TAKEFX goes nowhere. The
    // lines of the two earlier takes have no say once TAKE SEL is read.
    row("takes: the active take names the item", takes3, "Tracks/0/Items/0/Name",
        QStringLiteral("third, renamed"));
    row("takes: source inside a section", takes3, "Tracks/0/Items/0/Source",
        QStringLiteral("c d.flac"));
    // The active take's first source is a SECTION that wraps a FLAC block. File and kind come from
    // the inner block, since that is where the FILE line stands, and the WAVE source after it
    // isn't used.
    row("takes: the kind of the block holding the file", takes3, "Tracks/0/Items/0/SourceKind",
        QStringLiteral("FLAC"));
    row("takes: one take", "<TRACK\n<ITEM\nNAME a\n<SOURCE MIDI\nHASDATA 1\n>\n>\n>\n",
        "Tracks/0/Items/0/Takes", 1);
    row("takes: in-project MIDI has no source",
        "<TRACK\n<ITEM\nNAME a\n<SOURCE MIDI\nHASDATA 1\n>\n>\n>\n", "Tracks/0/Items/0/Source",
        QString());
    // Takes 2 and 4 both carry SEL. The last one is active and, being a NULL take, has no name, so
    // the item's name is empty and not "b".
    row("takes: SEL of several, the last",
        "<TRACK\n<ITEM\nNAME a\nTAKE SEL\nNAME b\nTAKE\nNAME c\nTAKE NULL SEL\n>\n>\n",
        "Tracks/0/Items/0/Name", QString());
    // No take is marked, so the lines before the first TAKE line describe the item, even though
    // other takes follow.
    row("takes: without SEL the first", "<TRACK\n<ITEM\nNAME a\nTAKE\nNAME b\nTAKE NULL\n>\n>\n",
        "Tracks/0/Items/0/Name", QStringLiteral("a"));
    row("takes: SEL before any block",
        "<TRACK\n<ITEM\nNAME a\nTAKE SEL\nNAME b\n<SOURCE WAVE\nFILE b.wav\n>\n>\n>\n",
        "Tracks/0/Items/0/Source", QStringLiteral("b.wav"));
    // a.wav belongs to the first take. The active second take has no source block, so what was
    // gathered for the first must be dropped and not carried over.
    row("takes: SEL after a take's file takes the source with it",
        "<TRACK\n<ITEM\n<SOURCE WAVE\nFILE a.wav\n>\nTAKE SEL\nNAME b\n>\n>\n",
        "Tracks/0/Items/0/Source", QString());
    // A take's file is looked up while the reading goes on to the next one.
    const QByteArray itemFiles = "<TRACK\n<ITEM\n<SOURCE WAVE\nFILE a.wav\n>\n>\n<ITEM\n"
                                 "<SOURCE WAVE\nFILE b.wav\n>\nTAKE SEL\n<SOURCE WAVE\n"
                                 "FILE c.wav\n>\n>\n>\n<TRACK\n<ITEM\n<SOURCE WAVE\n"
                                 "FILE a.wav\n>\n>\n<ITEM\n<SOURCE WAVE\nFILE d.wav\n>\n"
                                 "TAKE\n<SOURCE WAVE\nFILE b.wav\n>\n>\n>\n";
    row("takes: sources item by item", itemFiles, "Tracks/0/Items/0/Source",
        QStringLiteral("a.wav"));
    // The second item meets b.wav first, but TAKE SEL moves it on to c.wav. An answer for b.wav
    // that arrives late must not overwrite the active take's source.
    row("takes: a later active take's source", itemFiles, "Tracks/0/Items/1/Source",
        QStringLiteral("c.wav"));
    row("takes: a file met before", itemFiles, "Tracks/1/Items/0/Source", QStringLiteral("a.wav"));
    // d.wav belongs to the first take, which stays active because the second TAKE line has no SEL.
    // The b.wav of that second take was already met on the first track.
    row("takes: the last file of the project", itemFiles, "Tracks/1/Items/1/Source",
        QStringLiteral("d.wav"));
    // An EMPTY source is still the take's source block. It uses up the one place, so the WAVE
    // block after it is ignored and the source stays empty.
    row("takes: the first source block only",
        "<TRACK\n<ITEM\n<SOURCE EMPTY\n>\n<SOURCE WAVE\nFILE b.wav\n>\n>\n>\n",
        "Tracks/0/Items/0/Source", QString());
    // A take starts at the exact word TAKE. Keywords that merely begin with it must not raise the
    // count above the one take that an item has from the start.
    row("takes: TAKEFX is no take", "<TRACK\n<ITEM\nTAKEFX_NCH 2\nTAKE_x\n>\n>\n",
        "Tracks/0/Items/0/Takes", 1);

    // Markers and regions, read the way REAPER writes them.
    const QByteArray markers = "<REAPER_PROJECT 0.1 \"6.80/win64\" 1\n"
                               "MARKER 1 2.5 \"Verse one\" 0 0 1 B {A}\n"
                               "MARKER 2 4 Chorus 1 16777471 1\n"
                               "MARKER 3 5 `It's \"x\"` 0 33530462\n"
                               "MARKER 2 8 \"\" 1\nMARKER 2 9 Again 1 0\nMARKER 7 1.5 Tag 1\n"
                               "MARKER x y\n<TRACK\nMARKER 9 9 no 0\n>\n";
    const auto marker = [](int number, double position, const char *name, const char *color) {
        // These two helpers build the expected objects with all the fields that the JSON prints,
        // because objects are compared whole and a missing field would count as a difference.
        return QJsonObject { { QStringLiteral("Number"), number },
            { QStringLiteral("Position"), position },
            { QStringLiteral("Name"), QString::fromLatin1(name) },
            { QStringLiteral("Color"), QString::fromLatin1(color) } };
    };
    const auto region
        = [](int number, double start, double end, const char *name, const char *color) {
              return QJsonObject { { QStringLiteral("Number"), number },
                  { QStringLiteral("Start"), start }, { QStringLiteral("End"), end },
                  { QStringLiteral("Name"), QString::fromLatin1(name) },
                  { QStringLiteral("Color"), QString::fromLatin1(color) } };
          };
    // The fourth value tells markers (0 or none) from regions (1). "MARKER x y" is still listed,
    // with 0 for its number and position, while the MARKER line inside the track is left out.
    // These rows bring their own header and so don't use row().
    QTest::newRow("markers") << markers << QStringLiteral("Markers")
                             << QJsonValue(QJsonArray { marker(1, 2.5, "Verse one", ""),
                                    marker(3, 5, "It's \"x\"", "#5ea2ff"), marker(0, 0, "", "") });
    // Region lines pair up by number. "2 4 Chorus" opens region 2, marker 3 in between doesn't
    // disturb it, and "2 8" ends it at 8. The next line with number 2 opens a new region. It and
    // region 7 have no closing line, so their end equals their start: 9 to 9 and 1.5 to 1.5.
    QTest::newRow("regions") << markers << QStringLiteral("Regions")
                             << QJsonValue(QJsonArray { region(2, 4, 8, "Chorus", "#ff0000"),
                                    region(2, 9, 9, "Again", ""), region(7, 1.5, 1.5, "Tag", "") });

    row("bypass: carries across tracks",
        "<TRACK\nBYPASS 1 0\n<VST \"a\" a\n>\n<TRACK\n<VST \"b\" b\n>\n", "Tracks/1/Fx/0/Bypass",
        true);
    // Bypass follows the same rule as the other flags: 1 is true and 2 isn't.
    row("bypass: 2 is false", "<TRACK\nBYPASS 2 0\n<VST \"a\" a\n>\n", "Tracks/0/Fx/0/Bypass",
        false);

    // Takes: the item ends at its own ">", and the lines of later takes go nowhere.
    const QByteArray takes
        = "<TRACK\nNAME Guitar\n<ITEM\nPOSITION 1\nNAME take-1\n<SOURCE WAVE\nFILE \"a.wav\"\n>\n"
          "TAKE\nNAME take-2\nVOLPAN 0.5 0 1 -1\n<TAKEFX\n<VST \"VST: Take fx\" t.dll\n>\n>\n"
          "<SOURCE WAVE\nFILE \"b.wav\"\n>\n>\nVOLPAN 0.25 0.5\n>\n";
    // No take is marked SEL here, so the first stays active and "take-2" is ignored.
    row("takes: first take names the item", takes, "Tracks/0/Items/0/Name",
        QStringLiteral("take-1"));
    row("takes: later take keeps the track's name", takes, "Tracks/0/Name",
        QStringLiteral("Guitar"));
    row("takes: take effects stay out of the chain", takes, "Tracks/0/Fx", QJsonArray());
    // The 0.5 before it belongs to the second take and the 0.25 stands after the item's closing
    // line. If the item were taken to end at the first closing line inside it, the take's values
    // would reach the track.
    row("takes: track lines after the item count again", takes, "Tracks/0/Volume", 0.25);
    row("takes: later take's VOLPAN ignored", takes, "Tracks/0/Items/0/Volume", 0);

    // Extension data is skipped whole, with the tracks that snapshots copy into it.
    const QByteArray ext
        = "<TRACK\nNAME Real\n>\n<EXTENSIONS\n<SNAPSHOT\n<TRACK\nNAME Copy\n<VST \"x\" x\n>\n>\n>\n"
          "ISBUS 1 1\n>\nVOLPAN 0.5 0\n";
    row("extensions: no tracks from snapshots", ext, "TrackCount", 1);
    row("extensions: nothing acts inside", ext, "Tracks/0/IsGroup", false);
    // The closing lines inside the extension data have to be counted, since the block holds
    // several levels. The VOLPAN line that follows its true end goes to the last track, whose
    // block is already closed.
    row("extensions: lines after it act again", ext, "Tracks/0/Volume", 0.5);
    // Within the notes an opening line is plain text, so the EXTENSIONS line is kept as a note and
    // skips nothing. The next closing line ends the notes themselves.
    row("extensions: a note line inside notes", "<NOTES 0 2\n|a\n<EXTENSIONS\n>\n",
        "ProjectInfo/Notes", QStringLiteral("|a<br><EXTENSIONS"));

    // Notes.
    row("notes: blank lines add nothing", "<NOTES 0 2\n  |one\n      \n  |two |x\n>\n",
        "ProjectInfo/Notes", QStringLiteral("|one<br>|two |x"));
    // Spaces around a note line are trimmed, as the rows before and after show, but tabs are part
    // of the text. Project notes also keep the bar at the start of a line, unlike item and track
    // notes.
    row("notes: tabs stay", "<NOTES 0 2\n\t|one\t\n>\n", "ProjectInfo/Notes",
        QStringLiteral("\t|one\t"));
    row("notes: inside a track are skipped", "<TRACK\n<NOTES 0 2\n|x\n>\n>\n", "ProjectInfo/Notes",
        QString());
    // The first TRACK line ends the header, so TEMPO isn't looked for in a track and the tempo
    // stays at 0.
    row("notes: header keywords stop at the first track", "<TRACK\nTEMPO 90 3 4\n>\n",
        "ProjectInfo/Tempo", 0);

    // The mix state: lenient, and from lines directly in the track only.
    row("recording: armed", "<TRACK\nREC 1 4096 2 0 0 0 0 0\n>\n", "Tracks/0/RecArm", true);
    // The first three values of REC are the arm flag, the input and the monitor mode. They differ
    // here, so that one read from the wrong place would be noticed.
    row("recording: input", "<TRACK\nREC 1 4096 2 0 0 0 0 0\n>\n", "Tracks/0/RecInput", 4096);
    row("recording: monitor", "<TRACK\nREC 1 4096 2 0 0 0 0 0\n>\n", "Tracks/0/RecMonitor", 2);
    // -1 stands for a track with no REC line at all. Once there is a line, an input that is
    // missing, a word or out of range reads as 0, so -1 and 0 must be kept apart.
    row("recording: no line, no input", "<TRACK\nNAME x\n>\n", "Tracks/0/RecInput", -1);
    row("recording: missing input reads 0", "<TRACK\nREC 1\n>\n", "Tracks/0/RecInput", 0);
    row("recording: armed only by 1", "<TRACK\nREC 2 0 1\n>\n", "Tracks/0/RecArm", false);
    row("recording: the last line counts", "<TRACK\nREC 1 5 1\nREC 0 7 0\n>\n", "Tracks/0/RecInput",
        7);
    row("recording: in a nested block it does not count", "<TRACK\n<RECORD_CFG\nREC 1 9 1\n>\n>\n",
        "Tracks/0/RecInput", -1);
    // REC stops counting at the track's closing line. NAME, VOLPAN and AUXRECV don't: after the
    // last track's block they still go to that track.
    row("recording: after the track's end it does not count", "<TRACK\n>\nREC 1 9 1\n",
        "Tracks/0/RecArm", false);
    row("recording: in a block after the track's end it does not count",
        "<TRACK\n>\n<X\nREC 1 9 1\n>\n", "Tracks/0/RecArm", false);
    // The leading closing line ends the project block that row() opened, so the tempo map after it
    // stands outside the project.
    row("tempo map: after the header's end it does not count", ">\n<TEMPOENVEX\nPT 0 120 1\n>\n",
        "TempoChanges", QJsonArray());
    row("recording: words read 0", "<TRACK\nREC yes left on\n>\n", "Tracks/0/RecInput", 0);
    row("recording: beyond 32 bits reads 0", "<TRACK\nREC 1 4294967296 1\n>\n", "Tracks/0/RecInput",
        0);
    row("master send: off", "<TRACK\nMAINSEND 0 0\n>\n", "Tracks/0/MasterSend", false);
    // The default is on, so a track whose file says nothing about the master still feeds it. The
    // same holds for the effect chain, which a missing FX line leaves enabled.
    row("master send: no line is on", "<TRACK\nNAME x\n>\n", "Tracks/0/MasterSend", true);
    row("master send: on", "<TRACK\nMAINSEND 1 0\n>\n", "Tracks/0/MasterSend", true);
    row("automation: write", "<TRACK\nAUTOMODE 3\n>\n", "Tracks/0/AutomationMode", 3);
    row("automation: no line is trim/read", "<TRACK\nNAME x\n>\n", "Tracks/0/AutomationMode", 0);
    row("automation: an envelope's own line is not the track's",
        "<TRACK\n<VOLENV2\nAUTOMODE 4\n>\n>\n", "Tracks/0/AutomationMode", 0);
    row("effect chain: FX 0 bypasses it", "<TRACK\nFX 0\n>\n", "Tracks/0/FxEnabled", false);
    row("effect chain: FX 1", "<TRACK\nFX 1\n>\n", "Tracks/0/FxEnabled", true);
    row("effect chain: no line is enabled", "<TRACK\nNAME x\n>\n", "Tracks/0/FxEnabled", true);
    // Mute is bit 0 of the value: 5 is 101 in binary and has it set, while 2 is 10 and doesn't.
    // Comparing the value with 1 would miss the 5.
    row("master: muted by bit 0", "MASTERMUTESOLO 5\n", "ProjectInfo/MasterMute", true);
    row("master: solo alone is no mute", "MASTERMUTESOLO 2\n", "ProjectInfo/MasterMute", false);
    row("master: no line is not muted", "TEMPO 120 4 4\n", "ProjectInfo/MasterMute", false);
    row("channels: six", "<TRACK\nNCHAN 6\n>\n", "Tracks/0/Channels", 6);
    row("channels: no line is two", "<TRACK\nNAME x\n>\n", "Tracks/0/Channels", 2);
    // The line is there but its value is out of range, so the result is 0 and not the default of
    // 2, which is kept for tracks without the line.
    row("channels: huge reads 0", "<TRACK\nNCHAN 1e99\n>\n", "Tracks/0/Channels", 0);
    row("polarity: inverted", "<TRACK\nIPHASE 1\n>\n", "Tracks/0/PhaseInverted", true);
    // Unlike mute, solo and arm, where 1 alone is true, polarity counts as inverted for any number
    // other than 0.
    row("polarity: any value but 0", "<TRACK\nIPHASE 2\n>\n", "Tracks/0/PhaseInverted", true);
    row("polarity: 0", "<TRACK\nIPHASE 0\n>\n", "Tracks/0/PhaseInverted", false);
    // The values of HWOUT are the output, the mode, the volume, the pan and the mute flag, and
    // further ones are ignored. The array must keep the order of the file, not that of the output
    // numbers.
    row("hardware outputs: in file order",
        "<TRACK\nHWOUT 1024 1 0.5 -0.25 1 0 -1\nHWOUT 514 0 1 0 0\n>\n", "Tracks/0/HardwareOutputs",
        QJsonArray { QJsonObject { { QStringLiteral("Output"), 1024 },
                         { QStringLiteral("Mode"), 1 }, { QStringLiteral("Volume"), 0.5 },
                         { QStringLiteral("Pan"), -0.25 }, { QStringLiteral("Mute"), true } },
            QJsonObject { { QStringLiteral("Output"), 514 }, { QStringLiteral("Mode"), 0 },
                { QStringLiteral("Volume"), 1 }, { QStringLiteral("Pan"), 0 },
                { QStringLiteral("Mute"), false } } });
    row("hardware outputs: words read 0", "<TRACK\nHWOUT x y loud\n>\n",
        "Tracks/0/HardwareOutputs/0/Volume", 0);
    row("hardware outputs: nested ones do not count", "<TRACK\n<X\nHWOUT 0 0 1 0 0\n>\n>\n",
        "Tracks/0/HardwareOutputs", QJsonArray());
    row("routes: mode of the receive", "<TRACK\n>\n<TRACK\nAUXRECV 0 3 1 0 0\n>\n",
        "Tracks/1/Routes/0/Mode", 3);
    // The receive stands on track 2, and its mode has to reach the send that is mirrored onto
    // track 1 as well.
    row("routes: mode of the mirrored send", "<TRACK\n>\n<TRACK\nAUXRECV 0 1 1 0 0\n>\n",
        "Tracks/0/Routes/0/Mode", 1);
    row("routes: mode missing reads 0", "<TRACK\n>\n<TRACK\nAUXRECV 0\n>\n",
        "Tracks/1/Routes/0/Mode", 0);

    // Effect state: offline from the pending BYPASS line's third token, the preset after the
    // effect's block.
    const QByteArray chain
        = "<TRACK\n<FXCHAIN\nBYPASS 0 1 0\n<VST \"VST: A\" a.dll\n"
          "PRESETNAME Inside\n>\nPRESETNAME \"Old\"\nPRESETNAME \"Warm Hall\"\n"
          "BYPASS 1 0\n<JS b \"\"\n>\nBYPASS 0 99999999999\n<JS c \"\"\n>\n>\n>\n";
    // "BYPASS 0 1 0" has 0 for bypass and 1 for offline, so an effect can be offline without being
    // bypassed. The two are checked apart to catch a swap.
    row("effects: offline", chain, "Tracks/0/Fx/0/Offline", true);
    row("effects: offline, bypass apart", chain, "Tracks/0/Fx/0/Bypass", false);
    row("effects: online", chain, "Tracks/0/Fx/1/Offline", false);
    // 99999999999 doesn't fit 32 bits. It reads as not offline and doesn't fail the reading.
    row("effects: offline out of range reads as not", chain, "Tracks/0/Fx/2/Offline", false);
    // The preset belongs to the effect that was closed last. "Inside" stands within the effect's
    // own block and is ignored, and "Warm Hall" replaces "Old" because it comes later.
    row("effects: the last preset after the block", chain, "Tracks/0/Fx/0/Preset",
        QStringLiteral("Warm Hall"));
    // The preset lines before this effect belong to the one above it, so an effect without such a
    // line has to start with an empty preset.
    row("effects: no preset", chain, "Tracks/0/Fx/1/Preset", QString());
    // A damaged file whose track closes early (its fourth line): past it, an effect whose block
    // holds a block of its own keeps the preset that follows it, as in a well-formed track.
    QFile damaged(QStringLiteral(REGRESSIONS_DIR "/reader/stray-close-inner-block.rpp"));
    // If the fixture can't be opened, the slot ends here and is reported as failed, so the rows
    // after this point don't go missing unnoticed.
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    const QByteArray stray = damaged.readAll();
    QList<QByteArray> lines = stray.split('\n');
    // Makes sure that the fourth line is a lone closing line before it is taken out; trimmed()
    // drops a CR left over by the split at LF. If the fixture gained or lost a line above it,
    // removing index 3 would spoil the well-formed text.
    QCOMPARE(lines[3].trimmed(), QByteArray(">"));
    lines.removeAt(3);
    const QByteArray wellFormed = lines.join('\n');
    // Both texts must give the same preset, so the damaged one is judged against a twin that
    // differs from it in one line. If only the second row fails, the fault lies in getting past
    // the stray close.
    for (const auto &[name, text] :
        { std::pair { "effects: preset after an inner block", wellFormed },
            std::pair { "effects: preset after an inner block, past a stray close", stray } })
        QTest::newRow(name) << text << QStringLiteral("Tracks/0/Fx/0/Preset")
                            << QJsonValue(QStringLiteral("Broadcast"));
    const QByteArray masterChain = "<MASTERFXLIST\nBYPASS 0 1\n<VST \"VST: L\" l.dll\n"
                                   "PRESETNAME no\n>\nPRESETNAME Loud\n>\n";
    row("master fx: offline", masterChain, "MasterFx/0/Offline", true);
    row("master fx: preset", masterChain, "MasterFx/0/Preset", QStringLiteral("Loud"));

    // The session's own words: title and author, quoted as names are, from the lines directly
    // in the project block before the first track.
    row("title: quoted", "TITLE \"Harbour Lights\"\n", "ProjectInfo/Title",
        QStringLiteral("Harbour Lights"));
    row("title: bare", "TITLE Demo take\n", "ProjectInfo/Title", QStringLiteral("Demo"));
    row("title: single quotes around double quotes", "TITLE 'The \"Big\" One'\n",
        "ProjectInfo/Title", QStringLiteral("The \"Big\" One"));
    row("title: back-quotes", "TITLE `It's \"x\"`\n", "ProjectInfo/Title",
        QStringLiteral("It's \"x\""));
    row("title: none", "TITLE\n", "ProjectInfo/Title", QString());
    row("author: quoted", "AUTHOR \"Sara Lind\"\n", "ProjectInfo/Author",
        QStringLiteral("Sara Lind"));
    row("author: utf-8", "AUTHOR \"J\xC3\xB6rg\"\n", "ProjectInfo/Author",
        QStringLiteral("J\u00f6rg"));
    // TITLE is a header keyword: it needs to stand before the first track, even where the line
    // itself lies directly in the project block.
    row("title: after the first track does not count", "<TRACK\n>\nTITLE Late\n",
        "ProjectInfo/Title", QString());
    row("title: in a block of the header does not count", "<RECORD_CFG\nTITLE x\n>\n",
        "ProjectInfo/Title", QString());
    row("title: in the master's effects does not count", "<MASTERFXLIST\nTITLE x\n>\n",
        "ProjectInfo/Title", QString());

    // SWS track notes, in the project's extensions, by GUID in any letter case.
    const QByteArray extensions = "<EXTENSIONS\n"
                                  "<S&M_TRACKNOTES {0A1B2C3D-0000-4000-8000-00000000AAAA}\n"
                                  "|De-ess before the bus\n|\n|  ride the chorus\n>\n"
                                  "<S&M_TRACKNOTES {0a1b2c3d-0000-4000-8000-00000000bbbb}\n"
                                  "|From TRACKID\n>\n"
                                  "<S&M_TRACKNOTES {0A1B2C3D-0000-4000-8000-00000000CCCC}\n"
                                  "|Orphan\n>\n<S&M_PROJNOTES\n|Project\n>\n>\n";
    // The four tracks have their GUID on the TRACK line, in a TRACKID line, with no notes for it,
    // and not at all. The letter case is opposite to that of the notes in the first two, so a
    // plain comparison of the texts would find nothing.
    const QByteArray tracks = "<TRACK {0a1b2c3d-0000-4000-8000-00000000aaaa}\n>\n"
                              "<TRACK\nTRACKID {0A1B2C3D-0000-4000-8000-00000000BBBB}\n>\n"
                              "<TRACK {0A1B2C3D-0000-4000-8000-00000000DDDD}\n>\n<TRACK\n>\n";
    // The bar at the start of each line is dropped and the rest is joined with line breaks. A lone
    // bar becomes an empty line and the two spaces after the last bar stay.
    row("track notes: by the track line's GUID, other case", tracks + extensions, "Tracks/0/Notes",
        QStringLiteral("De-ess before the bus\n\n  ride the chorus"));
    row("track notes: by TRACKID, other case", tracks + extensions, "Tracks/1/Notes",
        QStringLiteral("From TRACKID"));
    // The notes whose GUID no track has are dropped without a failure and must not slip to a track
    // nearby.
    row("track notes: another GUID has none", tracks + extensions, "Tracks/2/Notes", QString());
    row("track notes: no GUID has none", tracks + extensions, "Tracks/3/Notes", QString());
    // Here the notes come before the tracks that they belong to. They have to be kept until the
    // GUIDs are known, so matching them while their block is read would lose them.
    row("track notes: before the tracks", extensions + tracks, "Tracks/1/Notes",
        QStringLiteral("From TRACKID"));
    row("track notes: in a track's own extensions do not count",
        "<TRACK {0A1B2C3D-0000-4000-8000-00000000AAAA}\n" + extensions + ">\n", "Tracks/0/Notes",
        QString());
    row("track notes: project notes untouched", tracks + extensions, "ProjectInfo/Notes",
        QString());

    // Item notes: the | lines of a <NOTES block directly in the item.
    row("item notes: one line", "<TRACK\n<ITEM\n<NOTES\n|take 3 is the keeper\n>\n>\n>\n",
        "Tracks/0/Items/0/Notes", QStringLiteral("take 3 is the keeper"));
    // In an item's notes a line counts if it starts with a bar. "not a note line" has none and is
    // left out, while a bar further along is ordinary text.
    row("item notes: several lines, one of no text",
        "<TRACK\n<ITEM\n<NOTES\n|first\n|\n|third | with a bar\nnot a note line\n>\n>\n>\n",
        "Tracks/0/Items/0/Notes", QStringLiteral("first\n\nthird | with a bar"));
    row("item notes: empty block", "<TRACK\n<ITEM\n<NOTES\n>\n>\n>\n", "Tracks/0/Items/0/Notes",
        QString());
    row("item notes: none", "<TRACK\n<ITEM\n>\n>\n", "Tracks/0/Items/0/Notes", QString());
    row("item notes: in a take's source do not count",
        "<TRACK\n<ITEM\n<SOURCE WAVE\n<NOTES\n|x\n>\n>\n>\n>\n", "Tracks/0/Items/0/Notes",
        QString());
    // The closing line of the notes ends that block and not the item, so NAME after it must still
    // find the item open.
    row("item notes: the item's lines after them still count",
        "<TRACK\n<ITEM\n<NOTES\n|x\n>\nNAME \"Take 3\"\nVOLPAN 0.5 0\n>\n>\n",
        "Tracks/0/Items/0/Name", QStringLiteral("Take 3"));
    row("item notes: the next item has none", "<TRACK\n<ITEM\n<NOTES\n|x\n>\n>\n<ITEM\n>\n>\n",
        "Tracks/0/Items/1/Notes", QString());

    // How the project is rendered: the format from the render configuration's first bytes.
    const auto config
        = [](const QByteArray &bytes) { return "<RENDER_CFG\n" + bytes.toBase64() + "\n>\n"; };
    const struct
    {
        // A code that isn't known but consists of printable characters is passed on as it stands,
        // which the last entry shows with "xyz1".
        const char *code;
        const char *format;
    } formats[] = { { "evaw", "WAV" }, { "ffia", "AIFF" }, { "calf", "FLAC" }, { "l3pm", "MP3" },
        { "vggo", "Ogg Vorbis" }, { "SggO", "Opus" }, { "kpvw", "WavPack" },
        { "PMFF", "Video (FFmpeg)" }, { "xyz1", "xyz1" } };
    for (const auto &f : formats)
        row(qPrintable(QStringLiteral("render format: %1").arg(QLatin1StringView(f.code))),
            config(QByteArray(f.code) + "\x18\0\x01"), "Render/Format",
            QString::fromLatin1(f.format));
    row("render format: unprintable code", config("ev\x01w\x18"), "Render/Format", QString());
    // Three bytes can't hold a code, so there is no format, not a partial one.
    row("render format: short block", config("eva"), "Render/Format", QString());
    row("render format: empty block", "<RENDER_CFG\n>\n", "Render/Format", QString());
    row("render format: no block", "RENDER_FMT 0 2 0\n", "Render/Format", QString());
    // Qt's base64 decoder skips characters that it doesn't know unless told otherwise. Without the
    // * this text would decode to "evaw" and read as WAV, so the reader has to refuse the block.
    row("render format: not base64", "<RENDER_CFG\nZX*Zhdx\n>\n", "Render/Format", QString());
    // The first line decodes to "eva" and the second to "w" followed by the bytes 16 and 0. The
    // code and the depth are complete only when the lines are joined before they are read, which
    // gives WAV with 16 bits.
    row("render format: lines joined", "<RENDER_CFG\nZXZh\ndxAA\n>\n", "Render/BitDepth", 16);
    row("render format: after the first track does not count", "<TRACK\n>\n" + config("evaw\x18"),
        "Render/Format", QString());
    row("render format: nested in the header does not count",
        "<RECORD_CFG\n" + config("evaw\x18") + ">\n", "Render/Format", QString());
    // The closing line of the configuration returns to the header, so TITLE after it still counts.
    row("render format: header lines after it count", config("evaw\x18") + "TITLE After\n",
        "ProjectInfo/Title", QStringLiteral("After"));
    // 0x18 is 24. The rows that follow have 0x20 for 32, 0x40 for 64 and 0x08 for 8, so the fifth
    // byte is the number of bits itself.
    row("render bit depth: WAV 24", config("evaw\x18"), "Render/BitDepth", 24);
    row("render bit depth: WAV 32", config("evaw\x20"), "Render/BitDepth", 32);
    row("render bit depth: WAV 64", config("evaw\x40"), "Render/BitDepth", 64);
    row("render bit depth: FLAC 8", config("calf\x08"), "Render/BitDepth", 8);
    // 0x14 is 20, and the depths that are passed on are 8, 16, 24, 32 and 64. Others read as 0,
    // the same as when the byte is missing.
    row("render bit depth: not one of the five", config("evaw\x14"), "Render/BitDepth", 0);
    row("render bit depth: no fifth byte", config("evaw"), "Render/BitDepth", 0);
    // The byte is there, but it is taken for a bit depth only with formats that store one in that
    // place, so MP3 gets 0.
    row("render bit depth: not for MP3", config("l3pm\x18"), "Render/BitDepth", 0);
    // The two arrays are matched by index and must stay the same length. An integer without a name
    // of its own is shown as "Other (n)", negative ones too, while a word, a fraction or no value
    // gives an empty text.
    const char *const bounds[] = { "Custom time range", "Entire project", "Time selection",
        "Project regions", "Selected media items", "Other (7)", "Other (-1)", "", "", "" };
    const char *const ranges[] = { "0", "1", "2", "3", "4", "7", "-1", "x", "1.5", "" };
    // An empty entry has to write the bare keyword. Joined like the others it would leave two
    // spaces, and the 0 that follows would be another value of the line.
    for (size_t k = 0; k < std::size(ranges); ++k)
        row(qPrintable(QStringLiteral("render bounds: \"%1\"").arg(QLatin1StringView(ranges[k]))),
            *ranges[k] ? QByteArray("RENDER_RANGE ") + ranges[k] + " 0 0 18 1000\n"
                       : QByteArray("RENDER_RANGE\n"),
            "Render/Bounds", QString::fromLatin1(bounds[k]));
    row("render bounds: no line", "RENDER_FMT 0 2 0\n", "Render/Bounds", QString());
    // The second value of RENDER_FMT is the number of channels and the third the sample rate. Both
    // are lenient, so "two" and "48k" read as 0.
    row("render rate", "RENDER_FMT 0 1 48000\n", "Render/SampleRate", 48000);
    row("render channels", "RENDER_FMT 0 1 48000\n", "Render/Channels", 1);
    row("render rate: malformed", "RENDER_FMT 0 two 48k\n", "Render/SampleRate", 0);
    row("render channels: malformed", "RENDER_FMT 0 two 48k\n", "Render/Channels", 0);
    row("render file: quoted", "RENDER_FILE \"C:\\Mixes\\Final cut\"\n", "Render/File",
        QStringLiteral("C:\\Mixes\\Final cut"));
    row("render pattern: single quotes", "RENDER_PATTERN '$project-$region'\n", "Render/Pattern",
        QStringLiteral("$project-$region"));
    const QByteArray metadata = "<RENDER_METADATA\nTAG ID3:TIT2 \"Harbour Lights\"\n"
                                "TAG \"INFO:ICMT\" 'a \"good\" take'\n<NESTED\nTAG X Y\n>\n>\n"
                                "TAG Outside block\n";
    // The entries keep the order of the file. The TAG in the nested block and the one after the
    // metadata's closing line aren't entries.
    row("render metadata: bare key", metadata, "Render/Metadata/0/Key", QStringLiteral("ID3:TIT2"));
    row("render metadata: quoted value", metadata, "Render/Metadata/0/Value",
        QStringLiteral("Harbour Lights"));
    row("render metadata: quoted key", metadata, "Render/Metadata/1/Key",
        QStringLiteral("INFO:ICMT"));
    row("render metadata: single quotes", metadata, "Render/Metadata/1/Value",
        QStringLiteral("a \"good\" take"));
    // Index 2 lies past the end of the list, for which At() returns an Undefined value. The row
    // thus proves that there are exactly two entries.
    row("render metadata: only the block's own lines", metadata, "Render/Metadata/2",
        QJsonValue(QJsonValue::Undefined));

    row("keywords: lower-case track keyword", "<track\nNAME x\n>\n", "TrackCount", 0);
    // The track's block is closed already, but no other track has started, so the name goes to the
    // last one.
    row("keywords: track lines after the last track", "<TRACK\n>\nNAME Late\n", "Tracks/0/Name",
        QStringLiteral("Late"));
    // The three bytes EF BB BF before the first line are the UTF-8 byte order mark. If they
    // stayed, the line wouldn't begin with its opening bracket and the version would be missed.
    QTest::newRow("bom: dropped") << QByteArray("\xEF\xBB\xBF<REAPER_PROJECT 0.2\n")
                                  << QStringLiteral("ProjectInfo/Version")
                                  << QJsonValue(QStringLiteral("0.2"));
    // "NAME " and 32761 letters make 32766 characters, the longest line that is accepted. One more
    // is an overflow, as the row in failures_data() with 32767 shows.
    row("limits: a line just short of the limit",
        "<TRACK\nNAME " + QByteArray(32761, 'x') + "\n>\n", "TrackCount", 1);
    // row() still puts head first, so the text is the header line by itself.
    row("empty file", QByteArray(), "TrackCount", 0);
}

// Runs once for each row of values_data(). The reading has to succeed before the value is looked
// at, so a refused text shows its message and not a puzzling empty value.
void TestReader::values()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, path);
    QFETCH(QJsonValue, expected);
    QTemporaryDir dir;
    ProjectModel model;
    const ReadResult r = ReadProject(model, WriteFile(dir, text));
    QVERIFY2(r.ok(), qPrintable(r.message()));
    const QJsonValue got = At(model, path);
    // The JSON widens a single to a double, so -0.35 comes back with other digits than the literal
    // has. Numbers are narrowed on both sides first; other types are compared as they are.
    if (expected.isDouble())
        QCOMPARE(float(got.toDouble()), float(expected.toDouble()));
    else
        QCOMPARE(got, expected);
}

// Each row is a text that must be refused, with the kind of failure, the line counted from one and
// a part of the message. The blocks are mostly left open, because the reading stops at the bad
// line and doesn't get as far as their end.
void TestReader::failures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    const auto row = [](const char *name, const QByteArray &text, ReadFailure kind, int line,
                         const char *msg) {
        // The kind is stored as an int, and failures() converts the kind of the result in the same
        // way before it compares them.
        QTest::newRow(name) << text << int(kind) << line << QString::fromUtf8(msg);
    };
    row("type mismatch: tempo", "<REAPER_PROJECT 0.1\r\n  TEMPO abc 4 4\r\n",
        ReadFailure::TypeMismatch, 2, "line 2: type mismatch: \"abc\" is not a number");
    row("type mismatch: locale comma", "<REAPER_PROJECT 0.1\nTEMPO 120,5 4 4\n",
        ReadFailure::TypeMismatch, 2, "\"120,5\" is not a number");
    // The two spaces make an empty first value. An empty value in the middle of a strict line is a
    // mismatch, while values missing from its end read as 0, as the "missing" rows of
    // values_data() show.
    row("type mismatch: present but empty", "<TRACK\nVOLPAN  1\n", ReadFailure::TypeMismatch, 2,
        "\"\" is not a number");
    row("type mismatch: inf is no number", "<TRACK\nVOLPAN inf 0\n", ReadFailure::TypeMismatch, 2,
        "\"inf\" is not a number");
    row("type mismatch: number with a tail", "<TRACK\nVOLPAN 0.5 1.5e\n", ReadFailure::TypeMismatch,
        2, "\"1.5e\" is not a number");
    row("type mismatch: signature", "<REAPER_PROJECT 0.1\nTEMPO 120 x 4\n",
        ReadFailure::TypeMismatch, 2, "\"x\"");
    row("type mismatch: receive volume", "<TRACK\nAUXRECV 0 0 loud 0 0\n",
        ReadFailure::TypeMismatch, 2, "\"loud\"");
    // The largest 16-bit integer is 32767, so 40000 is a proper number that has no room. It is
    // reported as an overflow and isn't cut down or wrapped.
    row("overflow: group", "<TRACK\n<ITEM\nGROUP 40000\n", ReadFailure::Overflow, 3,
        "line 3: overflow: 40000 does not fit a 16-bit integer");
    // The text has the form of a number, so the failure is an overflow and not a type mismatch,
    // even though the exponent is far beyond what a double can hold.
    row("overflow: huge exponent in a 16-bit value", "<TRACK\nISBUS 1e99999 0\n",
        ReadFailure::Overflow, 2, "overflow");
    row("overflow: single out of range, strict", "<TRACK\nVOLPAN 1e39 0\n", ReadFailure::Overflow,
        2, "1e39 does not fit a single-precision number");
    // The largest single is about 3.4e38. Items are lenient about text that is no number, but a
    // number too large is still refused.
    row("overflow: single out of range, not strict", "<TRACK\n<ITEM\nPOSITION -4e38\n",
        ReadFailure::Overflow, 3, "overflow");
    row("overflow: line too long", "<TRACK\n" + QByteArray(32767, 'x') + "\n",
        ReadFailure::Overflow, 2, "line 2: overflow: the line is longer than 32766 characters");
    row("overflow: multibyte line too long",
        "\n\n" + QByteArray(32767, ' ').replace(' ', "\xC3\xA4"), ReadFailure::Overflow, 3,
        "overflow");
    QByteArray notes = "<REAPER_PROJECT 0.1\n<NOTES 0 2\n";
    for (int i = 0; i < 1100; ++i)
        notes += "|" + QByteArray(1000, 'n') + "\n";
    row("overflow: notes too long", notes, ReadFailure::Overflow, 1046,
        "line 1046: overflow: the project notes are longer than 1048576 characters");

    QByteArray itemNotes = "<TRACK\n<ITEM\n<NOTES\n";
    for (int i = 0; i < 1100; ++i)
        itemNotes += "|" + QByteArray(1000, 'n') + "\n";
    row("overflow: item notes too long", itemNotes, ReadFailure::Overflow, 1051,
        "line 1051: overflow: the notes of item 1 of track 1 are longer than 1048576 characters");
    QByteArray trackNotes = "<REAPER_PROJECT 0.1\n<EXTENSIONS\n<S&M_TRACKNOTES "
                            "{0A1B2C3D-0000-4000-8000-00000000AAAA}\n";
    for (int i = 0; i < 1100; ++i)
        trackNotes += "|" + QByteArray(1000, 'n') + "\n";
    row("overflow: track notes too long", trackNotes, ReadFailure::Overflow, 1051,
        "the notes of track {0A1B2C3D-0000-4000-8000-00000000AAAA} are longer");

    // Every list holds 32767 entries; the next one fails at its own line.
    QByteArray tracks;
    // Each TRACK line starts a new track even though the one before isn't closed, so the number of
    // the track equals the number of its line. 32767 is also the largest value that the 16-bit
    // TrackCount holds.
    for (int i = 0; i < 32768; ++i)
        tracks += "<TRACK\n";
    row("subscript: 32768th track", tracks, ReadFailure::SubscriptOutOfRange, 32768,
        "line 32768: subscript out of range: the project has more than 32767 tracks");
    QByteArray fx = "<TRACK\n";
    for (int i = 0; i < 32768; ++i)
        fx += "<JS x y\n";
    row("subscript: 32768th effect", fx, ReadFailure::SubscriptOutOfRange, 32769,
        "line 32769: subscript out of range: track 1 has more than 32767 effects");
    QByteArray items = "<TRACK\n";
    for (int i = 0; i < 32768; ++i)
        items += "<ITEM\n>\n";
    row("subscript: 32768th item", items, ReadFailure::SubscriptOutOfRange, 65536,
        "more than 32767 items");
    QByteArray routes = "<TRACK\n";
    // Source 1 is track 2, so track 1 gets nothing but receives. With source 0 the track would
    // receive from itself, hold both ends and reach the limit after half as many lines.
    for (int i = 0; i < 32768; ++i)
        routes += "AUXRECV 1 0 1 0 0\n";
    row("subscript: 32768th route", routes, ReadFailure::SubscriptOutOfRange, 32769,
        "track 1 has more than 32767 sends and receives");
    QByteArray sends = "<TRACK\n>\n<TRACK\n";
    // The receives are split between tracks 2 and 3, 16384 on each, so neither of them is full.
    // Their sends all go to track 1, which gets its 32768th with the last line: 3 + 16384 + 1 +
    // 16384 = 32772.
    for (int i = 0; i < 16384; ++i)
        sends += "AUXRECV 0 0 1 0 0\n";
    sends += "<TRACK\n";
    for (int i = 0; i < 16384; ++i)
        sends += "AUXRECV 0 0 1 0 0\n";
    row("subscript: 32768th mirrored send", sends, ReadFailure::SubscriptOutOfRange, 32772,
        "track 1 has more than 32767 sends and receives");
    // The source is counted from zero, so 32767 means track 32768, one more than the table can
    // hold.
    row("subscript: receive beyond the table", "<TRACK\nAUXRECV 32767 0 1 0 0\n",
        ReadFailure::SubscriptOutOfRange, 2,
        "a receive from track 32768 lies outside the track table");
    // The check works at the lower end as well: -2 becomes track -1, which the message names.
    row("subscript: negative source", "<TRACK\nAUXRECV -2 0 1 0 0\n",
        ReadFailure::SubscriptOutOfRange, 2, "track -1");
}

void TestReader::failures()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(int, line);
    QFETCH(QString, message);
    QTemporaryDir dir;
    ProjectModel model;
    const QString path = WriteFile(dir, text, QStringLiteral("song.rpp"));
    const ReadResult r = ReadProject(model, path);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.line, line);
    QVERIFY2(r.message().startsWith(path + QStringLiteral(", line %1: ").arg(line)),
        qPrintable(r.message()));
    QVERIFY2(r.message().contains(message), qPrintable(r.message()));
}

void TestReader::lineEnds_data()
{
    QTest::addColumn<QByteArray>("eol");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
}

// Checks that CR LF, LF and CR each end one line, and that a line end or a name cut in two by the
// reader's pieces is still read whole.
void TestReader::lineEnds()
{
    QFETCH(QByteArray, eol);
    QTemporaryDir dir;
    ProjectModel model;
    // A failure on line 4 shows the lines were counted, not merged.
    QByteArray text
        = Lines({ "<REAPER_PROJECT 0.1", "<TRACK", "NAME One", "VOLPAN x 0" }, eol.constData());
    ReadResult r = ReadProject(model, WriteFile(dir, text));
    QCOMPARE(r.kind, ReadFailure::TypeMismatch);
    QCOMPARE(r.line, 4);
    QCOMPARE(model.Tracks(1).Name, QStringLiteral("One"));

    // The file is read in pieces of a power of two up to 1 MiB; lines that meet the end of one
    // must read as if it were not there.
    for (const int piece : { 1 << 16, 1 << 20 }) {
        // A piece's end between CR and LF must not count an extra line.
        text = QByteArray(piece, ' ');
        // One space is taken off so that the CR is the last byte of the piece and the LF the first
        // byte of the next. The spaces are trimmed away, so this long line doesn't meet the length
        // limit.
        text.chop(1);
        text += "\r\n<TRACK\nVOLPAN x\n";
        r = ReadProject(model, WriteFile(dir, text));
        QCOMPARE(r.line, 3);

        // A name line and its line end at every position around the end of the first piece.
        const QByteArray head = "<TRACK" + eol;
        // With -12 the 11 characters of "NAME across" and the first byte of their line end just
        // fit in the piece, so a CR LF is cut between its bytes. With 0 the line starts the next
        // piece, and with the values above 0 the end of the line before is cut.
        for (int shift = -12; shift <= 2; ++shift) {
            // The first line, the padding and the line end after it fill piece + shift bytes, so
            // the name line begins exactly there.
            const int pad = piece + shift - int(head.size()) - int(eol.size());
            text = head + QByteArray(pad, ' ') + eol + "NAME across" + eol + "VOLPAN x 0" + eol;
            r = ReadProject(model, WriteFile(dir, text));
            QCOMPARE(r.line, 4);
            QCOMPARE(model.Tracks(1).Name, QStringLiteral("across"));
        }
    }
}

// A receive is written on the receiving track with its source counted from zero, and the model
// holds both ends: "R" on the receiver and "S" on the source. AUXRECV 4 on track 2 is thus a
// receive from track 5 and gives track 5 a send to track 2.
void TestReader::routes()
{
    QTemporaryDir dir;
    ProjectModel model;
    // Track 3 receives from track 5 (read later) and from itself; track 2 receives from track 5
    // as well; track 5 receives from track 1.
    const QByteArray text = "<TRACK\nNAME a\n>\n<TRACK\nAUXRECV 4 0 0.5 -0.5 1\n>\n"
                            "<TRACK\nAUXRECV 4 0 0.25 0 0\nAUXRECV 2 0 1 0 0\n>\n<TRACK\n>\n"
                            "<TRACK\nNAME e\nAUXRECV 0 0 1 0 0\n>\nAUXRECV 900 0 1 0 0\n";
    QVERIFY(ReadProject(model, WriteFile(dir, text)).ok());
    QCOMPARE(model.TrackCount, qint16(5));

    const auto route = [&](int t, int n) {
        // The result puts the direction, the peer and the volume into one text, such as "S2 0.5"
        // for a send to track 2. Tracks and routes are both counted from one here.
        const RouteRec &r = model.Routes(t, n);
        return QStringLiteral("%1%2 %3").arg(r.Direction, r.PeerTrack).arg(double(r.Volume));
    };
    // The first two routes were mirrored onto track 5 before its own TRACK line was read. Starting
    // a track must therefore leave the routes that are already in its row, though readings of an
    // earlier project have to be gone.
    QCOMPARE(model.Tracks(5).RouteCount, qint16(4));
    QCOMPARE(route(5, 1), QStringLiteral("S2 0.5"));
    QCOMPARE(route(5, 2), QStringLiteral("S3 0.25"));
    QCOMPARE(route(5, 3), QStringLiteral("R1 1"));
    // Track lines after the last track's block still go to the last track.
    QCOMPARE(route(5, 4), QStringLiteral("R901 1"));
    // Mute and pan are mirrored along with the volume, so the send shows the values that the
    // receive on track 2 was written with.
    QCOMPARE(model.Routes(5, 1).Mute, FlagTrue);
    QCOMPARE(model.Routes(5, 1).Pan, -0.5f);
    QCOMPARE(model.Tracks(5).Name, QStringLiteral("e"));
    // A receive from its own track holds both ends.
    QCOMPARE(model.Tracks(3).RouteCount, qint16(3));
    // The receive comes first and its send right after it, both in the same row, behind the
    // receive from track 5 that was read before.
    QCOMPARE(route(3, 2), QStringLiteral("R3 1"));
    QCOMPARE(route(3, 3), QStringLiteral("S3 1"));
    // The send of a receive beyond the last track lands on a row no reader walks.
    QCOMPARE(model.Tracks(901).RouteCount, qint16(1));
    // Source 900 means row 901. It gets its send while TrackCount stays at 5, so walking the
    // tracks up to the count doesn't reach it.
    QCOMPARE(route(901, 1), QStringLiteral("S5 1"));
    QCOMPARE(route(1, 1), QStringLiteral("S5 1"));
}

// Checks which envelope blocks a track takes up, how they are named and to what they belong. The
// same keywords stand in an unknown block, in an item and in a container to show that these places
// don't count.
void TestReader::envelopes()
{
    QTemporaryDir dir;
    ProjectModel model;
    const QByteArray text = Lines({
        "<REAPER_PROJECT 0.1",
        "  <TRACK",
        "  >",
        "  <TRACK",
        "    <AUXMUTEENV",
        "      PT 0 1",
        "    >",
        "    AUXRECV 0 0 1 0 0",
        "    <VOLENV2",
        "      ARM 1",
        "      VIS 1 1 1",
        "      PT 0 1 0",
        "      PT 1 0.5 0",
        "      PT 2 0.25 0",
        "    >",
        "    <VOLENV",
        "      ACT 0 -1",
        "      PT 0 1",
        "    >",
        "    <VOLENV3",
        "      ACT 1 -1",
        "    >",
        "    <PANENV2",
        "      ACT 0",
        "      ACT 1",
        "    >",
        "    <PANENV",
        "    >",
        "    <WIDTHENV2",
        "    >",
        "    <WIDTHENV",
        "    >",
        "    <MUTEENV",
        "      <POINTS_EXTRA",
        "        PT 0 1",
        "        ACT 0",
        "        ARM 1",
        "      >",
        "      PT 5 0",
        "    >",
        "    <AUXVOLENV",
        "      PT 0 1",
        "    >",
        "    AUXRECV 0 1 1 0 0",
        "    <AUXPANENV",
        "    >",
        "    <PITCHENV",
        "      PT 0 1",
        "    >",
        "    <FXCHAIN",
        "      <VST \"VST: A\" a.dll",
        "      >",
        "      <JS b \"\"",
        "      >",
        "      <PARMENV 12:wet 0 1 0.5",
        "        ACT 1 -1",
        "        PT 0 0.5",
        "        PT 1 0.75",
        "      >",
        "      <PARMENV 3.5",
        "      >",
        "      <PARMENV wet",
        "      >",
        "      <CONTAINER_CFG",
        "        <PARMENV 4",
        "        >",
        "      >",
        "    >",
        "    <SOMEBLOCK",
        "      <VOLENV2",
        "        PT 0 1",
        "      >",
        "    >",
        "    <ITEM",
        "      <VOLENV2",
        "      >",
        "    >",
        "  >",
        ">",
    });
    QVERIFY(ReadProject(model, WriteFile(dir, text)).ok());
    QStringList got;
    // Each envelope becomes one line of text, with its flags as 0 or 1. The comparison of the two
    // lists then covers the number and the order of the envelopes as well as their fields.
    for (const EnvelopeRec &e : model.Tracks(2).Envelopes)
        got << QStringLiteral("%1 a%2 r%3 v%4 p%5 fx%6 par%7 rcv%8")
                   .arg(e.Name)
                   .arg(e.Active == FlagTrue)
                   .arg(e.Armed == FlagTrue)
                   .arg(e.Visible == FlagTrue)
                   .arg(e.Points)
                   .arg(e.Fx)
                   .arg(e.Parameter)
                   .arg(e.Receive);
    // Receive is the number of AUXRECV lines read so far and Fx the number of effects, so 0 means
    // that none came before. The parameter is the whole number at the start of the text: "12:wet"
    // gives 12, "3.5" gives 3 and "wet" gives -1. PITCHENV isn't among the envelopes that are
    // read.
    const QStringList expected = {
        // Before any receive: it belongs to none.
        QStringLiteral("Receive Mute a1 r0 v0 p1 fx0 par-1 rcv0"),
        // No ACT line: active.
        QStringLiteral("Volume a1 r1 v1 p3 fx0 par-1 rcv0"),
        QStringLiteral("Volume (Pre-FX) a0 r0 v0 p1 fx0 par-1 rcv0"),
        QStringLiteral("Trim Volume a1 r0 v0 p0 fx0 par-1 rcv0"),
        // The last ACT line counts.
        QStringLiteral("Pan a1 r0 v0 p0 fx0 par-1 rcv0"),
        QStringLiteral("Pan (Pre-FX) a1 r0 v0 p0 fx0 par-1 rcv0"),
        QStringLiteral("Width a1 r0 v0 p0 fx0 par-1 rcv0"),
        QStringLiteral("Width (Pre-FX) a1 r0 v0 p0 fx0 par-1 rcv0"),
        // Lines in a block nested in the envelope's do not count.
        QStringLiteral("Mute a1 r0 v0 p1 fx0 par-1 rcv0"),
        QStringLiteral("Receive Volume a1 r0 v0 p1 fx0 par-1 rcv1"),
        QStringLiteral("Receive Pan a1 r0 v0 p0 fx0 par-1 rcv2"),
        // Parameter envelopes after the second effect.
        QStringLiteral("Parameter a1 r0 v0 p2 fx2 par12 rcv0"),
        QStringLiteral("Parameter a1 r0 v0 p0 fx2 par3 rcv0"),
        QStringLiteral("Parameter a1 r0 v0 p0 fx2 par-1 rcv0"),
    };
    QCOMPARE(got, expected);
    // The envelopes belong to the second track, so nothing may have been stored in the row before
    // it.
    QVERIFY(model.Tracks(1).Envelopes.empty());

    // Through --json as well.
    QCOMPARE(At(model, QStringLiteral("Tracks/1/Envelopes/11")),
        QJsonValue(QJsonObject { { QStringLiteral("Name"), QStringLiteral("Parameter") },
            { QStringLiteral("Active"), true }, { QStringLiteral("Armed"), false },
            { QStringLiteral("Visible"), false }, { QStringLiteral("Points"), 2 },
            { QStringLiteral("Fx"), 2 }, { QStringLiteral("Parameter"), 12 },
            { QStringLiteral("Receive"), 0 } }));

    // A parameter envelope before any effect belongs to none; one in a chain that is not the
    // track's own (the input chain) is not read.
    QVERIFY(ReadProject(model,
        WriteFile(dir,
            "<TRACK\n<FXCHAIN\n<PARMENV 1\n>\n>\n<FXCHAIN_REC\n<JS a \"\"\n>\n<PARMENV "
            "2\n>\n>\n>\n"))
                .ok());
    // The two PARMENV blocks stand in FXCHAIN and FXCHAIN_REC. Just the first is listed, and its
    // Fx stays 0.
    QCOMPARE(int(model.Tracks(1).Envelopes.size()), 1);
    QCOMPARE(model.Tracks(1).Envelopes[0].Fx, 0);
    QCOMPARE(model.Tracks(1).Envelopes[0].Parameter, 1);
}

// Checks the points of the tempo map that stands directly in the project. Points in another
// envelope, in a block within the map, in an unknown block and in a track have other positions or
// tempos, so one read by mistake would show up in the list.
void TestReader::tempoMap()
{
    QTemporaryDir dir;
    ProjectModel model;
    const QByteArray text = Lines({
        "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1",
        "  TEMPO 120 4 4",
        "  <MASTERPLAYSPEEDENV",
        "    PT 0 1 0",
        "  >",
        "  <TEMPOENVEX",
        "    ACT 1 -1",
        "    PT 0 120 1",
        "    PT 2.5 90 0",
        "    PT 4.123456789012345 140 1 524295",
        "    PT 6 100",
        "    <EXTRA",
        "      PT 7 60 1",
        "    >",
        "    PT 8 133.33333333333334 5 0 1",
        "    PT 9 -1 1 -5",
        "    PT x y",
        "  >",
        "  <SOMEBLOCK",
        "    <TEMPOENVEX",
        "      PT 10 50 1",
        "    >",
        "  >",
        "  <TRACK",
        "    <TEMPOENVEX",
        "      PT 11 50 1",
        "    >",
        "  >",
        ">",
    });
    QVERIFY(ReadProject(model, WriteFile(dir, text)).ok());
    QStringList got;
    for (const TempoChangeRec &c : model.TempoChanges)
        got << QStringLiteral("%1 %2 %3 %4/%5")
                   .arg(c.Position, 0, 'g', 17)
                   .arg(c.Tempo, 0, 'g', 17)
                   .arg(c.Shape)
                   .arg(c.TimeSigNum)
                   .arg(c.TimeSigDenom);
    // The third value is the shape: 1 or none is a jump, while 0 and 5 are ramps. The fourth packs
    // the time signature: 524295 is 8 * 65536 + 7, which reads as 7/8, and 0 or a negative number
    // gives 0/0. "PT x y" keeps its place in the list with zeros.
    const QStringList expected = {
        QStringLiteral("0 120 Jump 0/0"),
        QStringLiteral("2.5 90 Ramp 0/0"),
        // 7/8: the numerator in the low 16 bits.
        QStringLiteral("4.1234567890123452 140 Jump 7/8"),
        // No shape: a jump.
        QStringLiteral("6 100 Jump 0/0"),
        QStringLiteral("8 133.33333333333334 Ramp 0/0"),
        QStringLiteral("9 -1 Jump 0/0"),
        QStringLiteral("0 0 Jump 0/0"),
    };
    QCOMPARE(got, expected);
    QCOMPARE(model.TempoChanges[2].Position, 4.123456789012345);
    // The tempo in the project's info comes from the TEMPO line. The points of the map must not
    // replace it, although the last readable one has another value.
    QCOMPARE(model.ProjectInfo.Tempo, 120.0f);
}

// Checks which line gives a track, an effect and an item its GUID when several could. The digits
// differ from line to line, so a wrong result tells where it was taken from.
void TestReader::guids()
{
    QTemporaryDir dir;
    ProjectModel model;
    const QByteArray text = Lines({
        "<REAPER_PROJECT 0.1",
        "  <MASTERFXLIST",
        "    <JS m \"\"",
        "      FXID {00000000-0000-0000-0000-00000000000F}",
        "    >",
        "    FXID {00000000-0000-0000-0000-00000000000E}",
        "  >",
        "  <TRACK {6B2C4A1E-0D3F-4C55-9A0B-1F2E3D4C5B6A}",
        "    TRACKID {11111111-1111-1111-1111-111111111111}",
        "    <FXCHAIN",
        "      FXID {00000000-0000-0000-0000-000000000000}",
        "      <VST \"VST: A\" a.dll",
        "        FXID {00000000-0000-0000-0000-000000000001}",
        "      >",
        "      FXID {00000000-0000-0000-0000-000000000002}",
        "      <JS b \"\"",
        "      >",
        "      <JS c \"\"",
        "      >",
        "      FXID {00000000-0000-0000-0000-000000000003}",
        "    >",
        "    <ITEM",
        "      IGUID {22222222-2222-2222-2222-222222222222}",
        "      <SOURCE WAVE",
        "        IGUID {33333333-3333-3333-3333-333333333333}",
        "      >",
        "    >",
        "    <ITEM",
        "      <SOURCE WAVE",
        "      >",
        "      IGUID {44444444-4444-4444-4444-444444444444}",
        "    >",
        "    <ITEM",
        "      IGUID {4444}",
        "    >",
        "  >",
        "  <TRACK",
        "    <EXTENSIONS",
        "      TRACKID {55555555-5555-5555-5555-555555555555}",
        "    >",
        "    <RECORD_CFG",
        "      TRACKID {66666666-6666-6666-6666-666666666666}",
        "    >",
        "    TRACKID {77777777-7777-7777-7777-777777777777}",
        "  >",
        "  <TRACK 12",
        "    TRACKID {88888888-8888-8888-8888-888888888888}",
        "  >",
        "  <TRACK",
        "  >",
        ">",
    });
    QVERIFY(ReadProject(model, WriteFile(dir, text)).ok());
    // The GUID on the TRACK line comes first, and the TRACKID line inside the block doesn't
    // replace it.
    QCOMPARE(model.Tracks(1).Guid, QStringLiteral("{6B2C4A1E-0D3F-4C55-9A0B-1F2E3D4C5B6A}"));
    // The TRACKID lines in the EXTENSIONS and RECORD_CFG blocks come earlier but aren't directly
    // in the track. The last one is, and it fills the GUID that the TRACK line left empty.
    QCOMPARE(model.Tracks(2).Guid, QStringLiteral("{77777777-7777-7777-7777-777777777777}"));
    // The 12 after TRACK isn't a GUID, so the TRACKID line is still needed.
    QCOMPARE(model.Tracks(3).Guid, QStringLiteral("{88888888-8888-8888-8888-888888888888}"));
    QCOMPARE(model.Tracks(4).Guid, QString());
    // An FXID line belongs to the effect that was closed just before it. The one ahead of the
    // first effect goes to none, and the one inside the effect's block isn't used either.
    QCOMPARE(model.Fx(1, 1).Guid, QStringLiteral("{00000000-0000-0000-0000-000000000002}"));
    // No FXID line stands between the second effect and the third, so the GUID is empty and isn't
    // borrowed from a neighbour.
    QCOMPARE(model.Fx(1, 2).Guid, QString());
    QCOMPARE(model.Fx(1, 3).Guid, QStringLiteral("{00000000-0000-0000-0000-000000000003}"));
    QCOMPARE(model.MasterFx[0].Guid, QStringLiteral("{00000000-0000-0000-0000-00000000000E}"));
    // Items keep a QUuid, while tracks and effects keep the text. The line in the SOURCE block is
    // ignored, and for the second item the line counts even though it comes after that block.
    QCOMPARE(model.Items(1, 1).Guid, QUuid::fromString(u"{22222222-2222-2222-2222-222222222222}"));
    QCOMPARE(model.Items(1, 2).Guid, QUuid::fromString(u"{44444444-4444-4444-4444-444444444444}"));
    // A text that isn't a full GUID gives the null QUuid and doesn't fail the reading.
    QVERIFY(model.Items(1, 3).Guid.isNull());
    // Internal: --json does not print them.
    QVERIFY(!ModelToJson(model).contains("Guid"));

    // A second reading into the same model keeps nothing of the first's effects.
    QVERIFY(ReadProject(
        model, WriteFile(dir, "<TRACK\n<FXCHAIN\n<VST \"VST: A\" a.dll\n>\nPRESETNAME P\n>\n>\n"))
                .ok());
    // The first of two readings puts a preset where the next one has none. Without it, the empty
    // preset checked below would prove nothing.
    QCOMPARE(model.Fx(1, 1).Preset, QStringLiteral("P"));
    QVERIFY(ReadProject(model, WriteFile(dir, "<TRACK\n<FXCHAIN\n<VST \"VST: A\" a.dll\n>\n>\n>\n"))
                .ok());
    // The second text has the same effect without a preset line. An effect's place that is used
    // again has to be cleared before it is filled.
    QCOMPARE(model.Fx(1, 1).Preset, QString());
    QCOMPARE(model.Fx(1, 1).Guid, QString());
}

// Reads a full project and then a tiny one into the same model. Whatever the second text leaves
// out must look as it does in a new model, not as the first text left it.
void TestReader::secondReadingHidesTheFirst()
{
    QTemporaryDir dir;
    ProjectModel model;
    const QByteArray big
        = "<REAPER_PROJECT 0.1\n<NOTES 0 2\n|n\n>\nSAMPLERATE 96000\nTEMPO 140 3 4\n"
          "<TRACK\nNAME Big\nISBUS 1 1\n<VST x x\n<ITEM\nNAME item\nGROUP 3\nMUTE 1\n>\n"
          "AUXRECV 1 0 1 0 0\n>\n<TRACK\nNAME Two\n<ITEM\n>\n>\n";
    // The first text sets the very fields that are checked below, from the notes and tempo down to
    // an item's group and mute. A field that it didn't set would pass even if nothing were
    // cleared.
    QVERIFY(ReadProject(model, WriteFile(dir, big)).ok());
    QVERIFY(ReadProject(model, WriteFile(dir, "<TRACK\n<ITEM\nPOSITION 1\n>\n>\n")).ok());
    const QJsonObject got = QJsonDocument::fromJson(ModelToJson(model)).object();
    const QJsonObject info = got.value(QStringLiteral("ProjectInfo")).toObject();
    QCOMPARE(info.value(QStringLiteral("Notes")).toString(), QString());
    QCOMPARE(info.value(QStringLiteral("SampleRate")).toString(), QString());
    QCOMPARE(info.value(QStringLiteral("Tempo")).toDouble(), 0.0);
    // The second track of the first project must be out of sight, since the count is what limits
    // the list in the JSON.
    QCOMPARE(got.value(QStringLiteral("TrackCount")).toInt(), 1);
    const QJsonObject track = got.value(QStringLiteral("Tracks")).toArray().at(0).toObject();
    QCOMPARE(track.value(QStringLiteral("Name")).toString(), QString());
    QCOMPARE(track.value(QStringLiteral("IsGroup")).toBool(), false);
    QCOMPARE(track.value(QStringLiteral("Fx")).toArray().size(), 0);
    // Track 1 received from track 2 in the first reading. Routes may be put in a row before its
    // track is read, so they need clearing at the start of a reading and not at the TRACK line.
    QCOMPARE(track.value(QStringLiteral("Routes")).toArray().size(), 0);
    const QJsonObject item = track.value(QStringLiteral("Items")).toArray().at(0).toObject();
    QCOMPARE(item.value(QStringLiteral("Name")).toString(), QString());
    QCOMPARE(item.value(QStringLiteral("Group")).toInt(), 0);
    QCOMPARE(item.value(QStringLiteral("Mute")).toBool(), false);
    // The one value that the second text does give, which shows that its item was read and that
    // the empty fields above aren't those of an untouched entry.
    QCOMPARE(item.value(QStringLiteral("Position")).toDouble(), 1.0);
}

void TestReader::capacities()
{
    // An orchestral template of 700 tracks, and a dialogue edit of 600 items on track 700.
    QTemporaryDir dir;
    ProjectModel model;
    QByteArray text;
    // The loop makes tracks 1 to 700 with one item each. The dialogue track added after it is
    // number 701 and holds the 600 items.
    for (int t = 1; t <= 700; ++t)
        text += "<TRACK\nNAME t" + QByteArray::number(t) + "\n<ITEM\n>\n>\n";
    text += "<TRACK\nNAME dialogue\n";
    for (int i = 1; i <= 600; ++i)
        text += "<ITEM\nNAME line" + QByteArray::number(i) + "\n>\n";
    text += "AUXRECV 1000 0 1 0 0\n>\n";
    const ReadResult r = ReadProject(model, WriteFile(dir, text));
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QCOMPARE(model.TrackCount, qint16(701));
    QCOMPARE(model.Tracks(500).Name, QStringLiteral("t500"));
    QCOMPARE(model.Tracks(500).ItemCount, qint16(1));
    QCOMPARE(model.Tracks(700).Name, QStringLiteral("t700"));
    QCOMPARE(model.Tracks(701).ItemCount, qint16(600));
    // Items well past the first few hundred must keep their own names, so the list has to grow
    // without losing or moving what it holds.
    QCOMPARE(model.Items(701, 501).Name, QStringLiteral("line501"));
    QCOMPARE(model.Items(701, 600).Name, QStringLiteral("line600"));
    // A send mirrored onto a row beyond the last track.
    QCOMPARE(model.Tracks(1001).RouteCount, qint16(1));
    // Source 1000 is row 1001, which lies 300 rows beyond the last track. The table must make room
    // for it, and the row names track 701 as its peer.
    QCOMPARE(model.Routes(1001, 1).PeerTrack, QStringLiteral("701"));
}

// Checks the list of media files: one entry for each different name in the order of first use,
// with the kind from that first use, the number of uses and whether a file was found.
void TestReader::media()
{
    QTemporaryDir dir;
    // Creates Audio and, inside it, a folder with the name of a sound file. The last expected
    // entry uses it to show that a folder doesn't count as found.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Audio/Folder.wav")));
    for (const char *name : { "Audio/kick.wav", "outside.wav" }) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        // The files stay empty. That is enough, because the test asks whether they exist and not
        // what they contain.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The path goes into the project in the local encoding for file names, and the expected text
    // below converts it back from there.
    const QByteArray absolute = QFile::encodeName(dir.filePath(QStringLiteral("outside.wav")));
    // An item before the first track belongs to no track and uses nothing.
    const QByteArray text
        = "<REAPER_PROJECT 0.1 \"6.80/win64\" 1\n<ITEM\n<SOURCE WAVE\n"
          "FILE \"row0.wav\"\n>\n>\n<TRACK\n<ITEM\n<SOURCE WAVE\n"
          "FILE \"Audio\\kick.wav\"\n>\nTAKE\n<SOURCE MP3\nFILE \"Audio\\kick.wav\"\n>\n"
          "TAKE NULL\nTAKE\n<SOURCE WAVE\nFILE \""
        + absolute
        + "\"\n>\n>\n>\n"
          "<TRACK\n<ITEM\n<SOURCE SECTION\n<SOURCE WAVE\n"
          "FILE \"\\\\server\\share\\kick.wav\"\n>\n>\n>\n"
          "<ITEM\n<SOURCE WAVE\nFILE \"C:\\Audio\\kick.wav\"\n>\n>\n"
          "<ITEM\n<SOURCE WAVE\nFILE \"Audio/missing.wav\"\n>\n>\n"
          "<ITEM\n<SOURCE WAVE\nFILE \"Audio\\Folder.wav\"\n>\n>\n"
          "<ITEM\n<SOURCE VORBIS\nFILE \"Audio\\kick.wav\"\n>\n>\n>\n";
    ProjectModel model;
    const ReadResult r = ReadProject(model, WriteFile(dir, text));
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QStringList got;
    for (const MediaRec &m : model.Media)
        got << QStringLiteral("%1 %2 %3 %4").arg(m.File, m.Kind).arg(m.Uses).arg(m.Found);
    // The first entry has three uses: two takes of the first item and the last item. Its kind
    // stays WAVE although the later uses say MP3 and VORBIS. The backslash in the name is kept in
    // the list, but the file is still found. "row0.wav" is missing, since its item stands before
    // any track.
    const QStringList expected { QStringLiteral("Audio\\kick.wav WAVE 3 1"),
        QString::fromLocal8Bit(absolute) + QStringLiteral(" WAVE 1 1"),
        QStringLiteral("\\\\server\\share\\kick.wav WAVE 1 0"),
        QStringLiteral("C:\\Audio\\kick.wav WAVE 1 0"),
        QStringLiteral("Audio/missing.wav WAVE 1 0"),
        QStringLiteral("Audio\\Folder.wav WAVE 1 0") };
    QCOMPARE(got, expected);
    // The active take is the first; its source is shared with the media list.
    QCOMPARE(model.Items(1, 1).Source, QStringLiteral("Audio\\kick.wav"));
    // The takes are the one that the item opens with and three TAKE lines. The NULL take counts
    // here, though it adds nothing to the media list.
    QCOMPARE(model.Items(1, 1).Takes, 4);
}

// A media list of thousands of files, each met again after the others, and bytes that are no
// UTF-8: texts that read alike (the replacement character, whether from bad bytes or written)
// share one entry, in order of first use. Names are kept many to a buffer: each must still
// behave as a text of its own, outliving the model and changed without touching another.
void TestReader::mediaOfManyFiles()
{
    QTemporaryDir dir;
    QByteArray text = "<REAPER_PROJECT 0.1 \"6.80/win64\" 1\n<TRACK\n";
    const auto item = [&](const QByteArray &file) {
        // Each call adds an item with one source, so item numbers follow the order of the calls.
        // Later checks rely on that.
        text += "<ITEM\n<SOURCE WAVE\nFILE \"" + file + "\"\n>\n>\n";
    };
    // Enough for the room made at once for many files, and more than that room holds.
    const int files = 15000;
    // The second round starts after all names were seen once, so each name is looked up among
    // thousands of others and not right after its first use.
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < files; ++n)
            item("Audio/take" + QByteArray::number(n) + ".wav");
    }
    // The name has 20010 characters, far longer than the others but still within the length limit
    // for a line.
    const QString longName = QStringLiteral("Audio/%1.wav").arg(QString(20000, u'x'));
    item(longName.toLatin1());
    // 0xff and 0xfe aren't valid in UTF-8 and are read as U+FFFD; the third name has the proper
    // bytes of that character. All three read alike and so share one entry with three uses.
    item("bad\xff.wav");
    item("bad\xfe.wav");
    item("bad\xef\xbf\xbd.wav");
    item("Audio/take0.wav");
    text += ">\n";
    // The model is kept on the heap so that it can be destroyed in the middle of the test, while
    // copies of its names are still in use.
    auto model = std::make_unique<ProjectModel>();
    const ReadResult r = ReadProject(*model, WriteFile(dir, text));
    QVERIFY2(r.ok(), qPrintable(r.message()));
    // One entry for each numbered file, one for the long name and one for the three unreadable
    // ones.
    QCOMPARE(int(model->Media.size()), files + 2);
    for (int n = 0; n < files; ++n) {
        const MediaRec &m = model->Media[size_t(n)];
        QCOMPARE(m.File, QStringLiteral("Audio/take%1.wav").arg(n));
        // take0.wav has a use from each round and one more at the end. The others have two.
        QCOMPARE(m.Uses, n == 0 ? 3 : 2);
    }
    QCOMPARE(model->Media[files].File, longName);
    QCOMPARE(model->Media.back().File, QStringLiteral("bad\uFFFD.wav"));
    QCOMPARE(model->Media.back().Uses, 3);
    // After the 2 * files items of the rounds come the long name and the three bad ones, so the
    // last of those is item 2 * files + 4.
    QCOMPARE(model->Items(1, 2 * files + 4).Source, QStringLiteral("bad\uFFFD.wav"));

    // A name is changed at its end and another at its front. Each copy must get room of its own
    // first, or the text would run over the names beside it in the shared buffer, which the next
    // two checks would notice.
    QString grown = model->Media[0].File;
    grown += u"-more";
    QString prefixed = model->Media[2].File;
    prefixed.prepend(u"pre-");
    QCOMPARE(model->Media[1].File, QStringLiteral("Audio/take1.wav"));
    // Item 3 has the same file as the third media entry, whose copy was just given a prefix. The
    // item must still show the plain name.
    QCOMPARE(model->Items(1, 3).Source, QStringLiteral("Audio/take2.wav"));
    QStringList kept;
    for (int n : { 0, 1, 2, 3, files - 1, files })
        kept << model->Media[size_t(n)].File;
    // From here on the names are held by the copies alone. If they merely pointed into memory
    // owned by the model, the checks that follow would read freed memory.
    model.reset();
    QCOMPARE(grown, QStringLiteral("Audio/take0.wav-more"));
    QCOMPARE(prefixed, QStringLiteral("pre-Audio/take2.wav"));
    // Alone in its buffer now, a name grows into the room of the dead ones beside it.
    QString last = kept[1];
    // With the copy in the list cleared and the model gone, last is the one holder of this name,
    // which is the case in which a string may grow in place.
    kept[1].clear();
    last += u"+";
    QCOMPARE(last, QStringLiteral("Audio/take1.wav+"));
    const QStringList expected { QStringLiteral("Audio/take0.wav"), QString(),
        QStringLiteral("Audio/take2.wav"), QStringLiteral("Audio/take3.wav"),
        QStringLiteral("Audio/take%1.wav").arg(files - 1), longName };
    // The growth of last must not have touched its neighbours take0 and take2, which are still in
    // use.
    QCOMPARE(kept, expected);
    // Every text ends in a 0, for the interfaces that take one.
    for (const QString &name : kept)
        QCOMPARE(name.utf16()[name.size()], ushort(0));
}

#if !defined(Q_OS_WIN)
// Each row has a name as a project writes it and the path that it means for a project in the
// folder /p, with an empty path where it means no file. The name of the file also serves as the
// name of the row.
void TestReader::mediaPaths_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");
    const auto row = [](const char *file, const char *path) {
        QTest::newRow(file) << QString::fromLatin1(file) << QString::fromLatin1(path);
    };
    row("kick.wav", "/p/kick.wav");
    row("Audio\\kick.wav", "/p/Audio/kick.wav");
    // The separators change but ".." stays in place; the path is put together as text and isn't
    // shortened.
    row("..\\Shared\\kick.wav", "/p/../Shared/kick.wav");
    row("/Volumes/Media/kick.wav", "/Volumes/Media/kick.wav");
    // One leading backslash marks a path from the root, so the project's folder isn't put before
    // it. Two mark a network share, which has no path here.
    row("\\Users\\me\\kick.wav", "/Users/me/kick.wav");
    // Windows drives and network shares: no file of this system.
    row("C:\\Audio\\kick.wav", "");
    // A drive is recognised by a small letter and with forward slashes as well. Otherwise this
    // would be joined to /p as if it were relative.
    row("c:/Audio/kick.wav", "");
    row("\\\\server\\share\\kick.wav", "");
    row("//server/share/kick.wav", "");
    // No name gives no path. Joining it to the folder would give the folder itself.
    row("", "");
}

void TestReader::mediaPaths()
{
    QFETCH(QString, file);
    QFETCH(QString, path);
    // The folder /p doesn't need to exist, as the expected results depend on the text of the name
    // and the folder.
    QCOMPARE(MediaPath(file, QStringLiteral("/p")), path);
}
#endif

void TestReader::openFailures()
{
    QTemporaryDir dir;
    ProjectModel model;
    // Fills the model first, so that the empty model checked after the failed open shows that it
    // was cleared and not just unused.
    QVERIFY(ReadProject(model, WriteFile(dir, "<TRACK\nNAME x\n>\n")).ok());

    const QString missing = dir.filePath(QStringLiteral("missing.rpp"));
    ReadResult r = ReadProject(model, missing);
    QCOMPARE(r.kind, ReadFailure::FileNotFound);
    // No line was read, so the line is 0 and the message goes straight from the path to the
    // reason, without a "line" part.
    QCOMPARE(r.line, 0);
    QCOMPARE(r.message(), missing + QStringLiteral(": file not found: no such file"));
    // A failed open leaves the cleared model.
    QCOMPARE(model.TrackCount, qint16(0));
    QCOMPARE(model.ProjectInfo.ProjectFile, QString());

    // A folder does exist, so this is an access error and not a missing file.
    r = ReadProject(model, dir.path());
    QCOMPARE(r.kind, ReadFailure::AccessError);
    QVERIFY2(r.message().contains(QStringLiteral("folder")), qPrintable(r.message()));

    const QString locked = WriteFile(dir, "<TRACK\n", QStringLiteral("locked.rpp"));
    // Leaves the owner the right to write but not to read, so that opening the file for reading is
    // refused.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    QFile probe(locked);
    // Some accounts may read the file in spite of its permissions, and then there is no refusal to
    // check. The test is marked as skipped from here on; the checks above have already been made.
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file (root)");
    r = ReadProject(model, locked);
    QCOMPARE(r.kind, ReadFailure::AccessError);
    // The first letter is left out so that the text matches whether or not the word starts with a
    // capital.
    QVERIFY2(r.message().contains(QStringLiteral("ermission")), qPrintable(r.message()));
}

void TestReader::longLineStreamsBounded()
{
    // 4 MB of spaces with no line end trims to nothing; a long line of content fails early.
    QTemporaryDir dir;
    ProjectModel model;
    // 4 << 20 is 4194304 spaces, over a hundred times the longest line allowed. It passes because
    // blanks at the ends of a line don't count towards the limit, and the name after it shows that
    // the reading goes on normally.
    QVERIFY(ReadProject(model, WriteFile(dir, "<TRACK\n" + QByteArray(4 << 20, ' ') + "\nNAME x\n"))
                .ok());
    QCOMPARE(model.Tracks(1).Name, QStringLiteral("x"));
    // The same length in letters can't be trimmed, and with no line end to wait for, the limit has
    // to be noticed while the line is still being read.
    const ReadResult r = ReadProject(model, WriteFile(dir, "<TRACK\n" + QByteArray(4 << 20, 'x')));
    QCOMPARE(r.kind, ReadFailure::Overflow);
    QCOMPARE(r.line, 2);
}

// Positions and lengths for the time formats, as doubles beside the singles: all the digits
// the file writes, and 0 where the single reads no number.
void TestReader::exactPositions()
{
    // The numbers are chosen so that a single can't hold them. One value, 0x10, is no number, and
    // its exact form has to be 0 like the rounded one.
    QTemporaryDir dir;
    ProjectModel model;
    const ReadResult r = ReadProject(model,
        WriteFile(dir,
            "<REAPER_PROJECT 0.1 \"6.80/x64\"\n"
            "MARKER 1 12.345678901234567 \"Verse\" 0\n"
            "MARKER 2 30.3 \"Solo\" 1\nMARKER 2 61.000000001 \"\" 1\n"
            "<TRACK\n<ITEM\nPOSITION 4.08671201814059\nLENGTH 1234567890.1234567891\n>\n"
            "<ITEM\nPOSITION 0x10\nLENGTH +2.5e-1\n>\n>\n>\n"));
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QCOMPARE(model.Markers.at(0).ExactPosition, 12.345678901234567);
    QCOMPARE(model.Markers.at(0).Position, 12.345679f);
    // The two lines with number 2 make one region, from 30.3 to 61.000000001. Singles near 61 are
    // about 0.000004 apart, so the last digit survives in the exact end alone.
    QCOMPARE(model.Regions.at(0).ExactStart, 30.3);
    QCOMPARE(model.Regions.at(0).ExactEnd, 61.000000001);
    QCOMPARE(model.Items(1, 1).ExactPosition, 4.08671201814059);
    QCOMPARE(model.Items(1, 1).ExactLength, 1234567890.1234567891);
    // Both forms must agree on what counts as a number. If the exact one took 0x10 for 16, the
    // item would have two different positions.
    QCOMPARE(model.Items(1, 2).ExactPosition, 0.0);
    QCOMPARE(model.Items(1, 2).ExactLength, 0.25);
}

void TestReader::corpusFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expectedFile");
    // TESTDATA_DIR comes from the build and has to be a string literal, since QStringLiteral joins
    // it at compile time. REGRESSIONS_DIR is used in the same way in values_data().
    const QString data = QStringLiteral(TESTDATA_DIR);
    for (const char *name : { "noisefarm-takes", "rppp-vst3-takefx", "ultraschall-ducking-535",
             "perlence-vst", "ultraschall-studiolink", "multizone-example-680" }) {
        // One base name leads to both files: the project ends in .rpp and the expected model in
        // .json. Adding a fixture takes both files and its name in this list.
        const QString base = QString::fromLatin1(name);
        QTest::newRow(name) << data + QLatin1Char('/') + base + QStringLiteral(".rpp")
                            << data + QLatin1Char('/') + base + QStringLiteral(".json");
    }
}

// Real files that REAPER wrote, with the model an independent reading of the format gives.
void TestReader::corpusFixtures()
{
    QFETCH(QString, file);
    QFETCH(QString, expectedFile);
    ProjectModel model;
    const ReadResult r = ReadProject(model, file);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    // The model holds the full path, which depends on where the sources lie. The expected files
    // have the bare file name, so the path is cut down to that before the comparison.
    model.ProjectInfo.ProjectFile = QFileInfo(file).fileName();
    QFile f(expectedFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonObject got = QJsonDocument::fromJson(ModelToJson(model)).object();
    // Compares the complete models, with numbers as singles, and reports the first place that
    // differs. A field added to the JSON makes these files differ too until they are brought up to
    // date.
    const QString difference = FirstDifference(expected, got);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
