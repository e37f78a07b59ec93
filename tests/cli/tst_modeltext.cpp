// mixscribe-convert --text: the lines that small projects give, read from their files, as git
// shows them in a diff.

#include "modeltext.h"
#include "projectreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mixscribe;

// Each row is a small project with whole lines that its text must hold, and lines that it must
// not.
class tst_ModelText : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
};

void tst_ModelText::lines_data()
{
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QByteArray head = "<REAPER_PROJECT 0.1 \"7.27/linux-x86_64\" 1734870000\n";
    // Adds the project's opening line and its closing bracket, so a row gives only what stands
    // between them and must close each block it opens.
    const auto row = [&](const char *name, const QByteArray &tracks, const QStringList &present,
                         const QStringList &absent = {}) {
        QTest::newRow(name) << head + tracks + ">\n" << present << absent;
    };
    row("unnamed track: named by its number", "<TRACK\nNAME Bass\n>\n<TRACK\nVOLPAN 0.5 0\n>\n",
        { "Track 2", "Track 2: Volume -6.00db (0.5)", "Track Bass: Mute off" },
        { "Track : Volume -6.00db (0.5)", "Track " });
    // ISBUS 1 1 opens a folder and 2 -1 ends it with the second track, which is therefore named by
    // its path, "Drums > 2". AUXRECV counts tracks from 0, so its 1 means track 2.
    row("unnamed track: in a folder, and as the source of a receive",
        "<TRACK\nNAME Drums\nISBUS 1 1\n>\n<TRACK\nISBUS 2 -1\n>\n"
        "<TRACK\nNAME Verb\nAUXRECV 1 0 1 0 0\n>\n",
        { "Track Drums > 2: Mute off",
            "Track Verb: Receive from Drums > 2: volume 0.00db (1), pan C (0), Post-fader" });
    row("counts: one take, one point, one use",
        "<TRACK\nNAME Gtr\n<VOLENV2\nPT 0 1\n>\n<ITEM\nPOSITION 0\nLENGTH 2\nNAME a\n"
        "<SOURCE WAVE\nFILE \"gtr.wav\"\n>\n>\n>\n",
        { "Track Gtr: Item \"a\": at 0:00.000 (bar 1.1.00), length 0:02.000, volume -inf (0), pan "
          "C (0), 1 take, "
          "source \"gtr.wav\"",
            "Track Gtr: Envelope Volume: 1 point, active", "Media: \"gtr.wav\", WAVE, 1 use" },
        { "Track Gtr: Envelope Volume: 1 points, active" });
    // TAKE begins a second take in the first item. Uses are counted per take: two there and one in
    // the second item make 3.
    row("counts: more than one",
        "<TRACK\nNAME Gtr\n<VOLENV2\nPT 0 1\nPT 1 0.5\n>\n<ITEM\nNAME a\n<SOURCE WAVE\n"
        "FILE \"gtr.wav\"\n>\nTAKE\nNAME b\n<SOURCE WAVE\nFILE \"gtr.wav\"\n>\n>\n"
        "<ITEM\nNAME c\n<SOURCE WAVE\nFILE \"gtr.wav\"\n>\n>\n>\n",
        { "Track Gtr: Envelope Volume: 2 points, active", "Media: \"gtr.wav\", WAVE, 3 uses" });
    // The file keeps a route only on the receiving track, so the send line is derived from it. In
    // AUXRECV 0 1 0.5 0.25 1 the source is Vox, the mode Pre-FX, the volume 0.5, the pan R 25%,
    // and the last 1 mutes it.
    row("sends: on the sending track too, before its receives",
        "<TRACK\nNAME Vox\n>\n<TRACK\nNAME Verb\nAUXRECV 0 1 0.5 0.25 1\n>\n"
        "<TRACK\nNAME Bus\nAUXRECV 1 0 1 0 0\n>\n",
        { "Track Vox: Send to Verb: volume -6.00db (0.5), pan R 25% (0.25), Pre-FX, muted",
            "Track Verb: Send to Bus: volume 0.00db (1), pan C (0), Post-fader",
            "Track Verb: Receive from Vox: volume -6.00db (0.5), pan R 25% (0.25), Pre-FX, muted",
            "Track Bus: Receive from Verb: volume 0.00db (1), pan C (0), Post-fader" });
    // One BYPASS line stands before both track effects and both are shown bypassed, while
    // PRESETNAME belongs to the effect before it alone. An empty user name leaves just the
    // plug-in's.
    row("effects: the name a user gave first, the plug-in after it",
        "<MASTERFXLIST\n<JS loser/MGA_JSLimiter \"-16 LUFS\"\n>\n>\n"
        "<TRACK\nNAME Vox\n<FXCHAIN\nBYPASS 1 0\n<VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 "
        "\"monoizer & house eq\" 1919247729\n>\nPRESETNAME Warm\n<JS loser/3BandEQ \"\"\n>\n>\n>\n",
        { "Track Vox: FX 1: \"monoizer & house eq\" (VST: ReaEQ (Cockos)), bypassed, preset "
          "\"Warm\"",
            "Track Vox: FX 2: JS: loser/3BandEQ, bypassed",
            "Master FX 1: \"-16 LUFS\" (JS: loser/MGA_JSLimiter)" });
}

void tst_ModelText::lines()
{
    QFETCH(QByteArray, project);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.rpp"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(project);
    f.close();
    ProjectModel model;
    const ReadResult r = ReadProject(model, path);
    // Checked first, so that a project that cannot be read fails with the reader's own message and
    // not as a missing line.
    QVERIFY2(r.ok(), qPrintable(r.message()));
    // Split into a list so that contains() compares whole lines: "Track " as a mere substring
    // would be found in every track's lines.
    const QStringList lines = QString::fromUtf8(ModelToText(model)).split(QLatin1Char('\n'));
    for (const QString &line : present)
        QVERIFY2(
            lines.contains(line), qPrintable(line + QStringLiteral("\nin:\n") + lines.join(u'\n')));
    for (const QString &line : absent)
        QVERIFY2(!lines.contains(line), qPrintable(line));
}

// No test here needs a window, so the program runs without a display. The moc file is included
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(tst_ModelText)
#include "tst_modeltext.moc"
