// The default template's page for the sample project, printed by the browser engine the
// program shows pages in: everything a client should read must reach the paper, on A4 and on
// Letter, with no track card torn across two sheets. Its filter field narrows the cards and
// lists as one types, and neither it nor a script that does not run changes what is printed.

#include "printedpage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace {

const QString Converter = QStringLiteral(BIN_DIR "/mixscribe-convert");
const QString Sample = QStringLiteral(RESOURCES_DIR "/samples/sample.rpp");
const QString MixState = QStringLiteral(TESTDATA_DIR "/mix-state.rpp");

const QStringList TrackNames = { "Drums", "Kick", "Snare", "Overheads", "Bass DI", "Lead Vocal",
    "Acoustic Guitar", "Plate Reverb", "Vocal Delay" };
// Each item's name stands twice in its track's card: in the list at the top and in the items
// table at the bottom (and again in the media list after the cards, in its file's name). Both
// copies in the card on one page means the card was not split between them.
const QStringList ItemNames = { "Kick In", "Snare Top", "OH Pair - verse", "OH Pair - chorus (alt)",
    "Bob's bass - verse", "Bob's bass - chorus", "Verse 1 (keep)", "Chorus 1 (keep)",
    "Bridge & outro", "Acoustic - full take" };

QString Simplified(const QString &text)
{
    return text.simplified();
}

// Types `text` into the filter field as a person would: the value changes, an input event
// follows.
void Type(QWebEnginePage &page, const QString &text)
{
    RunScript(page,
        QStringLiteral("(function () { var f = document.querySelector('#filter input');"
                       " f.value = %1; f.dispatchEvent(new Event('input')); })()")
            .arg(
                QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact))
                    .mid(1)
                    .chopped(1)));
}

// Converts `project` into the page `htm` with the default template; false, with the
// converter's errors, when that failed.
bool Convert(const QString &project, const QString &htm, QByteArray *errors)
{
    QProcess convert;
    convert.start(Converter, { project, QStringLiteral("-o"), htm });
    const bool done = convert.waitForFinished(60000);
    *errors = convert.readAllStandardError();
    return done && convert.exitStatus() == QProcess::NormalExit && convert.exitCode() == 0;
}

// The page printed on A4 and read back as text; empty when it failed.
QString PrintedText(QWebEnginePage &page, const QString &pdf, const QString &pdftotext)
{
    return PrintToPdf(page, pdf, QPageSize::A4) ? PdfText(pdftotext, pdf) : QString();
}

} // namespace

class tst_PagePrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printedPageHoldsTheProject_data();
    void printedPageHoldsTheProject();
    void filterNarrowsAsOneTypes_data();
    void filterNarrowsAsOneTypes();
    void printedTheSameWithoutScriptOrFiltered();
    void mixStateReachesThePaper();
    void renamedEffectOverItsPlugin();
    void catalogueShowsTheProjectsWithProblems();

private:
    QTemporaryDir m_dir;
    QString m_page;
    QString m_pdftotext;
};

void tst_PagePrint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (m_pdftotext.isEmpty())
        QSKIP("pdftotext is not installed (./mixscribe deps installs poppler-utils)");

    m_page = m_dir.filePath(QStringLiteral("sample.htm"));
    QProcess convert;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QStringLiteral("1700000000"));
    convert.setProcessEnvironment(env);
    convert.start(Converter, { Sample, QStringLiteral("-o"), m_page });
    QVERIFY(convert.waitForFinished(60000));
    QVERIFY2(convert.exitCode() == 0, convert.readAllStandardError().constData());
}

void tst_PagePrint::printedPageHoldsTheProject_data()
{
    QTest::addColumn<int>("paper");
    QTest::newRow("A4") << int(QPageSize::A4);
    QTest::newRow("Letter") << int(QPageSize::Letter);
}

void tst_PagePrint::printedPageHoldsTheProject()
{
    QFETCH(int, paper);

    QWebEnginePage page;
    QVERIFY(Load(page, m_page));

    const QString pdf = m_dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(PrintToPdf(page, pdf, QPageSize::PageSizeId(paper)));
    QStringList pages = PdfSheets(m_pdftotext, pdf);
    // A handful of sheets: a layout fault can make the engine print thousands of blank ones.
    QVERIFY2(pages.size() >= 2 && pages.size() <= 8, qPrintable(QString::number(pages.size())));
    for (QString &text : pages)
        text = Simplified(text);
    const QString all = pages.join(QLatin1Char(' '));

    QVERIFY(all.contains(QLatin1String("Harbour Lights - mix 3 for Sara Lind")));
    QVERIFY(all.contains(QLatin1String("92.5 BPM 4/4")));
    QVERIFY(all.contains(QLatin1String("Tempo map: constant tempo (92.5 BPM 4/4).")));
    for (const QString &name : TrackNames)
        QVERIFY2(all.contains(name), qPrintable(name));

    // The media list after the tracks names the items' files, which hold the item names too:
    // only the sheets of the track cards count here.
    // So does the list of findings before them, which names the missing files.
    QStringList cardPages;
    for (QString text : pages) {
        const qsizetype box
            = text.indexOf(QLatin1String("Before you open it"), 0, Qt::CaseInsensitive);
        const qsizetype master = text.indexOf(QLatin1String("Master bus"), 0, Qt::CaseInsensitive);
        if (box >= 0 && master > box)
            text.remove(box, master - box);
        const qsizetype media = text.indexOf(QLatin1String("MEDIA FILES ("));
        cardPages << (media < 0 ? text : text.left(media));
        if (media >= 0)
            break;
    }
    QVERIFY(all.contains(QLatin1String("Audio/Kick In-01.wav")));
    // The findings open the page, on paper too.
    QVERIFY(all.contains(
        QLatin1String("media file Audio/Kick In-01.wav is missing"), Qt::CaseInsensitive));
    QVERIFY(all.indexOf(QLatin1String("Before you open it"), 0, Qt::CaseInsensitive)
        < all.indexOf(QLatin1String("Master bus"), 0, Qt::CaseInsensitive));
    for (const QString &item : ItemNames) {
        int pagesWithItem = 0;
        for (const QString &text : cardPages)
            pagesWithItem += text.contains(item) ? 1 : 0;
        QVERIFY2(pagesWithItem == 1,
            qPrintable(QStringLiteral("%1 is on %2 pages").arg(item).arg(pagesWithItem)));
    }

    // One effect of the sample is bypassed; its state is shown, the others read "Active".
    QCOMPARE(all.count(QLatin1String("Bypassed")), 1);
    QCOMPARE(all.count(QLatin1String("Active")), 9);
}

void tst_PagePrint::filterNarrowsAsOneTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<int>("plugins");
    QTest::addColumn<int>("media");
    QTest::newRow("nominal: a plug-in's name, in any letter case")
        << "reaeq" << QStringList { "Snare", "Lead Vocal" } << 1 << 0;
    QTest::newRow("nominal: a track's name and its files")
        << "BASS DI" << QStringList { "Bass DI" } << 0 << 2;
    QTest::newRow("nominal: an item's file") << "Kick In-01" << QStringList { "Kick" } << 0 << 1;
    QTest::newRow("nominal: a plug-in's file")
        << "Tape Driver.vst3" << QStringList { "Bass DI" } << 1 << 0;
    QTest::newRow("edge: spaces around what is typed do not count")
        << "  acoustic " << QStringList { "Acoustic Guitar" } << 0 << 1;
    QTest::newRow("edge: nothing matches") << "no such name" << QStringList() << 0 << 0;
    QTest::newRow("edge: the field emptied again shows everything") << "" << TrackNames << -1 << -1;
}

// The filter field above the tracks: typing narrows the track cards (by name, plug-ins or
// files), the plug-in list and the media list at once; -1 stands for every entry. Shown means
// taking room on the page, as a person sees it.
void tst_PagePrint::filterNarrowsAsOneTypes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tracks);
    QFETCH(int, plugins);
    QFETCH(int, media);
    QWebEnginePage page;
    QVERIFY(Load(page, m_page));
    // Something typed before, so that emptying the field is seen to show everything again.
    Type(page, QStringLiteral("zzz"));
    Type(page, text);
    const QString shown = QStringLiteral(
        "(function () { function shown(s) { return Array.prototype.filter.call("
        "document.querySelectorAll(s), function (e) { return e.getBoundingClientRect().height > 0; "
        "}); } return JSON.stringify({ tracks: shown('article.track').map(function (e) {"
        " return e.querySelector('h3').textContent; }), plugins: shown('table.plugins "
        "tr:not(.cols)').length, allPlugins: document.querySelectorAll('table.plugins "
        "tr:not(.cols)').length, media: shown('table.media tr:not(.cols)').length, allMedia: "
        "document.querySelectorAll('table.media tr:not(.cols)').length }); })()");
    const QJsonObject result
        = QJsonDocument::fromJson(RunScript(page, shown).toString().toUtf8()).object();
    QStringList names;
    for (const QJsonValue &name : result.value(QStringLiteral("tracks")).toArray())
        names << name.toString();
    QCOMPARE(names, tracks);
    QVERIFY(result.value(QStringLiteral("allPlugins")).toInt() > 5);
    QVERIFY(result.value(QStringLiteral("allMedia")).toInt() > 5);
    QCOMPARE(result.value(QStringLiteral("plugins")).toInt(),
        plugins < 0 ? result.value(QStringLiteral("allPlugins")).toInt() : plugins);
    QCOMPARE(result.value(QStringLiteral("media")).toInt(),
        media < 0 ? result.value(QStringLiteral("allMedia")).toInt() : media);
}

// What reaches the paper does not depend on the page's script: printed with script off, with
// it on, and with a filter typed that hides most of the page on screen, the sheets read the
// same; and without script there is no field that would do nothing.
void tst_PagePrint::printedTheSameWithoutScriptOrFiltered()
{
    QWebEnginePage page;
    QVERIFY(Load(page, m_page));
    const QString withScript
        = PrintedText(page, m_dir.filePath(QStringLiteral("script.pdf")), m_pdftotext);
    QVERIFY(withScript.contains(QLatin1String("Lead Vocal")));
    QVERIFY(RunScript(page, QStringLiteral("!!document.querySelector('#filter input')")).toBool());
    Type(page, QStringLiteral("kick"));
    QCOMPARE(RunScript(page,
                 QStringLiteral("document.querySelectorAll('article.track."
                                "filtered').length"))
                 .toInt(),
        TrackNames.size() - 1);
    const QString filtered
        = PrintedText(page, m_dir.filePath(QStringLiteral("filtered.pdf")), m_pdftotext);

    QWebEnginePage plain;
    plain.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    QVERIFY(Load(plain, m_page));
    const QString withoutScript
        = PrintedText(plain, m_dir.filePath(QStringLiteral("noscript.pdf")), m_pdftotext);
    QVERIFY(!withoutScript.isEmpty());
    QCOMPARE(withoutScript, withScript);
    QCOMPARE(filtered, withScript);
    QVERIFY(!withScript.contains(QLatin1String("Filter")));
}

// How a session plays, on paper: the armed track with its input and monitoring, its master
// send, polarity, channels, hardware outputs and automation, offline effects and presets, the
// tempo map; and a card without any of these gains nothing.
void tst_PagePrint::mixStateReachesThePaper()
{
    const QString htm = m_dir.filePath(QStringLiteral("mix-state.htm"));
    QByteArray errors;
    QVERIFY2(Convert(MixState, htm, &errors), errors.constData());
    QWebEnginePage page;
    QVERIFY(Load(page, htm));
    const QString all = Simplified(
        PrintedText(page, m_dir.filePath(QStringLiteral("mix-state.pdf")), m_pdftotext));
    QVERIFY(!all.isEmpty());

    // The second card's heading; when the card opens a sheet of its own, the text of the PDF
    // may give its name before its number.
    const qsizetype second
        = all.indexOf(QRegularExpression(QStringLiteral("\\b(2 Reverb|Reverb 2)\\b")));
    QVERIFY(second > 0);
    const QString vocal = all.left(second);
    const QString reverb = all.mid(second);
    for (const char *shown : { "ARMED",
             "Armed for recording from MIDI: device 1, all channels, "
             "monitoring Auto.",
             "MASTER SEND OFF", "POLARITY INVERTED", "6 CHANNELS", "HARDWARE OUTPUTS",
             "1 Output 1 Pre-FX -6.00db L 25% Mute", "2 Loopbacks 3/4 Post-fader 0.00db C",
             "AUTOMATION", "1 Volume", "Active Armed 2", "2 Parameter b 12 Bypassed",
             "VST: A OFFLINE", "Preset: Warm Hall", "b OFFLINE", "TEMPO MAP",
             "2 2.2.00 0:02.500 90 BPM Ramp", "3 3.1.00 0:04.000 140 BPM Jump 7/8",
             "utility/volume OFFLINE", "Preset: Loud & <clear>", "tempo changes: 4" })
        QVERIFY2(vocal.contains(QLatin1String(shown)), shown);
    QVERIFY(!all.contains(QLatin1String("constant tempo")));
    // The receiving track is not armed, sends to the master and has two channels: its card
    // holds its receive and its one envelope with points, and nothing else of the above.
    for (const char *absent : { "Armed for recording", "MASTER SEND OFF", "POLARITY", "CHANNELS",
             "HARDWARE OUTPUTS", "OFFLINE", "Preset:", "Mute" })
        QVERIFY2(!reverb.contains(QLatin1String(absent)), absent);
    // No badge: the word stands only over the automation table's column.
    QCOMPARE(reverb.count(QLatin1String("ARMED")), 1);
    // Empty cells show a dash.
    QVERIFY(
        reverb.contains(QStringLiteral("1 Receive Volume Vocal <lead> \u2013 Active \u2013 1")));
    QVERIFY(reverb.contains(QLatin1String("Vocal <lead> Pre-FX")));
}

// An effect its user renamed goes by that name, with the plug-in's under it, on a track and on
// the master; one that was not renamed shows the plug-in's name alone.
void tst_PagePrint::renamedEffectOverItsPlugin()
{
    const QString rpp = m_dir.filePath(QStringLiteral("renamed.rpp"));
    QFile project(rpp);
    QVERIFY(project.open(QIODevice::WriteOnly));
    project.write("<REAPER_PROJECT 0.1 \"7.27/linux-x86_64\" 1734870000\n"
                  "  <MASTERFXLIST\n    <JS loser/MGA_JSLimiter \"-16 LUFS\"\n    >\n  >\n"
                  "  <TRACK\n    NAME Vox\n    <FXCHAIN\n"
                  "      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"monoizer & house eq\" "
                  "1919247729<56535472656571726561657100000000> \"\"\n      >\n"
                  "      <VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"\" 1919247213\n      >\n"
                  "    >\n  >\n>\n");
    project.close();
    const QString htm = m_dir.filePath(QStringLiteral("renamed.htm"));
    QByteArray errors;
    QVERIFY2(Convert(rpp, htm, &errors), errors.constData());
    QWebEnginePage page;
    QVERIFY(Load(page, htm));
    // Per effect row: the name shown first, then the plug-in's, and whether it stands under it
    // (the cards laid out, as printing lays them out, though they are not on the screen).
    const QStringList rows = RunScript(page,
        QStringLiteral("document.querySelectorAll('*').forEach(e => e.style.contentVisibility"
                       " = 'visible');"
                       "Array.from(document.querySelectorAll('table.fx td.main')).map(td => {"
                       " const c = td.querySelector('.custom'), p = td.querySelector('.plugin');"
                       " return c.innerText + '|' + p.innerText + '|' + (c.offsetHeight > 0"
                       " && p.getBoundingClientRect().top >= c.getBoundingClientRect().bottom - 1);"
                       " })"))
                                 .toStringList();
    QCOMPARE(rows,
        (QStringList { "-16 LUFS|loser/MGA_JSLimiter|true",
            "monoizer & house eq|VST: ReaEQ (Cockos)|true", "|VST: ReaComp (Cockos)|false" }));
    // The plug-in list stays by plug-in.
    const QString plugins
        = RunScript(page, QStringLiteral("document.querySelector('table.plugins').innerText"))
              .toString();
    QVERIFY2(plugins.contains(QLatin1String("VST: ReaEQ (Cockos)")), qPrintable(plugins));
    QVERIFY2(!plugins.contains(QLatin1String("monoizer")), qPrintable(plugins));
}

// The catalogue's "With problems" shows the projects with an error or a warning and those that
// could not be read; its Warnings column sorts, unknown values last either way.
void tst_PagePrint::catalogueShowsTheProjectsWithProblems()
{
    const QDir dir(m_dir.filePath(QStringLiteral("archive")));
    QVERIFY(dir.mkpath(QStringLiteral("root/A")) && dir.mkpath(QStringLiteral("root/B"))
        && dir.mkpath(QStringLiteral("out")) && dir.mkpath(QStringLiteral("no-lists")));
    const QByteArray head = "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1700000000\n"
                            "  MASTER_VOLUME 1 0 -1 -1 1\n";
    const struct
    {
        const char *path;
        QByteArray text;
    } projects[] = {
        { "root/A/solo.rpp", head + "  TEMPO 120 4 4\n  <TRACK\n    MUTESOLO 0 1 0\n  >\n>\n" },
        { "root/B/bad.rpp", head + "  TEMPO fast 4 4\n>\n" },
        { "root/B/clean.rpp", head + "  TEMPO 120 4 4\n  <TRACK\n  >\n>\n" },
    };
    for (const auto &p : projects) {
        QFile f(dir.filePath(QString::fromLatin1(p.path)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(p.text);
    }
    QProcess convert;
    convert.start(Converter,
        { QStringLiteral("-r"), dir.filePath(QStringLiteral("root")), QStringLiteral("-d"),
            dir.filePath(QStringLiteral("out")), QStringLiteral("--reaper-resources"),
            dir.filePath(QStringLiteral("no-lists")), QStringLiteral("-q") });
    QVERIFY(convert.waitForFinished(60000));
    QCOMPARE(convert.exitCode(), 1); // bad.rpp

    QWebEnginePage page;
    QVERIFY(Load(page, dir.filePath(QStringLiteral("out/index.htm"))));
    const QString shown = QStringLiteral(
        "JSON.stringify(Array.prototype.filter.call(document.querySelectorAll('#catalogue tbody "
        "tr'), function (r) { return r.getBoundingClientRect().height > 0; }).map(function (r) {"
        " return r.cells[0].querySelector('a').textContent; }))");
    const auto names = [&] {
        QStringList list;
        for (const QJsonValue &v :
            QJsonDocument::fromJson(RunScript(page, shown).toString().toUtf8()).array())
            list << v.toString();
        return list;
    };
    QCOMPARE(names(), QStringList({ "solo", "bad", "clean" }));
    RunScript(page, QStringLiteral("document.getElementById('problems-only').click()"));
    QCOMPARE(names(), QStringList({ "solo", "bad" }));
    RunScript(page, QStringLiteral("document.getElementById('problems-only').click()"));
    QCOMPARE(names(), QStringList({ "solo", "bad", "clean" }));
    const QString warnings = QStringLiteral(
        "(function () { var h = document.querySelectorAll('#catalogue thead th');"
        " for (var i = 0; i < h.length; ++i) if (h[i].textContent.trim() === 'Warnings') {"
        " h[i].querySelector('button').click(); return i; } return -1; })()");
    QVERIFY(RunScript(page, warnings).toInt() > 0);
    QCOMPARE(names(), QStringList({ "clean", "solo", "bad" }));
    RunScript(page, warnings);
    QCOMPARE(names(), QStringList({ "solo", "clean", "bad" }));
}

int main(int argc, char *argv[])
{
    // The browser engine wants to share GL contexts, and must be told before the application
    // object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_PagePrint test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pageprint.moc"
