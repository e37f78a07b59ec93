// mixscribe-convert --json: the model as JSON, in a shape that scripts rely on (keys in a fixed
// order, nothing renamed or moved as the model grows) and in valid UTF-8 whatever the names hold.

#include "modeljson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace mixscribe;

namespace {

// BIN_DIR is a string literal that the build defines. The compiler joins it to the name after it,
// so the tests run the converter of their own build and not one found on the PATH.
const QString Converter = QStringLiteral(BIN_DIR "/mixscribe-convert");

// A violin (U+1F3BB) and a CJK ideograph beyond the Basic Multilingual Plane (U+20BB7).
const QByteArray Violin = "\xF0\x9F\x8E\xBB";
// Both characters take four bytes in UTF-8 and two code units, a surrogate pair, in a QString.
// Code that converts a string one unit at a time breaks them, while text within the BMP would come
// through unharmed.
const QByteArray Ideograph = "\xF0\xA0\xAE\xB7";

// Keys in the order written, each with the path of its object: "Tracks[].Items[].Name".
QStringList KeyOrder(const QByteArray &json)
{
    // The order is taken from the text because QJsonObject keeps its keys sorted and would lose
    // it. This relies on indented output with one key to a line: compact JSON would give next to
    // no keys.
    QStringList keys;
    // The objects and lists that hold the present line, by their keys' indentation.
    QList<QPair<qsizetype, QString>> open;
    // Lines that hold only a bracket or brace do not match and are skipped. A list or object
    // counts as opened only when its bracket ends the line, so an empty list written as [] opens
    // nothing.
    static const QRegularExpression key(QStringLiteral("^( *)\"([A-Za-z]+)\": (.*)$"));
    for (const QByteArray &raw : json.split('\n')) {
        const QRegularExpressionMatch m = key.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        const qsizetype indent = m.capturedLength(1);
        // Closing brackets are never seen, so a key at the same or a smaller indentation is what
        // ends an object. If Items[] was opened at 6 spaces, its own keys stand deeper and keep
        // it; Routes at 6 removes it, but leaves Tracks[] at a smaller indentation in place.
        while (!open.isEmpty() && open.last().first >= indent)
            open.removeLast();
        QString full;
        for (const auto &o : open)
            full += o.second + QLatin1Char('.');
        full += m.captured(2);
        // A second element of a list repeats the paths of the first. Each path is kept once, where
        // it first appeared, so the result describes the shape and not the number of elements.
        if (!keys.contains(full))
            keys << full;
        if (m.captured(3) == QLatin1String("["))
            open.append({ indent, m.captured(2) + QStringLiteral("[]") });
        else if (m.captured(3) == QLatin1String("{"))
            open.append({ indent, m.captured(2) });
    }
    return keys;
}

// An empty list would show none of its elements' keys, so each list gets one element, left at its
// default values. The tests start from this model and change only the value they look at.
ProjectModel OneOfEach()
{
    ProjectModel model;
    // Tracks are numbered from 1 here, while the lists in the JSON and the model's plain vectors
    // count from 0: Tracks(1) is read back as Tracks[0]. Effects, items and routes are made by
    // setting a count, the others by appending.
    model.TrackCount = 1;
    model.Tracks(1).FxCount = 1;
    model.Tracks(1).ItemCount = 1;
    model.Tracks(1).RouteCount = 1;
    model.Tracks(1).HardwareOutputs.emplace_back();
    model.Tracks(1).Envelopes.emplace_back();
    model.TempoChanges.emplace_back();
    model.MasterFx.emplace_back();
    model.Markers.emplace_back();
    model.Regions.emplace_back();
    model.Media.emplace_back();
    model.Render.Metadata.emplace_back();
    return model;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot whose name ends in _data
// supplies the rows for the slot it is named after. Most of the tests call ModelToJson directly;
// charactersBeyondTheBmp runs the converter as a process, so that its reading and its standard
// output are covered too.
class tst_ModelJson : public QObject
{
    Q_OBJECT

private slots:
    void keysInOrder();
    void doubles_data();
    void doubles();
    void charactersBeyondTheBmp();
    void escapes_data();
    void escapes();
};

void tst_ModelJson::keysInOrder()
{
    const QByteArray json = ModelToJson(OneOfEach());
    const QStringList got = KeyOrder(json);
    // The split is at single spaces, so where two pieces of the literal meet there must be exactly
    // one: two would add an empty entry, none would fuse two keys. An object's own key comes
    // before the keys inside it. The whole list is compared, so a new key in the model has to be
    // added here at its place.
    const QStringList expected = QStringLiteral(
        "ProjectInfo ProjectInfo.ProjectFile ProjectInfo.Notes ProjectInfo.Version "
        "ProjectInfo.SampleRate ProjectInfo.Tempo ProjectInfo.TimeSigNum ProjectInfo.TimeSigDenom "
        "ProjectInfo.ReaperVersion ProjectInfo.SavedAt ProjectInfo.MasterVolume "
        "ProjectInfo.MasterPan ProjectInfo.TempoMapActive ProjectInfo.StartTime "
        "ProjectInfo.StartMeasure ProjectInfo.TimeMode ProjectInfo.FrameBase ProjectInfo.FrameDrop "
        "ProjectInfo.Title ProjectInfo.Author ProjectInfo.MasterMute "
        "TrackCount Tracks Tracks[].Number Tracks[].Name Tracks[].Volume "
        "Tracks[].Pan Tracks[].Mute Tracks[].Solo Tracks[].IsGroup Tracks[].InGroup "
        "Tracks[].Depth Tracks[].Parent Tracks[].Color Tracks[].RecArm Tracks[].RecInput "
        "Tracks[].RecMonitor Tracks[].MasterSend Tracks[].Channels Tracks[].PhaseInverted "
        "Tracks[].HardwareOutputs Tracks[].HardwareOutputs[].Output "
        "Tracks[].HardwareOutputs[].Mode Tracks[].HardwareOutputs[].Volume "
        "Tracks[].HardwareOutputs[].Pan Tracks[].HardwareOutputs[].Mute Tracks[].Envelopes "
        "Tracks[].Envelopes[].Name Tracks[].Envelopes[].Active Tracks[].Envelopes[].Armed "
        "Tracks[].Envelopes[].Visible Tracks[].Envelopes[].Points Tracks[].Envelopes[].Fx "
        "Tracks[].Envelopes[].Parameter Tracks[].Envelopes[].Receive Tracks[].Notes Tracks[].Fx "
        "Tracks[].Fx[].Kind Tracks[].Fx[].Name Tracks[].Fx[].File Tracks[].Fx[].CustomName"
        " Tracks[].Fx[].Bypass "
        "Tracks[].Fx[].Offline Tracks[].Fx[].Preset Tracks[].AutomationMode Tracks[].FxEnabled "
        "Tracks[].Items "
        "Tracks[].Items[].Position Tracks[].Items[].Length Tracks[].Items[].Name "
        "Tracks[].Items[].Pan Tracks[].Items[].Mute Tracks[].Items[].Volume "
        "Tracks[].Items[].Group Tracks[].Items[].Takes Tracks[].Items[].Source "
        "Tracks[].Items[].SourceKind Tracks[].Items[].Notes Tracks[].Routes "
        "Tracks[].Routes[].Direction "
        "Tracks[].Routes[].PeerTrack Tracks[].Routes[].Volume Tracks[].Routes[].Pan "
        "Tracks[].Routes[].Mute Tracks[].Routes[].Mode MasterFx MasterFx[].Kind MasterFx[].Name "
        "MasterFx[].File MasterFx[].CustomName MasterFx[].Bypass MasterFx[].Offline "
        "MasterFx[].Preset Markers "
        "Markers[].Number Markers[].Position Markers[].Name "
        "Markers[].Color Regions Regions[].Number Regions[].Start Regions[].End Regions[].Name "
        "Regions[].Color Media Media[].File Media[].Kind Media[].Uses Media[].Found "
        "Media[].Format Media[].Encoding Media[].SampleRate Media[].Channels Media[].Duration "
        "Media[].Problem "
        "TempoChanges TempoChanges[].Position TempoChanges[].Tempo TempoChanges[].Shape "
        "TempoChanges[].TimeSigNum TempoChanges[].TimeSigDenom Render Render.File Render.Pattern "
        "Render.Format Render.BitDepth Render.SampleRate Render.Channels Render.Bounds "
        "Render.Metadata Render.Metadata[].Key Render.Metadata[].Value")
                                     .split(QLatin1Char(' '));
    QCOMPARE(got, expected);

    // And the kinds of value.
    const QJsonObject doc = QJsonDocument::fromJson(json).object();
    // The key check reads text and would miss a lost comma. Text that does not parse gives an
    // empty object here, whose values are undefined, and the checks of kind then fail.
    const QJsonObject info = doc.value(QStringLiteral("ProjectInfo")).toObject();
    QVERIFY(info.value(QStringLiteral("ReaperVersion")).isString());
    QVERIFY(info.value(QStringLiteral("SavedAt")).isDouble());
    // OneOfEach assigns no project field, so these three values are what the model and the writer
    // give by themselves.
    QCOMPARE(info.value(QStringLiteral("TempoMapActive")), QJsonValue(true));
    QCOMPARE(info.value(QStringLiteral("TimeMode")), QJsonValue(-1));
    QCOMPARE(info.value(QStringLiteral("FrameBase")), QJsonValue(30));
    const QJsonObject track = doc.value(QStringLiteral("Tracks")).toArray().at(0).toObject();
    QVERIFY(track.value(QStringLiteral("Color")).isString());
    QVERIFY(track.value(QStringLiteral("Parent")).isDouble());
    const QJsonObject media = doc.value(QStringLiteral("Media")).toArray().at(0).toObject();
    QVERIFY(media.value(QStringLiteral("Found")).isBool());
    for (const char *key : { "Format", "Encoding", "Problem" })
        QVERIFY(media.value(QLatin1StringView(key)).isString());
    for (const char *key : { "SampleRate", "Channels", "Duration" })
        QCOMPARE(media.value(QLatin1StringView(key)).toDouble(-1), 0.0);

    // A header's values as read: the duration exact, as a script compares it.
    ProjectModel model = OneOfEach();
    // A reference into the model: what is set through it is what ModelToJson writes below, and it
    // serves as the expected value afterwards.
    MediaHeaderRec &header = model.Media[0].EditHeader();
    header.Format = QStringLiteral("WAV");
    header.Encoding = QStringLiteral("24-bit");
    header.SampleRate = 44100;
    header.Channels = 2;
    header.Duration = 1.0 / 3;
    header.Problem = QStringLiteral("44100 Hz in a 48000 Hz project");
    const QJsonObject read = QJsonDocument::fromJson(ModelToJson(model))
                                 .object()
                                 .value(QStringLiteral("Media"))
                                 .toArray()
                                 .at(0)
                                 .toObject();
    QCOMPARE(read.value(QStringLiteral("Format")).toString(), header.Format);
    QCOMPARE(read.value(QStringLiteral("Encoding")).toString(), header.Encoding);
    QCOMPARE(read.value(QStringLiteral("SampleRate")).toInt(), 44100);
    QCOMPARE(read.value(QStringLiteral("Channels")).toInt(), 2);
    // A third has no finite decimal form, so a duration cut to a single's digits would differ
    // here.
    QCOMPARE(read.value(QStringLiteral("Duration")).toDouble(), 1.0 / 3);
    QCOMPARE(read.value(QStringLiteral("Problem")).toString(), header.Problem);
    QVERIFY(track.value(QStringLiteral("RecArm")).isBool());
    QVERIFY(track.value(QStringLiteral("RecInput")).isDouble());
    const QJsonObject tempo = doc.value(QStringLiteral("TempoChanges")).toArray().at(0).toObject();
    QVERIFY(tempo.value(QStringLiteral("Shape")).isString());
}

// The tempo map's positions and tempos are doubles: the shortest text that reads back as the
// same double, never rounded to a single's digits.
void tst_ModelJson::doubles_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("written");
    // The written column is the exact text, since several texts read back as one double. One tenth
    // must not appear as 0.10000000000000001, a third needs 16 digits, and 1e22 takes an exponent
    // with its plus sign.
    QTest::newRow("whole") << 120.0 << QByteArray("120");
    QTest::newRow("a third") << 1.0 / 3 << QByteArray("0.3333333333333333");
    QTest::newRow("beyond a single's digits") << 123.456789012345 << QByteArray("123.456789012345");
    QTest::newRow("one tenth") << 0.1 << QByteArray("0.1");
    QTest::newRow("negative") << -2.5 << QByteArray("-2.5");
    QTest::newRow("large") << 1e22 << QByteArray("1e+22");
}

void tst_ModelJson::doubles()
{
    QFETCH(double, value);
    QFETCH(QByteArray, written);
    ProjectModel model = OneOfEach();
    model.TempoChanges[0].Position = value;
    const QByteArray json = ModelToJson(model);
    // The comma and line break after the number make the match cover all of it: without them 0.1
    // would also be found at the start of 0.10000000000000001.
    QVERIFY2(json.contains("\"Position\": " + written + ",\n"), json.constData());
    const QJsonObject doc = QJsonDocument::fromJson(json).object();
    // Items, markers and tempo changes all have a Position, and the text search does not tell them
    // apart. This reads the one that was set.
    QCOMPARE(doc.value(QStringLiteral("TempoChanges"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("Position"))
                 .toDouble(),
        value);
}

void tst_ModelJson::charactersBeyondTheBmp()
{
    // Through the converter, as a script reads it: names of every kind hold both characters.
    QTemporaryDir dir;
    const QByteArray both = Violin + " " + Ideograph;
    const QByteArray project = "<REAPER_PROJECT 0.1 \"7.0/win64\" 1\n<NOTES 0 2\n|" + both
        + "\n>\n"
          "MARKER 1 2 \""
        + both + "\" 0 0\n<MASTERFXLIST\n<JS \"" + both
        + "\" \"\"\n>\n>\n"
          "<TRACK\nNAME \""
        + both + "\"\n<ITEM\nNAME \"" + both + "\"\n<SOURCE WAVE\nFILE \"" + both
        + ".wav\"\n>\n>\n>\n";
    const QString path = dir.filePath(QStringLiteral("strings.rpp"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(project);
    // Closing writes out what QFile still buffers; the converter, another process, could otherwise
    // read a short file.
    f.close();

    QProcess p;
    p.start(Converter, { QStringLiteral("--json"), path });
    // This is also false when the converter could not be started, so a missing program fails here
    // and not on empty output.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput();
    QStringDecoder utf8(QStringConverter::Utf8);
    // The decoder works only when its result is turned into a QString, so this has to come before
    // hasError(). QString::fromUtf8 would replace bad bytes without telling.
    const QString text = utf8.decode(out);
    QVERIFY2(!utf8.hasError(), "not valid UTF-8");
    // A pair converted one unit at a time can end as two question marks, which are valid UTF-8 and
    // pass the check above.
    QVERIFY(!out.contains("??"));
    // Notes, marker, master effect, track, item, item source and media file.
    QCOMPARE(out.count(both), 7);
    const QJsonObject doc = QJsonDocument::fromJson(out).object();
    QCOMPARE(doc.value(QStringLiteral("Tracks"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("Name"))
                 .toString(),
        QString::fromUtf8(both));
}

void tst_ModelJson::escapes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray("a\\\"b\\\\c");
    QTest::newRow("controls") << QStringLiteral("\t\x01\x1f") << QByteArray("\\t\\u0001\\u001f");
    // An escape directly before and after the violin shows that escaping neither splits the pair
    // nor loses a neighbour.
    QTest::newRow("escape next to a pair")
        << QString::fromUtf8("\"" + Violin + "\"") << QByteArray("\\\"" + Violin + "\\\"");
    QTest::newRow("pair at both ends")
        << QString::fromUtf8(Violin + "x" + Violin) << QByteArray(Violin + "x" + Violin);
}

void tst_ModelJson::escapes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, written);
    ProjectModel model = OneOfEach();
    model.Tracks(1).Name = name;
    const QByteArray json = ModelToJson(model);
    QVERIFY2(json.contains("\"Name\": \"" + written + "\""), json.constData());
}

QTEST_GUILESS_MAIN(tst_ModelJson)
#include "tst_modeljson.moc"
