// The checks before a session is opened: each finding on a small project and its absence on a
// clean one, this machine's plug-in lists, and the page's tokens for them.

#include "documentgenerator.h"
#include "findings.h"
#include "pluginlists.h"
#include "projectreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace mixscribe;

namespace {

// Given to ExpandTemplate as the current time, so the expected pages cannot depend on the clock of
// the machine that runs the test.
const QDateTime FixedNow(QDate(2026, 12, 24), QTime(14, 2), QTimeZone::utc());

// A project of one track "A" with one item (its file `file` beside the project), playing to
// the master: nothing to find. Each row adds lines to the track (`track`) or the header.
QByteArray Project(
    const QByteArray &header, const QByteArray &track, const QByteArray &file = "a.wav")
{
    // The three arguments go in as raw text, so header and track lines bring their own indent and
    // line end. Both land after the default lines, and a repeated key replaces the earlier value:
    // a second MUTESOLO, NAME or MASTER_VOLUME overrides the one written here.
    return "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1700000000\n"
           "  SAMPLERATE 44100 0 0\n  TEMPO 120 4 4\n  MASTER_VOLUME 1 0 -1 -1 1\n"
        + header + "  <TRACK\n    NAME A\n    VOLPAN 1 0 -1 -1 1\n    MUTESOLO 0 0 0\n" + track
        + "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" + file
        + "\"\n      >\n    >\n  >\n>\n";
}

// Missing parent folders are made first, so names such as "Audio/a.wav" work, and an existing file
// is replaced. QVERIFY2 returns from this helper only: a failed open is recorded as a failure, but
// the calling test runs on to its next statement. The file is closed when f goes out of scope, so
// callers can read it at once.
void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

// A wave file of 44.1 kHz, 16 bits, mono, with a few samples.
QByteArray Wave(quint32 rate = 44100)
{
    QByteArray data;
    // RIFF numbers are little-endian, lowest byte first: 44100 is 0xAC44 and becomes 44 AC 00 00.
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            data += char((v >> (8 * i)) & 0xFF);
    };
    const auto u16 = [&](quint16 v) {
        data += char(v & 0xFF);
        data += char(v >> 8);
    };
    data += "RIFF";
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the fmt chunk, 8
    // of the data chunk's head and 8 of samples make 44. It must change along with the sample
    // bytes below.
    u32(36 + 8);
    data += "WAVEfmt ";
    u32(16);
    // Format 1 is plain PCM, and the second 1 is the channel count. The fields after it follow
    // from that: one channel of 2 bytes gives rate * 2 bytes a second (88200 at 44100 Hz), blocks
    // of 2 bytes and 16 bits a sample.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    data += "data";
    // Eight bytes of silence are four samples of 16 bits, enough for the file not to count as
    // empty.
    u32(8);
    data += QByteArray(8, '\0');
    return data;
}

// Order and repeats are kept, so comparing with the result also checks the order of the findings
// and notices one that is reported twice.
QStringList Ids(const std::vector<Finding> &findings)
{
    QStringList ids;
    for (const Finding &f : findings)
        ids << f.Id;
    return ids;
}

} // namespace

// Qt Test runs initTestCase first, then the other slots in the order declared here, calling
// eachFinding and plugins once for each row of their _data slot. The resource folder set by
// SetReaperResources outlives a single test, so a test that changes it has to put it back.
class tst_Findings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachFinding_data();
    void eachFinding();
    void findingFields();
    void plugins_data();
    void plugins();
    void listsReadOncePerFolder();
    void ignoredAndCounted();
    void pageTokens();

private:
    QTemporaryDir m_dir;
    // An empty folder below m_dir, made by initTestCase. Reading plug-in lists from it finds none,
    // whatever is installed on the machine running the tests.
    QString m_noLists;
};

void tst_Findings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_noLists = m_dir.filePath(QStringLiteral("no-lists"));
    QVERIFY(QDir().mkpath(m_noLists));
    // Without this the tests that go through RunPlugins would depend on the machine's own REAPER
    // folder. listsReadOncePerFolder also counts on m_noLists being the current folder when it
    // starts.
    SetReaperResources(m_noLists);
}

void tst_Findings::eachFinding_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("track");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("fileData"); // written beside the project when not null
    QTest::addColumn<int>("tweak"); // 2: three headers unchecked
    QTest::addColumn<QStringList>("ids");

    const QByteArray wave = Wave();
    const auto row
        = [&](const char *name, const QByteArray &header, const QByteArray &track,
              const QByteArray &file, const QByteArray &data, int tweak, const QStringList &ids) {
              QTest::newRow(name) << header << track << file << data << tweak << ids;
          };
    row("nominal: a clean project", "", "", "a.wav", wave, 0, {});
    row("nominal: a folder below the project's travels", "", "", "Audio/a.wav", wave, 0, {});
    row("missing-media", "", "", "gone.wav", QByteArray(), 0, { "missing-media" });
    // QByteArray("") is empty but not null, so eachFinding writes a file of zero bytes.
    // QByteArray() in the row above is null and writes none, which makes the file missing instead
    // of faulty.
    row("media-problem: an empty file", "", "", "a.wav", QByteArray(""), 0, { "media-problem" });
    // The file is sound; only its 48000 Hz differs from the 44100 of the project's SAMPLERATE
    // line.
    row("media-problem: another rate", "", "", "a.wav", Wave(48000), 0, { "media-problem" });
    // The data is null in the rows for outside paths, so the test never writes beyond its
    // temporary folder. That is why each of them expects missing-media as well.
    row("media-outside: climbs out", "", "", "../a.wav", QByteArray(), 0,
        { "missing-media", "media-outside" });
    row("media-outside: absolute", "", "", "/nowhere/a.wav", QByteArray(), 0,
        { "missing-media", "media-outside" });
    row("media-outside: a Windows drive", "", "", "D:\\\\Takes\\\\a.wav", QByteArray(), 0,
        { "missing-media", "media-outside" });
    // m_noLists holds no plug-in list, so any row with an effect in its chain also expects
    // plugins-unchecked, ahead of the finding it is about.
    row("plugins-unchecked: no lists here", "",
        "    <FXCHAIN\n      BYPASS 0 0 0\n      <JS utility/volume \"\"\n      >\n    >\n",
        "a.wav", wave, 0, { "plugins-unchecked" });
    row("fx-offline", "",
        "    <FXCHAIN\n      BYPASS 0 1 0\n      <LV2 \"LV2: Eq\" urn:eq\n      >\n    >\n",
        "a.wav", wave, 0, { "plugins-unchecked", "fx-offline" });
    row("fx-chain-bypassed", "",
        "    FX 0\n    <FXCHAIN\n      BYPASS 0 0 0\n      <LV2 \"LV2: Eq\" urn:eq\n      >\n    "
        ">\n",
        "a.wav", wave, 0, { "plugins-unchecked", "fx-chain-bypassed" });
    row("fx-chain-bypassed: no effects, nothing bypassed", "", "    FX 0\n", "a.wav", wave, 0, {});
    row("track-armed", "", "    REC 1 0 1 0 0 0 0\n", "a.wav", wave, 0, { "track-armed" });
    row("track-silent", "", "    MAINSEND 0 0\n", "a.wav", wave, 0, { "track-silent" });
    row("track-silent: a hardware output is heard", "",
        "    MAINSEND 0 0\n    HWOUT 0 0 1 0 0 0 0 -1:U -1\n", "a.wav", wave, 0, {});
    row("solo", "", "    MUTESOLO 0 1 0\n", "a.wav", wave, 0, { "solo" });
    row("master-muted: MASTERMUTESOLO", "  MASTERMUTESOLO 1\n", "", "a.wav", wave, 0,
        { "master-muted" });
    // This line comes after the MASTER_VOLUME 1 that Project writes, and the later value counts.
    row("master-muted: at -inf", "  MASTER_VOLUME 0 0 -1 -1 1\n", "", "a.wav", wave, 0,
        { "master-muted" });
    row("master-muted: the master soloed is not muted", "  MASTERMUTESOLO 2\n", "", "a.wav", wave,
        0, {});
    row("automation-write: write", "", "    AUTOMODE 3\n", "a.wav", wave, 0,
        { "automation-write" });
    row("automation-write: latch preview", "", "    AUTOMODE 5\n", "a.wav", wave, 0,
        { "automation-write" });
    row("automation-write: touch plays back", "", "    AUTOMODE 2\n", "a.wav", wave, 0, {});
    row("tempo-map-bypassed", "  <TEMPOENVEX\n    ACT 0 -1\n    PT 0 140 1\n  >\n", "", "a.wav",
        wave, 0, { "tempo-map-bypassed" });
    // A bypassed map without a point changes nothing REAPER plays.
    row("tempo-map-bypassed: no tempo changes", "  <TEMPOENVEX\n    ACT 0 -1\n  >\n", "", "a.wav",
        wave, 0, {});
    row("media-unchecked", "", "", "a.wav", wave, 2, { "media-unchecked" });
    // The track's lines stand in the order solo, record, automation, yet track-armed is expected
    // before solo: the list does not follow the order of lines in the file.
    row("order: by check, then by the model", "  MASTERMUTESOLO 1\n",
        "    MUTESOLO 0 1 0\n    REC 1 0 1 0 0 0 0\n    AUTOMODE 4\n", "gone.wav", QByteArray(), 0,
        { "missing-media", "track-armed", "solo", "master-muted", "automation-write" });
}

// Each row gets its own temporary folder, so a media file written for one row cannot hide a
// missing one in the next. The full list of IDs is compared, so an unexpected extra finding fails
// the row too.
void tst_Findings::eachFinding()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, track);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, fileData);
    QFETCH(int, tweak);
    QFETCH(QStringList, ids);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("song.rpp"));
    WriteFile(project, Project(header, track, file));
    if (!fileData.isNull())
        WriteFile(dir.filePath(QString::fromUtf8(file)), fileData);
    ProjectModel model;
    const ReadResult read = ReadProject(model, project);
    QVERIFY2(read.ok(), qPrintable(read.message()));
    // The count is set in the model after reading. The row's media file is fine, so the finding
    // can only come from this number.
    if (tweak == 2)
        model.MediaUnchecked = 3;
    const InstalledPlugins lists = InstalledPlugins::Read(m_noLists);
    const std::vector<Finding> findings = CheckProject(model, lists);
    QCOMPARE(Ids(findings), ids);
    // The counts made without the texts are those of the list.
    const FindingCounts listed = CountFindings(findings);
    const FindingCounts counted = CountProjectFindings(model, lists);
    QCOMPARE(counted.errors, listed.errors);
    QCOMPARE(counted.warnings, listed.warnings);
    QCOMPARE(counted.notes, listed.notes);
}

// What each finding says and whom it concerns, and a severity of each kind.
void tst_Findings::findingFields()
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("song.rpp"));
    WriteFile(project, Project("", "    MUTESOLO 0 1 0\n", "gone.wav"));
    ProjectModel model;
    QVERIFY(ReadProject(model, project).ok());
    // Both changes are needed for tempo-map-bypassed: an inactive map without a tempo change gives
    // no finding, as a row of eachFinding shows.
    model.ProjectInfo.TempoMapActive = false;
    model.TempoChanges.push_back({ 0, 140, QStringLiteral("Jump"), 4, 4 });
    const std::vector<Finding> findings = CheckProject(model, InstalledPlugins());
    QCOMPARE(findings.size(), size_t(3));
    QCOMPARE(findings[0].Level, Severity::Error);
    // Track numbers start at 1, and 0 marks a finding not tied to one track. Missing media has 0
    // here although the only item stands on track 1.
    QCOMPARE(findings[0].Track, 0);
    QCOMPARE(findings[0].Subject, QStringLiteral("gone.wav"));
    QCOMPARE(findings[0].Text,
        QStringLiteral("media file gone.wav is missing: the take that uses it is silent"));
    QCOMPARE(findings[1].Level, Severity::Warning);
    QCOMPARE(findings[1].Track, 1);
    QCOMPARE(findings[1].Subject, QStringLiteral("A"));
    QCOMPARE(
        findings[1].Text, QStringLiteral("track 1 \"A\" is soloed: the other tracks are silent"));
    QCOMPARE(findings[2].Level, Severity::Note);
    QCOMPARE(SeverityText(findings[2].Level), QStringLiteral("note"));

    // Names that hold what a text's numbered places look like stay as they are.
    WriteFile(project,
        Project("",
            "    NAME \"Gtr %1 %2\"\n    FX 0\n    <FXCHAIN\n      BYPASS 0 0 0\n"
            "      <LV2 \"LV2: %1\" urn:eq\n      >\n    >\n"));
    // The model is used again on purpose of the check below: the solo of the first project and the
    // tempo change added by hand must be gone, or named would hold more than three findings.
    QVERIFY(ReadProject(model, project).ok());
    const std::vector<Finding> named = CheckProject(model, InstalledPlugins());
    QCOMPARE(
        Ids(named), QStringList({ "missing-media", "plugins-unchecked", "fx-chain-bypassed" }));
    QCOMPARE(named[2].Text,
        QStringLiteral("the effect chain of track 1 \"Gtr %1 %2\" is bypassed: its effect does not "
                       "play"));

    // Without a MASTER_VOLUME line the master plays at unity: nothing to find.
    WriteFile(project, "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1\n  TEMPO 120 4 4\n>\n");
    QVERIFY(ReadProject(model, project).ok());
    // The model holds 0 both here and for an explicit MASTER_VOLUME 0, yet only the explicit one
    // is reported as master-muted. A check on the volume alone would flag this project.
    QCOMPARE(model.ProjectInfo.MasterVolume, 0.f);
    QCOMPARE(Ids(CheckProject(model, InstalledPlugins())), QStringList());
}

// Each row pairs one effect with the list files found under the resource folder. The rows that
// expect no findings vary one thing at a time, so that only the named way of matching can succeed.
void tst_Findings::plugins_data()
{
    QTest::addColumn<QByteArray>("fx"); // the effect's lines in the track's chain
    QTest::addColumn<QStringList>("files"); // "path<TAB>content" under the resource folder
    QTest::addColumn<QStringList>("ids"); // the plug-in findings

    const QByteArray reaEq = "<VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"\" "
                             "1919247729<56535472656571726561657100000000> \"\"\n>\n";
    const QString vstIni = QStringLiteral("reaper-vstplugins64.ini\t");
    const QStringList missing { QStringLiteral("plugin-missing") };
    const QStringList unchecked { QStringLiteral("plugins-unchecked") };
    const auto row = [](const char *name, const QByteArray &fx, const QStringList &files,
                         const QStringList &ids) { QTest::newRow(name) << fx << files << ids; };

    row("vst: by its key", reaEq,
        { vstIni + QStringLiteral("[vstcache]\nreaeq.dll=00A1,1919247729,ReaEQ (Cockos)\n") }, {});
    // The IDs differ (77{ABCD} against 5{EF}), so only the file name can match: blanks and dashes
    // count as underscores, and letter case is ignored.
    row("vst: key with blanks and dashes, letter case ignored",
        "<VST \"VST3: Pro-Q 3 (FabFilter)\" \"FabFilter Pro-Q 3.vst3\" 0 \"\" 77{ABCD} \"\"\n>\n",
        { vstIni + QStringLiteral("[vstcache]\nfabfilter_pro_Q_3.VST3=00,5{EF},Pro-Q 3\n") }, {});
    // Here the file names differ and the ID 1919247729 is what both sides share.
    row("vst: by ID across systems (reaeq.dll here reaeq.vst.so)", reaEq,
        { QStringLiteral("reaper-vstplugins_arm64.ini\t[vstcache]\n"
                         "reaeq.vst.so=00A1,1919247729,ReaEQ (Cockos)\n") },
        {});
    row("vst: a VST3's ID before its GUID",
        "<VST \"VST3: Span\" SPAN.vst3 0 \"\" 555746558{584EDC40} \"\"\n>\n",
        { vstIni + QStringLiteral("[vstcache]\nspan_x.vst3=00,555746558{584EDC40},SPAN\n") }, {});
    row("vst: missing", reaEq,
        { vstIni + QStringLiteral("[vstcache]\nreacomp.dll=00,1919247213,ReaComp (Cockos)\n") },
        missing);
    // The key matches, but the entry has no ID or name after its first value. Such a plug-in
    // counts as missing.
    row("vst: found but not loaded", reaEq,
        { vstIni + QStringLiteral("[vstcache]\nreaeq.dll=00A1\n") }, missing);
    // Both sides carry ID 0 under different file names. If 0 were compared like other IDs, odd.dll
    // would pass as other.dll.
    row("vst: ID 0 is no ID", "<VST \"VST: Odd\" odd.dll 0 \"\" 0 \"\"\n>\n",
        { vstIni + QStringLiteral("[vstcache]\nother.dll=00,0,Other\n") }, missing);
    row("vst: no list at all", reaEq, {}, unchecked);
    // A list that exists but names nothing is evidence that the plug-in is not there; with no
    // list, as in the row above, nothing can be said and the effect stays unchecked.
    row("vst: a list of no plug-ins", reaEq, { vstIni + QStringLiteral("[vstcache]\n") }, missing);
    // Two findings with the same ID: one for the list that cannot be used, one for the effect that
    // is left unchecked because of it. In the next row a good list settles the effect, and only
    // the first remains.
    row("vst: a broken list is a note", reaEq,
        { vstIni + QStringLiteral("\x01\x02garbage without sections\n") },
        { "plugins-unchecked", "plugins-unchecked" });
    row("vst: a broken list beside a good one", reaEq,
        { vstIni + QStringLiteral("no section\n"),
            QStringLiteral("reaper-vstplugins.ini\t[vstcache]\nreaeq.dll=00,1,ReaEQ\n") },
        { "plugins-unchecked" });
    // The slash at the end makes plugins() create a folder of that name, which cannot be opened as
    // a file.
    row("vst: an unreadable list is a note", reaEq,
        { QStringLiteral("reaper-vstplugins64.ini/\t") },
        { "plugins-unchecked", "plugins-unchecked" });
    row("clap: by its ID", "<CLAP \"CLAPi: Surge XT\" org.surge-synth-team.surge-xt \"\"\n>\n",
        { QStringLiteral("reaper-clap-linux-x86_64.ini\t[Surge XT.clap]\n_=00D9\n"
                         "org.surge-synth-team.surge-xt=1|Surge XT (Surge Synth Team)\n") },
        {});
    row("clap: missing", "<CLAP \"CLAP: Other\" com.example.other \"\"\n>\n",
        { QStringLiteral("reaper-clap-linux-x86_64.ini\t[Surge XT.clap]\n"
                         "org.surge-synth-team.surge-xt=1|Surge XT\n") },
        missing);
    row("au: by its name", "<AU \"AUi: Zebralette (u-he)\" \"u-he: Zebralette\" \"\" 1 2 3\n>\n",
        { QStringLiteral("reaper-auplugins64.ini\t[auplugins]\nu-he: Zebralette=<inst>\n") }, {});
    row("au: missing", "<AU \"AU: AUDelay (Apple)\" \"Apple: AUDelay\" \"\" 1 2 3\n>\n",
        { QStringLiteral("reaper-auplugins64.ini\t[auplugins]\nu-he: Zebralette=<inst>\n") },
        missing);
    row("js: by its path, letter case ignored", "<JS utility/volume \"\"\n>\n",
        { QStringLiteral("Effects/Utility/Volume\tdesc:Volume\n") }, {});
    row("js: by its path with .jsfx", "<JS loser/3BandEQ \"\"\n>\n",
        { QStringLiteral("Effects/loser/3BandEQ.jsfx\tdesc:EQ\n") }, {});
    row("js: by the jsfx list", "<JS \"Liteon/pinknoisegen\" \"\"\n>\n",
        { QStringLiteral("reaper-jsfx.ini\tNAME \"Liteon/pinknoisegen\" \"JS: Pink noise\"\n"
                         "REV 12\n") },
        {});
    row("js: missing", "<JS guitar/amp-model \"\"\n>\n",
        { QStringLiteral("Effects/utility/volume\tdesc:Volume\n") }, missing);
    // The VST list present here says nothing about an LV2 effect, so the result is unchecked and
    // not missing.
    row("lv2: never checked", "<LV2 \"LV2: Eq\" urn:eq\n>\n",
        { vstIni + QStringLiteral("[vstcache]\n") }, unchecked);
}

void tst_Findings::plugins()
{
    QFETCH(QByteArray, fx);
    QFETCH(QStringList, files);
    QFETCH(QStringList, ids);

    QTemporaryDir dir;
    const QString resources = dir.filePath(QStringLiteral("REAPER"));
    QVERIFY(QDir().mkpath(resources));
    for (const QString &file : files) {
        // Only the first tab separates path from content; the second section call takes everything
        // after it, further tabs included.
        const QString name = file.section(u'\t', 0, 0);
        if (name.endsWith(u'/'))
            QVERIFY(QDir().mkpath(resources + u'/' + name)); // a folder: no file to read
        else
            WriteFile(resources + u'/' + name, file.section(u'\t', 1).toUtf8());
    }
    const QString project = dir.filePath(QStringLiteral("song.rpp"));
    WriteFile(project, Project("", "    <FXCHAIN\n      BYPASS 0 0 0\n      " + fx + "    >\n"));
    // With the media file in place and the chain neither bypassed nor offline, the plug-in
    // findings are the only ones left to compare.
    WriteFile(dir.filePath(QStringLiteral("a.wav")), Wave());
    ProjectModel model;
    QVERIFY(ReadProject(model, project).ok());
    QCOMPARE(Ids(CheckProject(model, InstalledPlugins::Read(resources))), ids);
}

// Every page and check of a run shares one reading of the lists; another folder reads again.
void tst_Findings::listsReadOncePerFolder()
{
    // Holding the shared pointers keeps the old readings alive. Otherwise a new reading could be
    // placed at the freed address and the comparisons of addresses below would prove nothing.
    const std::shared_ptr<const InstalledPlugins> first = RunPlugins();
    QCOMPARE(RunPlugins().get(), first.get());
    // Setting the same folder again must not throw the reading away; only a different folder does.
    SetReaperResources(m_noLists);
    QCOMPARE(RunPlugins().get(), first.get());
    SetReaperResources(m_dir.path());
    QVERIFY(RunPlugins().get() != first.get());
    QCOMPARE(RunPlugins()->folder(), QDir::toNativeSeparators(m_dir.path()));
    // Read again when asked to: a plug-in may have been installed meanwhile.
    const std::shared_ptr<const InstalledPlugins> second = RunPlugins();
    ForgetRunPlugins();
    QVERIFY(RunPlugins().get() != second.get());
    // Puts back the folder that initTestCase chose, for the tests that run after this one.
    SetReaperResources(m_noLists);
}

void tst_Findings::ignoredAndCounted()
{
    // The ID "solo" appears for two tracks, so ignoring it once has to remove both entries while
    // the other two keep their order.
    const std::vector<Finding> findings { { "solo", Severity::Warning, 1, "A", "x" },
        { "master-muted", Severity::Error, 0, "Master", "y" },
        { "media-unchecked", Severity::Note, 0, "", "z" },
        { "solo", Severity::Warning, 2, "B", "w" } };
    const FindingCounts all = CountFindings(findings);
    QCOMPARE(all.errors, 1);
    QCOMPARE(all.warnings, 2);
    QCOMPARE(all.notes, 1);
    QCOMPARE(Ids(WithoutIgnored(findings, { QStringLiteral("solo") })),
        QStringList({ "master-muted", "media-unchecked" }));
    // A new kind of finding changes this number. The first and last ID pin the ends of the list.
    QCOMPARE(FindingIds().size(), 14);
    QCOMPARE(FindingIds().front(), QStringLiteral("missing-media"));
    QCOMPARE(FindingIds().back(), QStringLiteral("media-unchecked"));
}

// The page's section of findings, its counts, the text for none, and the automation mode.
void tst_Findings::pageTokens()
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("song.rpp"));
    // The CHECK block is repeated for each finding, with ":" between fields and ";" after each
    // entry, so an empty track or subject shows as two colons in a row. The NONE block appears
    // only when there are no findings.
    const QString templ
        = QStringLiteral("<!-- CHECK-START -->##CHECK-NUM##:##CHECK-SEVERITY##:"
                         "##CHECK-ID##:##CHECK-TRACK##:##CHECK-SUBJECT##:"
                         "##CHECK-TEXT##;<!-- CHECK-END -->"
                         "<!-- CHECK-NONE-START -->None.<!-- CHECK-NONE-END -->"
                         "|##CHECK-COUNT##/##CHECK-ERROR-COUNT##/"
                         "##CHECK-WARNING-COUNT##|"
                         "<!-- TRACK-START -->##TRACK-AUTOMATION##<!-- TRACK-END -->");
    WriteFile(project, Project("  MASTERMUTESOLO 1\n", "    MUTESOLO 0 1 0\n    AUTOMODE 4\n"));
    WriteFile(dir.filePath(QStringLiteral("a.wav")), Wave());
    ProjectModel model;
    QVERIFY(ReadProject(model, project).ok());
    model.ProjectInfo.TempoMapActive = false;
    model.TempoChanges.push_back({ 0, 140, QStringLiteral("Jump"), 4, 4 });
    // In the page the track stands by its name, not its number, and quotes in the text are escaped
    // for HTML. The counts 4/1/2 are all findings, errors and warnings; the one left over is the
    // note.
    QCOMPARE(ExpandTemplate(model, templ, QStringLiteral("p.htm"), QStringLiteral("t.htm"),
                 DisplayPreferences(), FixedNow),
        QStringLiteral(
            "1:warning:solo:A:A:track 1 &quot;A&quot; is soloed: the other tracks are silent;"
            "2:error:master-muted::Master:the master is muted: nothing is heard;"
            "3:warning:automation-write:A:A:track 1 &quot;A&quot; is in Latch automation mode: "
            "playing it rewrites its envelopes;"
            "4:note:tempo-map-bypassed:::the tempo map is bypassed: the project plays at its base "
            "tempo;|4/1/2|Latch"));
    // The counts alone, without the list, make no texts and give the same.
    QCOMPARE(ExpandTemplate(model,
                 QStringLiteral("##CHECK-COUNT##/##CHECK-ERROR-COUNT##/##CHECK-WARNING-COUNT##"),
                 QStringLiteral("p.htm"), QStringLiteral("t.htm"), DisplayPreferences(), FixedNow),
        QStringLiteral("4/1/2"));

    WriteFile(project, Project("", ""));
    // The same model now reads a clean project. "None." shows that the solo, the muted master and
    // the tempo change added by hand do not survive a new reading, and a track without an AUTOMODE
    // line shows as Trim/Read.
    QVERIFY(ReadProject(model, project).ok());
    QCOMPARE(ExpandTemplate(model, templ, QStringLiteral("p.htm"), QStringLiteral("t.htm"),
                 DisplayPreferences(), FixedNow),
        QStringLiteral("None.|0/0/0|Trim/Read"));
}

QTEST_GUILESS_MAIN(tst_Findings)
#include "tst_findings.moc"
