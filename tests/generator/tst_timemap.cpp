/*
 * Checks the text and numbers a TimeMap gives for a position in a project. Each case is a data
 * row: project text or a project file, a position in seconds, the name of a form and the expected
 * string. Both tests load a ProjectModel through ReadProject, build a TimeMap from it and let
 * Form() turn the row's name into a call, so a failure may come from the reader as well as from
 * the time map. Header text is written to a temporary project first, while the corpus rows name
 * files on disk.
 */
#include "projectreader.h"
#include "timemap.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace mixscribe;

namespace {

// Every form the time map gives, by the name the rows use.
QString Form(const TimeMap &time, const QString &form, double seconds)
{
    // The lambdas put off the work: only the form asked for is computed. They capture by
    // reference, which holds because they are called before Form() returns.
    const std::pair<const char *, std::function<QString()>> forms[] = {
        { "beats", [&] { return time.beatsText(seconds); } },
        { "clock", [&] { return time.clockText(seconds); } },
        { "tc", [&] { return time.timecodeText(seconds); } },
        { "ruler", [&] { return time.rulerText(seconds); } },
        { "length", [&] { return TimeMap::LengthText(seconds); } },
        { "quarters", [&] { return QString::number(time.quarterNotes(seconds), 'f', 6); } },
        { "start tempo", [&] { return time.startTempoText(); } },
        { "start measure", [&] { return QString::number(time.startMeasure()); } },
        { "frame rate", [&] { return time.frameRateText(); } },
        { "ruler name", [&] { return time.rulerName(); } },
    };
    for (const auto &[name, text] : forms) {
        if (form == QLatin1StringView(name))
            return text();
    }
    // A misspelt form name in a row ends the whole run here instead of failing one row. qFatal
    // does not return, so no value is needed after it.
    qFatal("no form %s", qPrintable(form));
}

// A tempo map point's metre as the file packs it: the denominator above the numerator.
QByteArray Metre(int num, int denom)
{
    // Metre(6, 8) is 8 * 65536 + 6 = 524294. The numerator has to fit in the low 16 bits, or it
    // would run into the denominator.
    return QByteArray::number((denom << 16) | num);
}

} // namespace

// Qt Test runs the private slots and pairs them by name: forms_data() fills the table for forms(),
// corpus_data() the one for corpus(). Renaming one of a pair without the other leaves the test
// without its rows.
class TestTimeMap : public QObject
{
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void corpus_data();
    void corpus();
};

void TestTimeMap::forms_data()
{
    // The names must match the QFETCH calls in forms(), and the order and types must match what
    // each row streams in.
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("expected");

    // Taking seconds as a double lets rows pass plain integers such as 0; streamed straight into
    // the table, an int would not match the column's type.
    const auto row = [](const char *name, const QByteArray &header, double seconds,
                         const char *form, const char *expected) {
        QTest::newRow(name) << header << seconds << QString::fromLatin1(form)
                            << QString::fromLatin1(expected);
    };
    const QByteArray plain = "TEMPO 120 4 4\n";
    row("beats: the start", plain, 0, "beats", "1.1.00");
    // 2.75 s at 120 BPM is 5.5 quarter notes: one bar of four, then 1.5 beats, which reads as beat
    // 2 and 50 hundredths.
    row("beats: bar 2, half a beat", plain, 2.75, "beats", "2.2.50");
    row("beats: a negative position has none", plain, -0.5, "beats", "");
    row("beats: no TEMPO line is 120 in 4/4", "SAMPLERATE 44100 0 0\n", 2.75, "beats", "2.2.50");
    row("beats: start measure -1 starts at bar 0", plain + "PROJOFFS 0 -1 0\n", 0, "beats",
        "0.1.00");
    // The start measure is an offset added to a count from 1: bar 2 with an offset of 4 is bar 6,
    // and an offset of -1 makes the first bar 0.
    row("beats: start measure 4", plain + "PROJOFFS 0 4 0\n", 2.75, "beats", "6.2.50");
    // 0.4999 s is 0.9998 beats. Rounding would give 100 hundredths, which is no valid reading
    // within beat 1.
    row("beats: hundredths are cut, not rounded", plain, 0.4999, "beats", "1.1.99");

    // A ramp runs linearly in time: 120 to 130 over 7.68 s is 16 quarter notes.
    const QByteArray ramp = plain + "<TEMPOENVEX\nPT 0 120 0\nPT 7.68 130 1\n>\n";
    row("ramp: its end on a bar line", ramp, 7.68, "beats", "5.1.00");
    // At 3.84 s the tempo has reached 125, so the average so far is 122.5 BPM: 122.5 * 3.84 / 60 =
    // 7.84 quarter notes, or one bar and 3.84 beats.
    row("ramp: halfway in time", ramp, 3.84, "beats", "2.4.84");
    // 120 / 130 s is two beats at 130 BPM, so this lands on beat 3 of bar 5.
    row("ramp: the last tempo holds after it", ramp, 7.68 + 120.0 / 130, "beats", "5.3.00");
    row("ramp: tempo at the start", ramp, 0, "start tempo", "120 BPM 4/4");
    row("ramp: quarter notes, linear in time", ramp, 7.68, "quarters", "16.000000");
    row("ramp: quarter notes halfway", ramp, 3.84, "quarters", "7.840000");
    row("quarter notes before the start", plain, -1, "quarters", "-2.000000");

    // Metre changes start a bar at their own position; the bar before may be short.
    const QByteArray sixEight = "TEMPO 120 4 4\n<TEMPOENVEX\nPT 0 120 1 " + Metre(4, 4)
        + "\nPT 9 120 1 " + Metre(6, 8) + "\n>\n";
    row("metre: in the short bar", sixEight, 8.5, "beats", "5.2.00");
    // 9 s is 18 quarter notes, two beats into bar 5. The 6/8 point cuts that bar short and opens
    // bar 6.
    row("metre: the change mid-bar starts the next bar", sixEight, 9, "beats", "6.1.00");
    // Beats follow the denominator: 0.25 s is half a quarter note, thus one whole eighth, and six
    // of them fill the bar by 10.5 s.
    row("metre: beats of the eighth", sixEight, 9.25, "beats", "6.2.00");
    row("metre: a bar of six eighths", sixEight, 10.5, "beats", "7.1.00");
    const QByteArray onBarLine
        = "TEMPO 120 4 4\n<TEMPOENVEX\nPT 0 120 1\nPT 8 120 1 " + Metre(3, 4) + "\n>\n";
    // 8 s is exactly four bars of 4/4, so the change must not add an empty bar: this is bar 5, not
    // 6.
    row("metre: a change on a bar line starts that bar", onBarLine, 8, "beats", "5.1.00");
    row("metre: bars of three after it", onBarLine, 9.5, "beats", "6.1.00");
    row("metre: a first point without one takes the TEMPO line's",
        "TEMPO 120 3 4\n<TEMPOENVEX\n"
        "PT 0 60 1\n>\n",
        3, "beats", "2.1.00");
    // The same map as sixEight with its points swapped, so the answer at 9 s has to be the same.
    row("metre: points taken in order of position",
        "TEMPO 120 4 4\n<TEMPOENVEX\nPT 9 120 1 " + Metre(6, 8) + "\nPT 0 120 1\n>\n", 9, "beats",
        "6.1.00");

    // A map that starts later plays the TEMPO line's tempo until then.
    const QByteArray late = "TEMPO 100 3 4\n<TEMPOENVEX\nPT 6 150 1\n>\n";
    // 6 s at 100 BPM is 10 quarter notes: three bars of 3/4 and one beat. The next 0.4 s at 150
    // BPM is one beat more.
    row("late map: the header's tempo before it", late, 6, "beats", "4.2.00");
    row("late map: its own tempo after it", late, 6.4, "beats", "4.3.00");
    row("late map: tempo at the start", late, 0, "start tempo", "100 BPM 3/4");

    // A bypassed map plays the TEMPO line; an active one its own, whatever the TEMPO line says.
    const QByteArray bypassed = "TEMPO 140 4 4\n<TEMPOENVEX\nACT 0 -1\nPT 0 120 1\n>\n";
    row("bypassed map: the TEMPO line's tempo", bypassed, 0, "start tempo", "140 BPM 4/4");
    // 2 s at 140 BPM is 4.666 beats, cut to 66 hundredths. At the map's 120 BPM it would be
    // exactly 4, reading 2.1.00.
    row("bypassed map: bars at the TEMPO line's tempo", bypassed, 2, "beats", "2.1.66");
    const QByteArray stale
        = "TEMPO 120 4 4\n<TEMPOENVEX\nACT 1 -1\nPT 0 79 1 " + Metre(4, 4) + "\n>\n";
    row("stale TEMPO line: the map's tempo", stale, 0, "start tempo", "79 BPM 4/4");
    // The position has no exact binary value. As hundredths are cut, a result a hair below the bar
    // line would read 1.4.99, so this row also guards against floating-point error.
    row("stale TEMPO line: bars at the map's tempo", stale, 4 * 60.0 / 79, "beats", "2.1.00");

    // The clock: the start time added, to the nearest millisecond.
    row("clock: the start", plain, 0, "clock", "0:00.000");
    row("clock: seconds and milliseconds", plain, 32.5, "clock", "0:32.500");
    row("clock: half a millisecond goes up", plain, 1.0005, "clock", "0:01.001");
    row("clock: from an hour", plain, 3723.25, "clock", "1:02:03.250");
    row("clock: negative", plain, -1.5, "clock", "-0:01.500");
    // The sign is decided after rounding, so there is no "-0:00.000".
    row("clock: below half a millisecond before 0 is 0", plain, -0.0004, "clock", "0:00.000");
    const QByteArray hour = "PROJOFFS 3600 0 0\n";
    row("clock: start time 01:00:00", hour, 32.5, "clock", "1:00:32.500");
    row("clock: start time, the start", hour, 0, "clock", "1:00:00.000");
    const QByteArray early = "PROJOFFS -2 0 0\n";
    row("clock: negative start time", early, 0.5, "clock", "-0:01.500");
    // 75.0625 s is exact in binary, so this is a true half millisecond and goes up to 063.
    // LengthText is static and cannot see the project's start time.
    row("length: no start time", hour, 75.0625, "length", "1:15.063");

    // Timecode at the project's rate, from its start time.
    row("timecode: 30 frames", plain, 32.5, "tc", "00:00:32:15");
    row("timecode: from 01:00:00:00", hour + "TIMEMODE 5 5 -1 30 0\n", 32.5, "tc", "01:00:32:15");
    row("timecode: hours are not wrapped", "PROJOFFS 90000 0 0\n", 0, "tc", "25:00:00:00");
    // -2 + 0.5 is -1.5 s: the sign goes in front and the frames count the magnitude, 1 s and 15
    // frames.
    row("timecode: negative", early, 0.5, "tc", "-00:00:01:15");
    row("timecode: 25 frames", "TIMEMODE 5 5 -1 25 0\n", 1.2, "tc", "00:00:01:05");
    row("timecode: 75 frames", "TIMEMODE 5 5 -1 75 0\n", 1.2, "tc", "00:00:01:15");
    // Drop-frame: 1800 frames at 29.97 are a minute, whose first two labels are skipped...
    const QByteArray df30 = "TIMEMODE 5 5 -1 30 1\n";
    // One frame at 29.97 lasts 1001/30000 s; positions are given as whole frames times this, so
    // each one sits right on a frame boundary.
    const double frame30 = 1001.0 / 30000;
    row("drop-frame 30: before the minute", df30, 1799 * frame30, "tc", "00:00:59;29");
    row("drop-frame 30: the minute skips 0 and 1", df30, 1800 * frame30, "tc", "00:01:00;02");
    // ... except at every tenth minute.
    row("drop-frame 30: the tenth minute", df30, 17982 * frame30, "tc", "00:10:00;00");
    row("drop-frame 30: before the tenth minute", df30, 17981 * frame30, "tc", "00:09:59;29");
    row("drop-frame 30: the minute after", df30, (17982 + 1800) * frame30, "tc", "00:11:00;02");
    const QByteArray df60 = "TIMEMODE 5 5 -1 60 1\n";
    const double frame60 = 1001.0 / 60000;
    // At 59.94 four labels are skipped instead of two, giving 3600 + 9 * 3596 = 35964 frames in
    // ten minutes.
    row("drop-frame 60: the minute skips 0 to 3", df60, 3600 * frame60, "tc", "00:01:00;04");
    row("drop-frame 60: before the minute", df60, 3599 * frame60, "tc", "00:00:59;59");
    row("drop-frame 60: the tenth minute", df60, 35964 * frame60, "tc", "00:10:00;00");
    // These 1800 frames last 60.06 s, yet the label reads one minute: without drop-frame, labels
    // count frames and drift from the clock.
    row("29.97 without drop: a minute of frames", "TIMEMODE 5 5 -1 30 2\n", 1800 * frame30, "tc",
        "00:01:00:00");
    row("23.976: a minute of frames", "TIMEMODE 5 5 -1 24 2\n", 1440 * 1001.0 / 24000, "tc",
        "00:01:00:00");
    row("23.976: one frame short", "TIMEMODE 5 5 -1 24 1\n", 1439 * 1001.0 / 24000, "tc",
        "00:00:59:23");

    row("frame rate: 30", plain, 0, "frame rate", "30");
    row("frame rate: 25", "TIMEMODE 5 5 -1 25 0\n", 0, "frame rate", "25");
    row("frame rate: 75", "TIMEMODE 5 5 -1 75 0\n", 0, "frame rate", "75");
    row("frame rate: 29.97 DF", df30, 0, "frame rate", "29.97 DF");
    row("frame rate: 59.94 DF", df60, 0, "frame rate", "59.94 DF");
    row("frame rate: 29.97", "TIMEMODE 5 5 -1 30 2\n", 0, "frame rate", "29.97");
    row("frame rate: 23.976", "TIMEMODE 5 5 -1 24 2\n", 0, "frame rate", "23.976");
    row("frame rate: 23.976 is never drop-frame", "TIMEMODE 5 5 -1 24 1\n", 0, "frame rate",
        "23.976");

    // The ruler by the project's time mode.
    const auto mode = [](int m) { return "TIMEMODE " + QByteArray::number(m) + " 5 -1 25 0\n"; };
    // The 10 s start time shows which rulers use it: the clock, seconds, timecode and frames add
    // it, while bars and samples leave it out.
    const QByteArray start = "PROJOFFS 10 0 0\nSAMPLERATE 48000 0 0\n";
    row("ruler 0: clock", start + mode(0), 2.75, "ruler", "0:12.750");
    row("ruler 1: bars and beats", start + mode(1), 2.75, "ruler", "2.2.50");
    row("ruler 2: bars and beats", start + mode(2), 2.75, "ruler", "2.2.50");
    row("ruler 6: bars and beats", start + mode(6), 2.75, "ruler", "2.2.50");
    row("ruler 7: bars and beats", start + mode(7), 2.75, "ruler", "2.2.50");
    row("ruler 3: seconds", start + mode(3), 22.5, "ruler", "32.500");
    row("ruler 3: negative seconds", early + mode(3), 0.5, "ruler", "-1.500");
    row("ruler 4: samples, no start time", start + mode(4), 0.5, "ruler", "24000");
    row("ruler 4: samples at 44100 without a rate", mode(4), 0.5, "ruler", "22050");
    // 12.75 s at 25 frames is 318.75, cut to frame 318: 12 s and 18 frames here, the bare count in
    // mode 8.
    row("ruler 5: timecode", start + mode(5), 2.75, "ruler", "00:00:12:18");
    row("ruler 8: frames", start + mode(8), 2.75, "ruler", "318");
    // -1.5 s is -37.5 frames, cut towards zero to -37 rather than down to -38.
    row("ruler 8: negative frames", early + mode(8), 0.5, "ruler", "-37");
    row("ruler: no TIMEMODE is the clock", start, 2.75, "ruler", "0:12.750");
    row("ruler: an unknown mode is the clock", start + mode(9), 2.75, "ruler", "0:12.750");
    const std::pair<int, const char *> names[]
        = { { 0, "Minutes:Seconds" }, { 1, "Measures.Beats" }, { 2, "Measures.Beats" },
              { 3, "Seconds" }, { 4, "Samples" }, { 5, "Timecode" }, { 6, "Measures.Beats" },
              { 7, "Measures.Beats" }, { 8, "Frames" }, { -1, "Minutes:Seconds" } };
    for (const auto &[m, name] : names) {
        // newRow copies the name, so the temporary string behind qPrintable only has to last for
        // this statement. The 0.0 is written as a double to match the column.
        QTest::newRow(qPrintable(QStringLiteral("ruler name: mode %1").arg(m)))
            << mode(m) << 0.0 << QStringLiteral("ruler name") << QString::fromLatin1(name);
    }
    row("start measure: the bar at 0", "PROJOFFS 0 -1 0\n", 0, "start measure", "0");
}

void TestTimeMap::forms()
{
    QFETCH(QByteArray, header);
    QFETCH(double, seconds);
    QFETCH(QString, form);
    QFETCH(QString, expected);
    // Declared before the file, so it is destroyed after it and removes the directory with the
    // project inside, even when a check returns early.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.rpp"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The header goes inside the project block, ahead of an empty track, so each header has to end
    // in a newline and close the blocks it opens.
    f.write("<REAPER_PROJECT 0.1 \"6.80/x64\"\n" + header + "<TRACK\n>\n>\n");
    // Closing flushes the buffered text; ReadProject opens the path by itself and could otherwise
    // find the file incomplete.
    f.close();
    ProjectModel model;
    const ReadResult r = ReadProject(model, path);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QCOMPARE(Form(TimeMap(model), form, seconds), expected);
}

void TestTimeMap::corpus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("expected");
    // TESTDATA_DIR has to be a string literal, since it is joined to the relative path at compile
    // time.
    const QString data = QStringLiteral(TESTDATA_DIR "/../../reader/data/");
    // Its tempo map is bypassed: the TEMPO line plays. Its ruler is the clock, at 50 frames.
    QTest::newRow("ultraschall: bypassed map, start tempo")
        << data + QStringLiteral("ultraschall-ducking-535.rpp") << 0.0
        << QStringLiteral("start tempo") << QStringLiteral("120 BPM 4/4");
    QTest::newRow("ultraschall: the ruler is the clock")
        << data + QStringLiteral("ultraschall-ducking-535.rpp") << 61.25 << QStringLiteral("ruler")
        << QStringLiteral("1:01.250");
    // 61.25 s at 50 frames is 61 s and 12.5 frames, cut to 12.
    QTest::newRow("ultraschall: 50 frames")
        << data + QStringLiteral("ultraschall-ducking-535.rpp") << 61.25 << QStringLiteral("tc")
        << QStringLiteral("00:01:01:12");
    QTest::newRow("ultraschall: its bars start at 0")
        << data + QStringLiteral("ultraschall-ducking-535.rpp") << 0.0 << QStringLiteral("beats")
        << QStringLiteral("0.1.00");
}

// Real files where they have the case.
void TestTimeMap::corpus()
{
    QFETCH(QString, file);
    QFETCH(double, seconds);
    QFETCH(QString, form);
    QFETCH(QString, expected);
    ProjectModel model;
    const ReadResult r = ReadProject(model, file);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QCOMPARE(Form(TimeMap(model), form, seconds), expected);
}

// Supplies main() with a core application only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestTimeMap)
#include "tst_timemap.moc"
