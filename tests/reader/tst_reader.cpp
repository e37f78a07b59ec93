#include "modeljson.h"
#include "projectreader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace mixscribe;

namespace {

// Writes `bytes` to a fresh file in `dir` and returns its path.
QString WriteFile(const QTemporaryDir &dir, const QByteArray &bytes,
    const QString &name = QStringLiteral("p.rpp"))
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// A value of the model found by a path such as "Tracks/0/Fx/1/Name" in its JSON form.
QJsonValue At(const ProjectModel &model, const QString &path)
{
    QJsonValue v = QJsonDocument::fromJson(ModelToJson(model)).object();
    for (const QString &part : path.split(QLatin1Char('/'))) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        v = isIndex ? v.toArray().at(index) : v.toObject().value(part);
    }
    return v;
}

// The first difference between two models in JSON form, numbers compared as singles.
QString FirstDifference(
    const QJsonValue &want, const QJsonValue &got, const QString &path = QStringLiteral("$"))
{
    if (want.isDouble() && got.isDouble())
        return float(want.toDouble()) == float(got.toDouble()) ? QString() : path;
    if (want.isObject() && got.isObject()) {
        const QJsonObject w = want.toObject(), g = got.toObject();
        if (w.keys() != g.keys())
            return path + QStringLiteral(" (keys)");
        for (const QString &k : w.keys()) {
            const QString d = FirstDifference(w.value(k), g.value(k), path + QLatin1Char('.') + k);
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    if (want.isArray() && got.isArray()) {
        const QJsonArray w = want.toArray(), g = got.toArray();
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
    return want == got ? QString() : path;
}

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
    void secondReadingHidesTheFirst();
    void trackLimit();
    void openFailures();
    void longLineStreamsBounded();
    void corpusFixtures_data();
    void corpusFixtures();
};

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

    const QJsonObject expected = QJsonDocument::fromJson(R"({
      "ProjectInfo": {"ProjectFile": "", "Notes": "|Mixed at home<br>|Second take", "Version": "0.1",
                      "SampleRate": "44100", "Tempo": 120, "TimeSigNum": 4, "TimeSigDenom": 4},
      "TrackCount": 2,
      "Tracks": [
        {"Number": 1, "Name": "Drum Bus", "Volume": 0.5, "Pan": -0.25, "Mute": false, "Solo": true,
         "IsGroup": true, "InGroup": false,
         "Fx": [{"Kind": "VST", "Name": "VST: Plate Reverb", "File": "platerev.dll", "Bypass": true}],
         "Items": [{"Position": 2.5, "Length": 10, "Name": "Kick", "Pan": 0, "Mute": false, "Volume": 0, "Group": 0}],
         "Routes": [{"Direction": "S", "PeerTrack": "2", "Volume": 0.7, "Pan": 0, "Mute": false}]},
        {"Number": 2, "Name": "Reverb", "Volume": 0, "Pan": 0, "Mute": false, "Solo": false,
         "IsGroup": false, "InGroup": true, "Fx": [], "Items": [],
         "Routes": [{"Direction": "R", "PeerTrack": "1", "Volume": 0.7, "Pan": 0, "Mute": false}]}
      ]})")
                                     .object();
    QCOMPARE(model.ProjectInfo.ProjectFile, path);
    model.ProjectInfo.ProjectFile.clear();
    const QString difference
        = FirstDifference(expected, QJsonDocument::fromJson(ModelToJson(model)).object());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestReader::values_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("expected");

    const QByteArray head = "<REAPER_PROJECT 0.1 \"6.80/x64\"\n";
    const auto row
        = [&](const char *name, const QByteArray &body, const char *path, const QJsonValue &v) {
              QTest::newRow(name) << head + body << QString::fromLatin1(path) << v;
          };

    // Names and files, read the way REAPER writes them.
    row("names: quoted", "<TRACK\nNAME \"Drum Bus\"\n>\n", "Tracks/0/Name",
        QStringLiteral("Drum Bus"));
    row("names: bare", "<TRACK\nNAME Kick\n>\n", "Tracks/0/Name", QStringLiteral("Kick"));
    row("names: single quotes around double quotes", "<TRACK\nNAME 'The \"Big\" Room'\n>\n",
        "Tracks/0/Name", QStringLiteral("The \"Big\" Room"));
    row("names: back-quotes", "<TRACK\nNAME `It's \"x\"`\n>\n", "Tracks/0/Name",
        QStringLiteral("It's \"x\""));
    row("names: unclosed quote runs to the end", "<TRACK\nNAME \"Open end\n>\n", "Tracks/0/Name",
        QStringLiteral("Open end"));
    row("names: missing", "<TRACK\nNAME\n>\n", "Tracks/0/Name", QString());
    row("names: tab separates", "<TRACK\nNAME \tTabbed name\n>\n", "Tracks/0/Name",
        QStringLiteral("Tabbed"));
    row("names: item, bare", "<TRACK\n<ITEM\nNAME take.wav\n>\n>\n", "Tracks/0/Items/0/Name",
        QStringLiteral("take.wav"));
    row("names: utf-8", "<TRACK\nNAME \"Gesang \xC3\xA4 \xE6\x97\xA5\"\n>\n", "Tracks/0/Name",
        QStringLiteral("Gesang \u00e4 \u65e5"));
    row("effects: bare file",
        "<TRACK\n<FXCHAIN\n<VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"\" 1\n>\n>\n>\n",
        "Tracks/0/Fx/0/File", QStringLiteral("reacomp.dll"));
    row("effects: value ends after its closing quote", "<TRACK\n<JS \"a\"b\n>\n>\n",
        "Tracks/0/Fx/0/File", QStringLiteral("b"));
    row("effects: AU kind", "<TRACK\n<AU \"AU: Thing\" \"Maker: Thing\" \"\" 1\n>\n>\n",
        "Tracks/0/Fx/0/Kind", QStringLiteral("AU"));
    row("effects: CLAP kind", "<TRACK\n<CLAP \"CLAP: Surge\" org.surge\n>\n>\n",
        "Tracks/0/Fx/0/Kind", QStringLiteral("CLAP"));
    row("effects: LV2 kind", "<TRACK\n<LV2 \"LV2: Eq\" urn:eq\n>\n>\n", "Tracks/0/Fx/0/Name",
        QStringLiteral("LV2: Eq"));
    row("effects: DX kind", "<TRACK\n<DX \"DX: Old\" \"old.dll\"\n>\n>\n", "Tracks/0/Fx/0/Kind",
        QStringLiteral("DX"));
    row("effects: lower-case kind is no effect", "<TRACK\n<vst \"x\" y\n>\n>\n", "Tracks/0/Fx",
        QJsonArray());

    // Flags read true only for 1.
    row("flags: solo 2 is false", "<TRACK\nMUTESOLO 1 2 0\n>\n", "Tracks/0/Solo", false);
    row("flags: mute 1", "<TRACK\nMUTESOLO 1 2 0\n>\n", "Tracks/0/Mute", true);
    row("flags: two spaces shift the values", "<TRACK\nMUTESOLO  1 0\n>\n", "Tracks/0/Solo", true);
    row("flags: item mute", "<TRACK\n<ITEM\nMUTE 1 0\n>\n>\n", "Tracks/0/Items/0/Mute", true);

    // Numbers.
    row("numbers: group 2.5 rounds to even", "<TRACK\n<ITEM\nGROUP 2.5\n>\n>\n",
        "Tracks/0/Items/0/Group", 2);
    row("numbers: group 3.5 rounds to even", "<TRACK\n<ITEM\nGROUP 3.5\n>\n>\n",
        "Tracks/0/Items/0/Group", 4);
    row("numbers: group -2.5", "<TRACK\n<ITEM\nGROUP -2.5\n>\n>\n", "Tracks/0/Items/0/Group", -2);
    row("numbers: group not a number", "<TRACK\n<ITEM\nGROUP abc\n>\n>\n", "Tracks/0/Items/0/Group",
        0);
    row("numbers: exponent and sign", "<TRACK\nVOLPAN +2.5E-1 -.5\n>\n", "Tracks/0/Volume", 0.25);
    row("numbers: trailing full stop", "<TRACK\nVOLPAN 3. 0\n>\n", "Tracks/0/Volume", 3);
    row("numbers: too small for a single is zero", "<TRACK\nVOLPAN 1e-60 0\n>\n", "Tracks/0/Volume",
        0);
    row("numbers: nearest single of a short decimal", "<TRACK\nVOLPAN 0.1 -0.35\n>\n",
        "Tracks/0/Pan", -0.35);
    row("numbers: beyond 2^24 rounds to a single", "<TRACK\nVOLPAN 16777217 0\n>\n",
        "Tracks/0/Volume", 16777216.0);
    row("numbers: many digits", "<TRACK\n<ITEM\nPOSITION 12.345678901234567\n>\n>\n",
        "Tracks/0/Items/0/Position", 12.345679);
    row("numbers: hex is no number", "<TRACK\n<ITEM\nPOSITION 0x10\n>\n>\n",
        "Tracks/0/Items/0/Position", 0);
    row("numbers: two signs are no number", "<TRACK\n<ITEM\nPOSITION +-1\n>\n>\n",
        "Tracks/0/Items/0/Position", 0);
    row("numbers: comma is no number, not strict", "<TRACK\n<ITEM\nPOSITION 1,5\n>\n>\n",
        "Tracks/0/Items/0/Position", 0);
    row("numbers: tempo and signature", "SAMPLERATE 48000 0 0\nTEMPO 97.5 7 8\n",
        "ProjectInfo/Tempo", 97.5);
    row("numbers: sample rate kept as text", "SAMPLERATE 48000.0 0 0\n", "ProjectInfo/SampleRate",
        QStringLiteral("48000.0"));

    // Values missing from the end of a line read as empty / 0, strict or not.
    row("missing: item VOLPAN 1", "<TRACK\n<ITEM\nVOLPAN 1\n>\n>\n", "Tracks/0/Items/0/Pan", 0);
    row("missing: TEMPO without signature", "TEMPO 120\n", "ProjectInfo/TimeSigDenom", 0);
    row("missing: short AUXRECV", "<TRACK\n>\n<TRACK\nAUXRECV 0 0 0.5\n>\n",
        "Tracks/1/Routes/0/Pan", 0);

    // Folders are followed one level deep.
    const QByteArray folders = "<TRACK\nISBUS 1 1\n>\n<TRACK\nISBUS 1 1\n>\n<TRACK\nISBUS 0 0\n>\n"
                               "<TRACK\nISBUS 2 -1\n>\n<TRACK\nISBUS 0 0\n>\n";
    row("folders: folder track is not in a group", folders, "Tracks/0/InGroup", false);
    row("folders: nested folder track starts afresh", folders, "Tracks/1/InGroup", false);
    row("folders: nested folder track is a group", folders, "Tracks/1/IsGroup", true);
    row("folders: inside", folders, "Tracks/2/InGroup", true);
    row("folders: closing track is inside", folders, "Tracks/3/InGroup", true);
    row("folders: first close ends all levels", folders, "Tracks/4/InGroup", false);

    row("bypass: carries across tracks",
        "<TRACK\nBYPASS 1 0\n<VST \"a\" a\n>\n<TRACK\n<VST \"b\" b\n>\n", "Tracks/1/Fx/0/Bypass",
        true);
    row("bypass: 2 is false", "<TRACK\nBYPASS 2 0\n<VST \"a\" a\n>\n", "Tracks/0/Fx/0/Bypass",
        false);

    // Takes: the item ends at its own ">", and the lines of later takes go nowhere.
    const QByteArray takes
        = "<TRACK\nNAME Guitar\n<ITEM\nPOSITION 1\nNAME take-1\n<SOURCE WAVE\nFILE \"a.wav\"\n>\n"
          "TAKE\nNAME take-2\nVOLPAN 0.5 0 1 -1\n<TAKEFX\n<VST \"VST: Take fx\" t.dll\n>\n>\n"
          "<SOURCE WAVE\nFILE \"b.wav\"\n>\n>\nVOLPAN 0.25 0.5\n>\n";
    row("takes: first take names the item", takes, "Tracks/0/Items/0/Name",
        QStringLiteral("take-1"));
    row("takes: later take keeps the track's name", takes, "Tracks/0/Name",
        QStringLiteral("Guitar"));
    row("takes: take effects stay out of the chain", takes, "Tracks/0/Fx", QJsonArray());
    row("takes: track lines after the item count again", takes, "Tracks/0/Volume", 0.25);
    row("takes: later take's VOLPAN ignored", takes, "Tracks/0/Items/0/Volume", 0);

    // Extension data is skipped whole, with the tracks that snapshots copy into it.
    const QByteArray ext
        = "<TRACK\nNAME Real\n>\n<EXTENSIONS\n<SNAPSHOT\n<TRACK\nNAME Copy\n<VST \"x\" x\n>\n>\n>\n"
          "ISBUS 1 1\n>\nVOLPAN 0.5 0\n";
    row("extensions: no tracks from snapshots", ext, "TrackCount", 1);
    row("extensions: nothing acts inside", ext, "Tracks/0/IsGroup", false);
    row("extensions: lines after it act again", ext, "Tracks/0/Volume", 0.5);
    row("extensions: a note line inside notes", "<NOTES 0 2\n|a\n<EXTENSIONS\n>\n",
        "ProjectInfo/Notes", QStringLiteral("|a<br><EXTENSIONS"));

    // Notes.
    row("notes: blank lines add nothing", "<NOTES 0 2\n  |one\n      \n  |two |x\n>\n",
        "ProjectInfo/Notes", QStringLiteral("|one<br>|two |x"));
    row("notes: tabs stay", "<NOTES 0 2\n\t|one\t\n>\n", "ProjectInfo/Notes",
        QStringLiteral("\t|one\t"));
    row("notes: inside a track are skipped", "<TRACK\n<NOTES 0 2\n|x\n>\n>\n", "ProjectInfo/Notes",
        QString());
    row("notes: header keywords stop at the first track", "<TRACK\nTEMPO 90 3 4\n>\n",
        "ProjectInfo/Tempo", 0);

    row("keywords: lower-case track keyword", "<track\nNAME x\n>\n", "TrackCount", 0);
    row("keywords: track lines after the last track", "<TRACK\n>\nNAME Late\n", "Tracks/0/Name",
        QStringLiteral("Late"));
    QTest::newRow("bom: dropped") << QByteArray("\xEF\xBB\xBF<REAPER_PROJECT 0.2\n")
                                  << QStringLiteral("ProjectInfo/Version")
                                  << QJsonValue(QStringLiteral("0.2"));
    row("limits: a line just short of the limit",
        "<TRACK\nNAME " + QByteArray(32761, 'x') + "\n>\n", "TrackCount", 1);
    row("empty file", QByteArray(), "TrackCount", 0);
}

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
    if (expected.isDouble())
        QCOMPARE(float(got.toDouble()), float(expected.toDouble()));
    else
        QCOMPARE(got, expected);
}

void TestReader::failures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    const auto row = [](const char *name, const QByteArray &text, ReadFailure kind, int line,
                         const char *msg) {
        QTest::newRow(name) << text << int(kind) << line << QString::fromUtf8(msg);
    };
    row("type mismatch: tempo", "<REAPER_PROJECT 0.1\r\n  TEMPO abc 4 4\r\n",
        ReadFailure::TypeMismatch, 2, "line 2: type mismatch: \"abc\" is not a number");
    row("type mismatch: locale comma", "<REAPER_PROJECT 0.1\nTEMPO 120,5 4 4\n",
        ReadFailure::TypeMismatch, 2, "\"120,5\" is not a number");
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
    row("overflow: group", "<TRACK\n<ITEM\nGROUP 40000\n", ReadFailure::Overflow, 3,
        "line 3: overflow: 40000 does not fit a 16-bit integer");
    row("overflow: huge exponent in a 16-bit value", "<TRACK\nISBUS 1e99999 0\n",
        ReadFailure::Overflow, 2, "overflow");
    row("overflow: single out of range, strict", "<TRACK\nVOLPAN 1e39 0\n", ReadFailure::Overflow,
        2, "1e39 does not fit a single-precision number");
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

    QByteArray fx = "<TRACK\n";
    for (int i = 0; i < 101; ++i)
        fx += "<JS x y\n";
    row("subscript: 101st effect", fx, ReadFailure::SubscriptOutOfRange, 102,
        "line 102: subscript out of range: track 1 has more than 100 effects");
    QByteArray items = "<TRACK\n";
    for (int i = 0; i < 501; ++i)
        items += "<ITEM\n>\n";
    row("subscript: 501st item", items, ReadFailure::SubscriptOutOfRange, 1002,
        "more than 500 items");
    QByteArray routes = "<TRACK\n";
    for (int i = 0; i < 501; ++i)
        routes += "AUXRECV 1 0 1 0 0\n";
    row("subscript: 501st route", routes, ReadFailure::SubscriptOutOfRange, 502,
        "track 1 has more than 500 sends and receives");
    QByteArray sends = "<TRACK\n>\n<TRACK\n";
    for (int i = 0; i < 251; ++i)
        sends += "AUXRECV 0 0 1 0 0\n";
    sends += "<TRACK\n";
    for (int i = 0; i < 250; ++i)
        sends += "AUXRECV 0 0 1 0 0\n";
    row("subscript: 501st mirrored send", sends, ReadFailure::SubscriptOutOfRange, 505,
        "track 1 has more than 500 sends and receives");
    row("subscript: receive beyond the table", "<TRACK\nAUXRECV 1000 0 1 0 0\n",
        ReadFailure::SubscriptOutOfRange, 2,
        "a receive from track 1001 lies outside the track table");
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

    // A chunk boundary between CR and LF must not count an extra line.
    text = QByteArray(1 << 20, ' ');
    text.chop(1);
    text += "\r\n<TRACK\nVOLPAN x\n";
    r = ReadProject(model, WriteFile(dir, text));
    QCOMPARE(r.line, 3);

    // A name line and its line end at every position around the end of the first 1 MiB piece.
    const QByteArray head = "<TRACK" + eol;
    for (int shift = -12; shift <= 2; ++shift) {
        const int pad = (1 << 20) + shift - int(head.size()) - int(eol.size());
        text = head + QByteArray(pad, ' ') + eol + "NAME across" + eol + "VOLPAN x 0" + eol;
        r = ReadProject(model, WriteFile(dir, text));
        QCOMPARE(r.line, 4);
        QCOMPARE(model.Tracks(1).Name, QStringLiteral("across"));
    }
}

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
        const RouteRec &r = model.Routes(t, n);
        return QStringLiteral("%1%2 %3").arg(r.Direction, r.PeerTrack).arg(double(r.Volume));
    };
    QCOMPARE(model.Tracks(5).RouteCount, qint16(4));
    QCOMPARE(route(5, 1), QStringLiteral("S2 0.5"));
    QCOMPARE(route(5, 2), QStringLiteral("S3 0.25"));
    QCOMPARE(route(5, 3), QStringLiteral("R1 1"));
    // Track lines after the last track's block still go to the last track.
    QCOMPARE(route(5, 4), QStringLiteral("R901 1"));
    QCOMPARE(model.Routes(5, 1).Mute, FlagTrue);
    QCOMPARE(model.Routes(5, 1).Pan, -0.5f);
    QCOMPARE(model.Tracks(5).Name, QStringLiteral("e"));
    // A receive from its own track holds both ends.
    QCOMPARE(model.Tracks(3).RouteCount, qint16(3));
    QCOMPARE(route(3, 2), QStringLiteral("R3 1"));
    QCOMPARE(route(3, 3), QStringLiteral("S3 1"));
    // The send of a receive beyond the last track lands on a row no reader walks.
    QCOMPARE(model.Tracks(901).RouteCount, qint16(1));
    QCOMPARE(route(901, 1), QStringLiteral("S5 1"));
    QCOMPARE(route(1, 1), QStringLiteral("S5 1"));
}

void TestReader::secondReadingHidesTheFirst()
{
    QTemporaryDir dir;
    ProjectModel model;
    const QByteArray big
        = "<REAPER_PROJECT 0.1\n<NOTES 0 2\n|n\n>\nSAMPLERATE 96000\nTEMPO 140 3 4\n"
          "<TRACK\nNAME Big\nISBUS 1 1\n<VST x x\n<ITEM\nNAME item\nGROUP 3\nMUTE 1\n>\n"
          "AUXRECV 1 0 1 0 0\n>\n<TRACK\nNAME Two\n<ITEM\n>\n>\n";
    QVERIFY(ReadProject(model, WriteFile(dir, big)).ok());
    QVERIFY(ReadProject(model, WriteFile(dir, "<TRACK\n<ITEM\nPOSITION 1\n>\n>\n")).ok());
    const QJsonObject got = QJsonDocument::fromJson(ModelToJson(model)).object();
    const QJsonObject info = got.value(QStringLiteral("ProjectInfo")).toObject();
    QCOMPARE(info.value(QStringLiteral("Notes")).toString(), QString());
    QCOMPARE(info.value(QStringLiteral("SampleRate")).toString(), QString());
    QCOMPARE(info.value(QStringLiteral("Tempo")).toDouble(), 0.0);
    QCOMPARE(got.value(QStringLiteral("TrackCount")).toInt(), 1);
    const QJsonObject track = got.value(QStringLiteral("Tracks")).toArray().at(0).toObject();
    QCOMPARE(track.value(QStringLiteral("Name")).toString(), QString());
    QCOMPARE(track.value(QStringLiteral("IsGroup")).toBool(), false);
    QCOMPARE(track.value(QStringLiteral("Fx")).toArray().size(), 0);
    QCOMPARE(track.value(QStringLiteral("Routes")).toArray().size(), 0);
    const QJsonObject item = track.value(QStringLiteral("Items")).toArray().at(0).toObject();
    QCOMPARE(item.value(QStringLiteral("Name")).toString(), QString());
    QCOMPARE(item.value(QStringLiteral("Group")).toInt(), 0);
    QCOMPARE(item.value(QStringLiteral("Mute")).toBool(), false);
    QCOMPARE(item.value(QStringLiteral("Position")).toDouble(), 1.0);
}

void TestReader::trackLimit()
{
    QTemporaryDir dir;
    ProjectModel model;
    QByteArray text;
    for (int t = 1; t <= 502; ++t)
        text += "<TRACK\nNAME t" + QByteArray::number(t) + "\n<ITEM\n>\n>\n";
    QVERIFY(ReadProject(model, WriteFile(dir, text)).ok());
    QCOMPARE(model.TrackCount, qint16(500));
    // Tracks 501 and 502 land in row 500: the fields are overwritten, the lists go on.
    QCOMPARE(model.Tracks(500).Name, QStringLiteral("t502"));
    QCOMPARE(model.Tracks(500).ItemCount, qint16(3));
    QCOMPARE(model.Tracks(499).Name, QStringLiteral("t499"));
}

void TestReader::openFailures()
{
    QTemporaryDir dir;
    ProjectModel model;
    QVERIFY(ReadProject(model, WriteFile(dir, "<TRACK\nNAME x\n>\n")).ok());

    const QString missing = dir.filePath(QStringLiteral("missing.rpp"));
    ReadResult r = ReadProject(model, missing);
    QCOMPARE(r.kind, ReadFailure::FileNotFound);
    QCOMPARE(r.line, 0);
    QCOMPARE(r.message(), missing + QStringLiteral(": file not found: no such file"));
    // A failed open leaves the cleared model.
    QCOMPARE(model.TrackCount, qint16(0));
    QCOMPARE(model.ProjectInfo.ProjectFile, QString());

    r = ReadProject(model, dir.path());
    QCOMPARE(r.kind, ReadFailure::AccessError);
    QVERIFY2(r.message().contains(QStringLiteral("folder")), qPrintable(r.message()));

    const QString locked = WriteFile(dir, "<TRACK\n", QStringLiteral("locked.rpp"));
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    QFile probe(locked);
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file (root)");
    r = ReadProject(model, locked);
    QCOMPARE(r.kind, ReadFailure::AccessError);
    QVERIFY2(r.message().contains(QStringLiteral("ermission")), qPrintable(r.message()));
}

void TestReader::longLineStreamsBounded()
{
    // 4 MB of spaces with no line end trims to nothing; a long line of content fails early.
    QTemporaryDir dir;
    ProjectModel model;
    QVERIFY(ReadProject(model, WriteFile(dir, "<TRACK\n" + QByteArray(4 << 20, ' ') + "\nNAME x\n"))
                .ok());
    QCOMPARE(model.Tracks(1).Name, QStringLiteral("x"));
    const ReadResult r = ReadProject(model, WriteFile(dir, "<TRACK\n" + QByteArray(4 << 20, 'x')));
    QCOMPARE(r.kind, ReadFailure::Overflow);
    QCOMPARE(r.line, 2);
}

void TestReader::corpusFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expectedFile");
    const QString data = QStringLiteral(TESTDATA_DIR);
    for (const char *name :
        { "noisefarm-takes", "rppp-vst3-takefx", "ultraschall-ducking-535", "perlence-vst" }) {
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
    model.ProjectInfo.ProjectFile = QFileInfo(file).fileName();
    QFile f(expectedFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonObject got = QJsonDocument::fromJson(ModelToJson(model)).object();
    const QString difference = FirstDifference(expected, got);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
