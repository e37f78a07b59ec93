// A project's page in the main window on a real display: each way of opening a project, the
// recent projects across restarts, the page following its project through rename-over saves,
// bursts and damaged saves, Save Page As, Export PDF and `mixscribe --pdf`.

#include "modalhelper.h"
#include "pagehelpers.h"

#include "frmconvert.h"
#include "frmmain.h"
#include "projectwatch.h"
#include "settingsstore.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace mixscribe;
using mixscribe::test::ModalAnswerer;
using mixscribe::test::SeenMessage;
using namespace mixscribe::test;

namespace {

// Drives a live frmMain through its public calls, menu actions and hand-made events, and judges
// the result by the signals pageShown, conversionDone and pdfExported, by the web view's text and
// URL, and by files on disk. A few tests start the built program as a child process instead and
// look at its cache, PDF, output and exit code. init() gives a test a fresh folder holding
// song.rpp and tall.htm and empties the stored settings, so no recent project is carried over from
// the test before. Window tests begin with newMain() and mostly go on with openAndWait().
// Conversions and page loads end some time after the call that starts them, so a QSignalSpy has to
// exist before the action whose signal it counts.
const QString Program = QStringLiteral(BIN_DIR "/mixscribe");
const QString Sample = QStringLiteral(RESOURCES_DIR "/samples/sample.rpp");
// The order matters: filterTypedInTheWindow() joins these names with '|' and compares them with
// the cards in page order. The PDF tests only look for each name somewhere in the text.
const QStringList SampleTracks = { QStringLiteral("Drums"), QStringLiteral("Kick"),
    QStringLiteral("Snare"), QStringLiteral("Overheads"), QStringLiteral("Bass DI"),
    QStringLiteral("Lead Vocal"), QStringLiteral("Acoustic Guitar"), QStringLiteral("Plate Reverb"),
    QStringLiteral("Vocal Delay") };

// A page tall enough to scroll, one line per track.
const QByteArray TallTemplate = "<html><head><meta charset=\"utf-8\"><title>Page</title></head>"
                                "<body><div style=\"height:3000px\">Top</div>\n"
                                "<!-- TRACK-START --><p>Track ##TRACK-NAME##</p>\n"
                                "<!-- TRACK-END --><div style=\"height:3000px\"></div>"
                                "</body></html>\n";

// Two tracks, the first named by the caller and the second "Bass". The first name is how a test
// tells which save the page shows. It goes between the quotes unescaped, so it must not hold a
// double quote itself.
QByteArray Project(const QByteArray &firstTrack)
{
    return "<REAPER_PROJECT 0.1 \"6.80/linux-x86_64\" 1700000000\n"
           "  TEMPO 120 4 4\n"
           "  <TRACK\n"
           "    NAME \""
        + firstTrack
        + "\"\n"
          "  >\n"
          "  <TRACK\n"
          "    NAME \"Bass\"\n"
          "  >\n"
          ">\n";
}

const QByteArray DamagedProject = "<REAPER_PROJECT 0.1 \"6.80/linux-x86_64\" 1700000000\n"
                                  "  SAMPLERATE 44100 0 0\n"
                                  "  TEMPO fast 4 4\n"
                                  ">\n";

// The caller owns the result. Drag and drop events only point to their mime data, so it has to
// outlive every event built on it.
QMimeData *FileDrop(const QString &path)
{
    auto *data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(path) });
    return data;
}

} // namespace

// The settings and cache folders live as long as the test object, while the work folder is
// replaced before each data row. Nothing else is kept between tests here: each test builds its own
// main window as a local.
class tst_ProjectPage : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these by name: initTestCase() runs once before everything, init() and cleanup()
    // around each test function and, where there is data, around each of its rows.
    void initTestCase();
    void init();
    void cleanup();

    // A slot with the _data ending fills the table for the slot of the same name without it, so
    // the two have to be renamed together.
    void opensAtOnce_data();
    void opensAtOnce();
    void commandLineOpensAtOnce();
    void unreadableProjectOnOpen();
    void recentProjectsAcrossRestarts();

    void refreshAfterRenameOverSave();
    void refreshKeepsThePlaceInLaidOutParts();
    void burstOfSavesGivesOneRefresh();
    void failedRefreshKeepsThePage_data();
    void failedRefreshKeepsThePage();
    void convertDialogOutputRewrittenInPlace();

    void savePageAs();
    void exportPdf_data();
    void exportPdf();
    void filterTypedInTheWindow();
    void pdfCommand_data();
    void pdfCommand();
    void pdfCommandErrors_data();
    void pdfCommandErrors();

private:
    std::unique_ptr<frmMain> newMain();
    bool waitShown(frmMain &main, QSignalSpy &shown, int count = 1);
    bool openAndWait(frmMain &main, const QString &project);

    // Lasts for the whole run, because initTestCase() points QSettings at it only once.
    QTemporaryDir m_store;
    QTemporaryDir m_cache;
    // Held by pointer so that init() can swap it. The QTemporaryDir that is replaced removes its
    // folder and everything the previous test left in it.
    std::unique_ptr<QTemporaryDir> m_work;
    // Both paths lie inside m_work and are set by init(), so they are not yet valid for a row
    // while a _data slot runs.
    QString m_project;
    QString m_template;
};

void tst_ProjectPage::initTestCase()
{
    QVERIFY(m_store.isValid() && m_cache.isValid());
    // The cache pages go where the tests can see and remove them.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
    // setPath() has no effect on QSettings objects that already exist, so this comes before any
    // test builds a window.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_store.path());
    // Proves that the variable set above took effect. opensAtOnce() later requires the shown page
    // to lie under this same folder.
    QVERIFY(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation).startsWith(m_cache.path()));
}

void tst_ProjectPage::init()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mixscribe"),
        QStringLiteral("Mixscribe"));
    // opensAtOnce() counts on an empty list of recent projects, since it expects its project at
    // place 2 after adding two. sync() writes the cleared state out before anything else reads it.
    settings.clear();
    settings.sync();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_project = m_work->filePath(QStringLiteral("song.rpp"));
    m_template = m_work->filePath(QStringLiteral("tall.htm"));
    WriteFile(m_project, Project("Drums"));
    WriteFile(m_template, TallTemplate);
    // These values live in the process, so clearing the stored settings does not reset them. They
    // are put back to their defaults by hand.
    Preferences() = DisplayPreferences();
}

void tst_ProjectPage::cleanup()
{
    // QtTest calls cleanup() after a failed test as well. A QVERIFY that fails returns from the
    // test function at once, which can leave a dialog up for the next row.
    RejectOpenDialogs();
}

// The caller owns the window and gets it shown, with the tall template set as the last one used. A
// test that wants another template has to set it after this call, as exportPdf() does, or it is
// overwritten. A window that is not exposed in time only gives a warning, and the test goes on.
std::unique_ptr<frmMain> tst_ProjectPage::newMain()
{
    auto main = std::make_unique<frmMain>();
    // As if the template had been chosen in the convert dialog the last time.
    LastUsedPaths().LastTemplateFile = m_template;
    main->show();
    if (!QTest::qWaitForWindowExposed(main.get()))
        qWarning("main window not exposed");
    return main;
}

// count is the total since the spy was made, not the number still to come. A test that keeps one
// spy through several saves therefore asks for 1, then 2, then 3. If the total has been reached
// already, the wait ends at once.
bool tst_ProjectPage::waitShown(frmMain &main, QSignalSpy &shown, int count)
{
    Q_UNUSED(main);
    return WaitUntil([&] { return shown.size() >= count; });
}

// The spy is connected before openProject(), so the signal is counted however early it comes. This
// suits projects that convert. For a damaged one the tests wait for conversionDone, which also
// reports failure.
bool tst_ProjectPage::openAndWait(frmMain &main, const QString &project)
{
    QSignalSpy shown(&main, &frmMain::pageShown);
    main.openProject(project);
    return waitShown(main, shown);
}

// ---------------------------------------------------------------------------------------------

void tst_ProjectPage::opensAtOnce_data()
{
    // The value picks the branch in opensAtOnce(). The two drops share one through their common
    // prefix, and whatever is neither "menu" nor a drop goes through the recent projects.
    QTest::addColumn<QString>("way");
    QTest::newRow("nominal: File, Open Project") << QStringLiteral("menu");
    QTest::newRow("nominal: dropped on the window") << QStringLiteral("drop window");
    QTest::newRow("nominal: dropped on the page") << QStringLiteral("drop view");
    QTest::newRow("nominal: File, Recent Projects") << QStringLiteral("recent");
}

void tst_ProjectPage::opensAtOnce()
{
    QFETCH(QString, way);
    auto main = newMain();
    QSignalSpy shown(main.get(), &frmMain::pageShown);
    // Starts from the help page, whose title names no project, so the title checked at the end can
    // only come from the opening itself.
    main->ShowHelp();
    QCOMPARE(main->windowTitle(), QStringLiteral("Mixscribe"));

    if (way == QLatin1String("menu")) {
        ModalAnswerer answer;
        QString title;
        QStringList filters;
        // The answer is set up before the action is triggered, because a modal dialog holds up
        // trigger() until it is closed. Title and filters are copied out while the dialog still
        // exists and compared afterwards.
        answer.expect<QFileDialog>([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            Pick(dialog, m_project);
        });
        main->findChild<QAction *>(QStringLiteral("mnuFileOpen"))->trigger();
        QVERIFY(answer.done());
        QCOMPARE(title, QStringLiteral("Open Reaper Project File"));
        QCOMPARE(filters, frmConvert::FileDialogFilters(frmConvert::ProjectFilter()));
    } else if (way.startsWith(QLatin1String("drop"))) {
        QWidget *target = main.get();
        if (way == QLatin1String("drop view")) {
            // The web view makes the inner widget that draws the page and takes its input a little
            // later than itself. A real drop on the page reaches that widget and not the view, so
            // the test waits for it and aims there.
            QVERIFY(WaitUntil([&] { return main->view()->focusProxy() != nullptr; }));
            target = main->view()->focusProxy();
        }
        std::unique_ptr<QMimeData> data(FileDrop(m_project));
        const QPoint at = target->rect().center();
        // The drag enter has to be accepted first, as a real drag delivers no drop to a widget
        // that refused it. sendEvent() handles both events before it returns, so the results can
        // be read straight away.
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
    } else {
        // The project added last stands first. m_project is added before other.rpp and so ends up
        // second, with the text "&2 " and its path.
        AddRecentProject(m_project);
        AddRecentProject(m_work->filePath(QStringLiteral("other.rpp")));
        QMenu *recent = main->findChild<QMenu *>(QStringLiteral("mnuFileRecent"));
        QVERIFY(recent);
        // Takes the place of opening the menu. The entry is looked up only afterwards, so that it
        // reflects the two projects just added.
        emit recent->aboutToShow();
        QAction *second = main->findChild<QAction *>(QStringLiteral("mnuFileRecent2"));
        QVERIFY(second);
        QCOMPARE(second->text(), QStringLiteral("&2 ") + QDir::toNativeSeparators(m_project));
        second->trigger();
    }

    QVERIFY(waitShown(*main, shown));
    QCOMPARE(main->windowTitle(), QStringLiteral("song.rpp - Mixscribe"));
    QCOMPARE(main->shownProject(), m_project);
    // The page is the program's own file in the cache, nothing beside the project.
    const QString page = main->shownPage();
    QVERIFY2(page.startsWith(m_cache.path()), qPrintable(page));
    // Hidden files are listed too, so a temporary or lock file left beside the project would show
    // up here. The other.rpp of the recent case is only a name in the list and was never written.
    QCOMPARE(QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral("song.rpp"), QStringLiteral("tall.htm") }));
    QCOMPARE(main->view()->url(), QUrl::fromLocalFile(page));
    QVERIFY(PlainText(main->view()).contains(QStringLiteral("Track Drums")));
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of reading out of range.
    QCOMPARE(RecentProjects().value(0), QDir::toNativeSeparators(m_project));

    // The same project again gives the same page file; the help page names no project.
    QVERIFY(openAndWait(*main, m_project));
    QCOMPARE(main->shownPage(), page);
    main->ShowHelp();
    QCOMPARE(main->windowTitle(), QStringLiteral("Mixscribe"));
    QVERIFY(main->shownProject().isEmpty());
}

void tst_ProjectPage::commandLineOpensAtOnce()
{
    // The child gets a cache and settings of its own. A file found in this cache can therefore
    // only come from this run, not from a window test before it.
    QTemporaryDir cache, config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(Program, { m_project, QStringLiteral("-t"), m_template });
    QVERIFY(program.waitForStarted());
    // The page appears in that user's cache without anything else being done.
    QString page;
    // Only a file that already holds the track's text ends the wait, so one caught empty or half
    // written is read again on the next round. The longer limit leaves time for a whole program to
    // start.
    const bool written = WaitUntil(
        [&] {
            QDirIterator it(cache.path(), QDir::Files, QDirIterator::Subdirectories);
            page = it.hasNext() ? it.next() : QString();
            return !page.isEmpty() && ReadAll(page).contains("Track Drums");
        },
        20000);
    // With its window open the program does not end by itself, so it is stopped here and its exit
    // code means nothing. The result is checked after that, so a failure leaves no process
    // running.
    program.kill();
    program.waitForFinished();
    QVERIFY2(written, qPrintable(page));
    QVERIFY(QFileInfo(page).fileName().startsWith(QStringLiteral("song-")));
}

void tst_ProjectPage::unreadableProjectOnOpen()
{
    const QString bad = m_work->filePath(QStringLiteral("bad.rpp"));
    WriteFile(bad, DamagedProject);
    const QString message = QStringLiteral(
        "bad.rpp could not be read: line 3: type mismatch: \"fast\" is not a number");
    auto main = newMain();

    // As the first page, from the command line: the help page with the message above it.
    QSignalSpy done(main.get(), &frmMain::conversionDone);
    main->openProject(bad);
    QVERIFY(WaitUntil([&] { return !done.isEmpty(); }));
    // The first argument of conversionDone tells whether the conversion succeeded.
    QCOMPARE(done.first().first().toBool(), false);
    QCOMPARE(main->noticeText(), message);
    // The view takes up its new address only after the load has started, so the URL is polled and
    // not compared once.
    QVERIFY(WaitUntil([&] {
        return main->view()->url() == QUrl::fromLocalFile(QStringLiteral(BIN_DIR "/mixscribe.htm"));
    }));
    QCOMPARE(main->windowTitle(), QStringLiteral("Mixscribe"));
    // Only a project that could be read enters the recent list.
    QVERIFY(!RecentProjects().contains(QDir::toNativeSeparators(bad)));

    // Over a project's page: that page stays.
    QVERIFY(openAndWait(*main, m_project));
    QVERIFY(main->noticeText().isEmpty());
    const QString page = main->shownPage();
    // The spy has also counted the good conversion just before. Without clearing it the next wait
    // would end at once, and first() would give that earlier success.
    done.clear();
    main->openProject(bad);
    QVERIFY(WaitUntil([&] { return !done.isEmpty(); }));
    QCOMPARE(done.first().first().toBool(), false);
    // With a project's page on show, the message goes on to say which page is still there. In the
    // first half, with no such page, the notice was the bare message.
    QVERIFY(main->noticeText().startsWith(message + QStringLiteral(" - showing the page from ")));
    QCOMPARE(main->shownPage(), page);
    QCOMPARE(main->view()->url(), QUrl::fromLocalFile(page));
    QCOMPARE(main->windowTitle(), QStringLiteral("song.rpp - Mixscribe"));
}

void tst_ProjectPage::recentProjectsAcrossRestarts()
{
    QStringList projects;
    // Nine projects are one more than the list is expected to hold, so the first one opened has to
    // drop out.
    for (int n = 1; n <= 9; ++n) {
        projects.append(m_work->filePath(QStringLiteral("p%1.rpp").arg(n)));
        WriteFile(projects.last(), Project("Drums"));
    }
    {
        auto main = newMain();
        for (const QString &project : std::as_const(projects))
            QVERIFY(openAndWait(*main, project));
        // Opened again: moves to the top instead of standing twice.
        QVERIFY(openAndWait(*main, projects[4]));
        // Closing the window and leaving the block destroys it, so the second window is built only
        // once the first is gone, as in a restart.
        main->close();
    }
    auto main = newMain();
    QMenu *recent = main->findChild<QMenu *>(QStringLiteral("mnuFileRecent"));
    emit recent->aboutToShow();
    QStringList shown;
    for (QAction *entry : recent->actions())
        shown.append(entry->text());
    QStringList expected;
    int number = 0;
    // Opening indices 0 to 8 in turn leaves 8 7 6 5 4 3 2 1, with 0 pushed out. Opening index 4
    // again moves it to the front, which gives 4 8 7 6 5 3 2 1. The first entry thus reads "&1 "
    // followed by the path of p5.rpp.
    for (int index : { 4, 8, 7, 6, 5, 3, 2, 1 })
        expected.append(QStringLiteral("&%1 %2").arg(++number).arg(projects[index]));
    QCOMPARE(shown, expected);

    // A conversion from the convert dialog counts as well.
    main->convert();
    frmConvert *dialog = main->convertDialog();
    // projects[0] is the one that had dropped out of the list. Finding it at the top afterwards
    // shows that this conversion put it there, while the size has to stay at the limit.
    dialog->findChild<QLineEdit *>(QStringLiteral("lbReaperFile"))->setText(projects[0]);
    dialog->findChild<QLineEdit *>(QStringLiteral("lbHTMLFile"))
        ->setText(m_work->filePath(QStringLiteral("out.htm")));
    dialog->findChild<QLineEdit *>(QStringLiteral("lbTemplateFile"))->setText(m_template);
    QSignalSpy done(main.get(), &frmMain::conversionDone);
    dialog->findChild<QAbstractButton *>(QStringLiteral("OKButton"))->click();
    QVERIFY(WaitUntil([&] { return !done.isEmpty(); }));
    QCOMPARE(RecentProjects().value(0), projects[0]);
    QCOMPARE(RecentProjects().size(), MaxRecentProjects);
}

void tst_ProjectPage::refreshAfterRenameOverSave()
{
    auto main = newMain();
    QVERIFY(openAndWait(*main, m_project));
    const QString page = main->shownPage();
    // The template has 3000 px above its tracks and 3000 px below, so 1500 can be reached and
    // stays reachable whatever the track names are.
    QVERIFY(ScrollTo(main->view(), 1500));

    QSignalSpy shown(main.get(), &frmMain::pageShown);
    SaveByRename(m_project, Project("Kick"));
    QVERIFY(waitShown(*main, shown));
    // A refresh rewrites the same page file, so its path must not change.
    QCOMPARE(main->shownPage(), page);
    QString text = PlainText(main->view());
    QVERIFY2(text.contains(QStringLiteral("Track Kick")), qPrintable(text));
    QCOMPARE(ScrollY(main->view()), 1500.0);

    // The watch follows the name, not the file that was replaced: the next save is seen too,
    // and so is a save of the template.
    SaveByRename(m_project, Project("Snare"));
    QVERIFY(waitShown(*main, shown, 2));
    QVERIFY(PlainText(main->view()).contains(QStringLiteral("Track Snare")));
    // Only the word before the name changes, and the project still says Snare. "Line Snare" can
    // therefore appear only if the template was read again.
    QByteArray changed = TallTemplate;
    changed.replace("Track ##TRACK-NAME##", "Line ##TRACK-NAME##");
    SaveByRename(m_template, changed);
    QVERIFY(waitShown(*main, shown, 3));
    QVERIFY(PlainText(main->view()).contains(QStringLiteral("Line Snare")));
    QVERIFY(main->noticeText().isEmpty());
}

void tst_ProjectPage::refreshKeepsThePlaceInLaidOutParts()
{
    // Cards laid out only near the view, far taller than their estimate: after reading down to
    // card 30, the cards above it are laid out, and a reload brings them back at the estimate,
    // so the old offset alone would show a card far below.
    WriteFile(m_template,
        "<html><head><meta charset=\"utf-8\"><style>.card { content-visibility: auto; "
        "contain-intrinsic-size: auto 40px; }</style></head><body>\n"
        "<!-- TRACK-START --><div class=\"card\" id=\"track-##TRACK-NUM##\">"
        "<div style=\"height:400px\">Track ##TRACK-NAME##</div></div>\n"
        "<!-- TRACK-END --><div style=\"height:3000px\"></div></body></html>\n");
    // Sixty tracks leave thirty cards below card 30, so the view can stand inside that card
    // without running into the end of the page.
    QByteArray project = "<REAPER_PROJECT 0.1 \"6.80/linux-x86_64\" 1700000000\n";
    for (int t = 1; t <= 60; ++t)
        project += "<TRACK\nNAME t" + QByteArray::number(t) + "\n>\n";
    project += ">\n";
    WriteFile(m_project, project);
    auto main = newMain();
    QVERIFY(openAndWait(*main, m_project));

    // Walks down one card at a time and waits two animation frames at each, so that every card on
    // the way is really laid out. A single jump to card 30 would skip those above it. It ends 100
    // px into card 30. The walk goes on after Evaluate() has returned, so a flag in the page tells
    // when it is over.
    Evaluate(main->view(),
        QStringLiteral("window.readDown = false; (function step(i) {"
                       "  document.getElementById('track-' + i).scrollIntoView();"
                       "  if (i < 30) requestAnimationFrame(function () {"
                       "    requestAnimationFrame(function () { step(i + 1); }); });"
                       "  else { window.scrollBy(0, 100); window.readDown = true; }"
                       "})(1);"));
    QVERIFY(WaitUntil(
        [&] { return Evaluate(main->view(), QStringLiteral("window.readDown")).toBool(); }));
    // The top is measured from the edge of the view and turns negative once scrolled past, so its
    // negative is the distance into the card. The scroll offset would not do: the 29 cards above
    // take about 29 x 400 = 11600 px when laid out, but about 29 x 40 = 1160 px at the estimate.
    const QString intoCard30
        = QStringLiteral("-document.getElementById('track-30').getBoundingClientRect().top");
    QVERIFY(
        WaitUntil([&] { return qAbs(Evaluate(main->view(), intoCard30).toDouble() - 100) < 1; }));
    // Used only in the failure message, where the offsets before and after show how far the page
    // moved.
    const double before = ScrollY(main->view());

    QSignalSpy shown(main.get(), &frmMain::pageShown);
    // The same bytes are saved again, so any change of place comes from the reload and not from
    // the content.
    SaveByRename(m_project, project);
    QVERIFY(waitShown(*main, shown));
    // The place may still settle after pageShown while cards are being laid out, so it is polled
    // for up to five seconds. The tolerance of 1 px allows for fractional positions.
    QVERIFY2(
        WaitUntil(
            [&] { return qAbs(Evaluate(main->view(), intoCard30).toDouble() - 100) < 1; }, 5000),
        qPrintable(QStringLiteral("%1 px into card 30; offset %2 before, %3 after")
                       .arg(Evaluate(main->view(), intoCard30).toDouble())
                       .arg(before)
                       .arg(ScrollY(main->view()))));
}

void tst_ProjectPage::burstOfSavesGivesOneRefresh()
{
    auto main = newMain();
    QVERIFY(openAndWait(*main, m_project));
    const int quiet = main->projectWatch()->quietPeriod();
    QCOMPARE(quiet, ProjectWatch::DefaultQuietMs);
    // Saves 50 ms apart, some in place and some renamed over: one quiet period after the last.
    // Other work on the machine can hold this thread up for as long as the quiet period; the
    // saves are then no burst to the watch, and the burst is made again.
    const QByteArray names[] = { "One", "Two", "Three", "Four", "Five", "Six" };
    // Makes at most three attempts, each with new spies so that its counts start from zero. The
    // third is judged however long the thread stood still.
    for (int attempt = 1;; ++attempt) {
        QSignalSpy done(main.get(), &frmMain::conversionDone);
        QSignalSpy shown(main.get(), &frmMain::pageShown);
        qint64 longestStall = 0;
        QElapsedTimer sinceTick;
        QTimer tick;
        // restart() returns the time since the previous tick. The timer is due every 5 ms, so a
        // much larger value means that this thread was held up for about that long.
        connect(&tick, &QTimer::timeout, this,
            [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
        // Only stalls during the saves matter. Once the conversion is done the ticks stop, so the
        // time spent loading the page is not taken for one.
        connect(main.get(), &frmMain::conversionDone, &tick, &QTimer::stop);
        sinceTick.start();
        tick.start(5);
        for (int i = 0; i < 6; ++i) {
            // Even rounds write in place and odd ones rename over, so the last save, "Six", is a
            // rename. The attempt number is part of the name, for example "Six2", so the page of
            // an earlier attempt cannot pass the check.
            if (i % 2)
                SaveByRename(m_project, Project(names[i] + QByteArray::number(attempt)));
            else
                WriteFile(m_project, Project(names[i] + QByteArray::number(attempt)));
            Pause(50);
        }
        QVERIFY(waitShown(*main, shown));
        // Leaves time for a second, unwanted refresh to arrive before the signals are counted.
        Pause(3 * quiet);
        // A 50 ms pause stretched by a stall of less than the quiet period minus 100 ms still ends
        // 50 ms short of the quiet period, so the saves count as one burst.
        if (longestStall < quiet - 100 || attempt == 3) {
            QCOMPARE(done.size(), 1);
            QCOMPARE(shown.size(), 1);
            QVERIFY(PlainText(main->view()).contains(QStringLiteral("Track Six%1").arg(attempt)));
            break;
        }
        qInfo("this thread stood still for %lld ms during the saves; saving again", longestStall);
    }
}

void tst_ProjectPage::failedRefreshKeepsThePage_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("notice"); // its start; %1 is the template's path
    QTest::newRow("robustness: damaged save")
        << QStringLiteral("damaged")
        << QStringLiteral("song.rpp could not be read: line 3: "
                          "type mismatch: \"fast\" is not a number"
                          " - showing the page from ");
    // The _data slot runs before init() has made the folder for the row, so the template's path is
    // not known yet. The test puts it in place of %1.
    QTest::newRow("robustness: template removed")
        << QStringLiteral("no template")
        << QStringLiteral("The page could not be made: %1: cannot read the template: ");
}

void tst_ProjectPage::failedRefreshKeepsThePage()
{
    QFETCH(QString, failure);
    QFETCH(QString, notice);
    auto main = newMain();
    QVERIFY(openAndWait(*main, m_project));
    const QString page = main->shownPage();
    // Taken before the failure, to show afterwards that a failed refresh leaves the page file as
    // it was, byte for byte.
    const QByteArray pageBytes = ReadAll(page);
    QVERIFY(pageBytes.contains("Track Drums"));

    // Whatever happens, no window opens over the user's work.
    bool modal = false;
    QTimer watchModal;
    // Checked every 10 ms, and once true the flag stays true. The timer runs until the test ends,
    // so the recovery at the end is covered as well.
    connect(&watchModal, &QTimer::timeout, this, [&modal] {
        modal = modal || QApplication::activeModalWidget() || QApplication::activePopupWidget();
    });
    watchModal.start(10);
    QSignalSpy done(main.get(), &frmMain::conversionDone);
    if (failure == QLatin1String("damaged"))
        SaveByRename(m_project, DamagedProject);
    else
        QVERIFY(QFile::remove(m_template));
    if (failure != QLatin1String("damaged"))
        SaveByRename(m_project, Project("Kick")); // the project saved, the template gone
    QVERIFY(WaitUntil([&] { return !done.isEmpty(); }));
    QCOMPARE(done.last().first().toBool(), false);
    QVERIFY2(
        main->noticeText().startsWith(QString(notice).replace(QLatin1String("%1"), m_template)),
        qPrintable(main->noticeText()));
    // All of it can be read in the narrow window the program opens in, above the page.
    auto *label = main->findChild<QLabel *>(QStringLiteral("lblNotice"));
    QVERIFY(label->isVisible());
    // Works out the space the text needs when wrapped to the label's own width. If that rectangle
    // does not fit inside the label, part of the message would be cut off.
    const QRect lines
        = label->fontMetrics().boundingRect(label->contentsRect(), Qt::TextWordWrap, label->text());
    QVERIFY2(label->contentsRect().contains(lines),
        qPrintable(QStringLiteral("%1 x %2 of text in a notice of %3 x %4")
                       .arg(lines.width())
                       .arg(lines.height())
                       .arg(label->contentsRect().width())
                       .arg(label->contentsRect().height())));
    // QRect::bottom() is the last row inside the rectangle: a label at 0 with a height of 40 has
    // its bottom at 39, and the view then has to begin at 40. This rules out both an overlap and a
    // gap.
    QCOMPARE(main->view()->geometry().top(), label->geometry().bottom() + 1);
    QCOMPARE(ReadAll(page), pageBytes);
    QCOMPARE(main->view()->url(), QUrl::fromLocalFile(page));
    QVERIFY(PlainText(main->view()).contains(QStringLiteral("Track Drums")));
    QCOMPARE(main->windowTitle(), QStringLiteral("song.rpp - Mixscribe"));

    // The next good save clears it and shows the new page.
    QSignalSpy shown(main.get(), &frmMain::pageShown);
    // The template goes back before the project is saved, because the conversion started by that
    // save has to read it.
    if (failure != QLatin1String("damaged"))
        WriteFile(m_template, TallTemplate);
    SaveByRename(m_project, Project("Snare"));
    QVERIFY(waitShown(*main, shown));
    QVERIFY(main->noticeText().isEmpty());
    QVERIFY(PlainText(main->view()).contains(QStringLiteral("Track Snare")));
    QVERIFY(!modal);
}

void tst_ProjectPage::convertDialogOutputRewrittenInPlace()
{
    auto main = newMain();
    const QString output = m_work->filePath(QStringLiteral("chosen.htm"));
    // The file exists beforehand, so that naming it in the dialog brings up the question about
    // overwriting.
    WriteFile(output, "an older page");
    main->convert();
    frmConvert *dialog = main->convertDialog();
    dialog->findChild<QLineEdit *>(QStringLiteral("lbReaperFile"))->setText(m_project);
    dialog->findChild<QLineEdit *>(QStringLiteral("lbHTMLFile"))->setText(output);
    dialog->findChild<QLineEdit *>(QStringLiteral("lbTemplateFile"))->setText(m_template);
    ModalAnswerer answer;
    // Set up before the click, since the question appears while the click is being handled.
    answer.answerMessage(QStringLiteral("OK")); // asked once, when the user names the file
    QSignalSpy shown(main.get(), &frmMain::pageShown);
    dialog->findChild<QAbstractButton *>(QStringLiteral("OKButton"))->click();
    QVERIFY(waitShown(*main, shown));
    QVERIFY(answer.done());
    // The page shown is the file chosen in the dialog, not one in the cache, so later refreshes
    // have to rewrite that file.
    QCOMPARE(main->shownPage(), output);
    QCOMPARE(main->windowTitle(), QStringLiteral("song.rpp - Mixscribe"));

    bool modal = false;
    QTimer watchModal;
    connect(&watchModal, &QTimer::timeout, this,
        [&modal] { modal = modal || QApplication::activeModalWidget(); });
    // Starts only after the expected question has been answered. From here on a modal window would
    // mean that the refresh asks again about a file the user has already agreed to replace.
    watchModal.start(10);
    SaveByRename(m_project, Project("Kick"));
    // The spy still holds the signal of the first conversion, so the refresh is the second.
    QVERIFY(waitShown(*main, shown, 2));
    QVERIFY(!modal);
    QVERIFY(ReadAll(output).contains("Track Kick"));
    QCOMPARE(main->view()->url(), QUrl::fromLocalFile(output));
}

void tst_ProjectPage::savePageAs()
{
    auto main = newMain();
    QVERIFY(openAndWait(*main, m_project));
    // Each successful save has to give exactly these bytes.
    const QByteArray page = ReadAll(main->shownPage());

    // Through the menu: the file dialog suggests the project's name beside it.
    const QString target = m_work->filePath(QStringLiteral("copy.htm"));
    ModalAnswerer answer;
    QString suggested;
    answer.expect<QFileDialog>([&](QFileDialog *dialog) {
        // Read before Pick() changes the selection, so it is the program's own suggestion.
        suggested = dialog->selectedFiles().value(0);
        Pick(dialog, target);
    });
    main->findChild<QAction *>(QStringLiteral("mnuFileSaveAs"))->trigger();
    QVERIFY(answer.done());
    QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("song.htm"));
    QCOMPARE(ReadAll(target), page);

    // An existing file: Cancel keeps it, OK replaces it.
    WriteFile(target, "mine");
    SeenMessage seen;
    // seen takes down caption, text and buttons while the message is up, as they cannot be read
    // once it has closed.
    answer.answerMessage(QStringLiteral("Cancel"), &seen);
    // savePageTo() returns false both when the user declines and when writing fails. Only the
    // message tells the two apart.
    QVERIFY(!main->savePageTo(target));
    QVERIFY(answer.done());
    QCOMPARE(seen.buttons, QStringList({ QStringLiteral("OK"), QStringLiteral("Cancel") }));
    QCOMPARE(seen.caption, QStringLiteral("Overwrite file?"));
    // The comparison is exact, including the two spaces between the sentences.
    QCOMPARE(seen.text,
        QStringLiteral("The file %1 already exists.  Do you want to overwrite it?").arg(target));
    QCOMPARE(ReadAll(target), QByteArray("mine"));
    answer.answerMessage(QStringLiteral("OK"));
    QVERIFY(main->savePageTo(target));
    QVERIFY(answer.done());
    QCOMPARE(ReadAll(target), page);

    // A folder that does not exist: told, nothing written.
    answer.answerMessage(QStringLiteral("OK"), &seen);
    // The folder "missing" is never made, so the file cannot be created there. No overwrite
    // question comes first, because the target does not exist.
    const QString nowhere = m_work->filePath(QStringLiteral("missing/copy.htm"));
    QVERIFY(!main->savePageTo(nowhere));
    QVERIFY(answer.done());
    QVERIFY2(seen.text.startsWith(QStringLiteral("The page could not be saved: ")
                 + QDir::toNativeSeparators(nowhere)),
        qPrintable(seen.text));
}

void tst_ProjectPage::exportPdf_data()
{
    QTest::addColumn<QString>("locale");
    // Compared with the end of what PdfPageSize() returns, so the measurements before the name do
    // not matter.
    QTest::addColumn<QString>("pageSize"); // how pdfinfo names it
    QTest::newRow("nominal: A4 in Germany") << QStringLiteral("de_DE") << QStringLiteral("(A4)");
    QTest::newRow("nominal: Letter in the United States")
        << QStringLiteral("en_US") << QStringLiteral("(letter)");
    // QLocale reports the metric system for Canada. Paper chosen by the measurement system alone
    // would be A4 here, and this row catches that.
    QTest::newRow("nominal: Letter in Canada, metric as it is")
        << QStringLiteral("en_CA") << QStringLiteral("(letter)");
}

void tst_ProjectPage::exportPdf()
{
    QFETCH(QString, locale);
    QFETCH(QString, pageSize);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    // A default-constructed QLocale is a copy of the current default, which makes it the value to
    // go back to.
    const QLocale before;
    // Set before the window is built, so that everything in it sees this country's locale.
    QLocale::setDefault(QLocale(locale));
    auto main = newMain();
    // Comes after newMain(), which has just set the tall test template. The exported page uses the
    // default template instead.
    LastUsedPaths().LastTemplateFile = QStringLiteral(BIN_DIR "/templates/default_template.htm");
    const bool opened = openAndWait(*main, Sample);
    QVERIFY(opened);

    const QString pdf = m_work->filePath(QStringLiteral("song.pdf"));
    ModalAnswerer answer;
    answer.expect<QFileDialog>([&](QFileDialog *dialog) { Pick(dialog, pdf); });
    QSignalSpy exported(main.get(), &frmMain::pdfExported);
    main->findChild<QAction *>(QStringLiteral("mnuFileExportPdf"))->trigger();
    QVERIFY(answer.done());
    QVERIFY(WaitUntil([&] { return !exported.isEmpty(); }, 30000));
    // Put back once the export has finished and ahead of the comparisons below, as a failed one
    // returns from the function.
    QLocale::setDefault(before);
    // The signal carries the error text, which is empty when the export succeeded.
    QCOMPARE(exported.first().first().toString(), QString());
    const QString text = PdfText(pdf);
    for (const QString &track : SampleTracks)
        QVERIFY2(text.contains(track), qPrintable(track));
    QVERIFY2(PdfPageSize(pdf).endsWith(pageSize), qPrintable(PdfPageSize(pdf)));
}

// The default page's filter field, typed into with the keyboard in the window: the cards
// narrow as the keys arrive, and clearing the field brings them all back.
void tst_ProjectPage::filterTypedInTheWindow()
{
    auto main = newMain();
    LastUsedPaths().LastTemplateFile = QStringLiteral(BIN_DIR "/templates/default_template.htm");
    QVERIFY(openAndWait(*main, Sample));
    QWebEngineView *view = main->view();
    // A card counts as shown if its box has any height, since a hidden element measures 0. The
    // headings come back in page order, joined with '|', so one string comparison checks which
    // cards there are and how they are ordered.
    const QString shownCards = QStringLiteral(
        "Array.prototype.filter.call(document.querySelectorAll('article.track'), function (e) {"
        " return e.getBoundingClientRect().height > 0; }).map(function (e) {"
        " return e.querySelector('h3').textContent; }).join('|')");
    QCOMPARE(Evaluate(view, shownCards).toString(), SampleTracks.join(QLatin1Char('|')));
    // Puts the cursor in the field from within the page and reports whether the field really got
    // it. Otherwise the keys below would go elsewhere and the failure would be hard to explain.
    QVERIFY(Evaluate(view,
        QStringLiteral("(function () { var f = document.querySelector('#filter input');"
                       " f.focus(); return document.activeElement === f; })()"))
                .toBool());
    QVERIFY(WaitUntil([&] { return view->focusProxy() != nullptr; }));
    // The keys go to the inner widget that takes the page's input, not to the view around it. The
    // page handles them in its own time, so the cards are polled afterwards.
    QTest::keyClicks(view->focusProxy(), QStringLiteral("Bass"));
    QVERIFY(WaitUntil([&] { return Evaluate(view, shownCards).toString() == u"Bass DI"; }));
    // One Backspace for each of the four letters of "Bass".
    for (int n = 0; n < 4; ++n)
        QTest::keyClick(view->focusProxy(), Qt::Key_Backspace);
    QVERIFY(WaitUntil([&] {
        return Evaluate(view, shownCards).toString() == SampleTracks.join(QLatin1Char('|'));
    }));
}

void tst_ProjectPage::pdfCommand_data()
{
    QTest::addColumn<bool>("display");
    QTest::newRow("nominal: on the display") << true;
    QTest::newRow("nominal: no display at all") << false;
}

void tst_ProjectPage::pdfCommand()
{
    QFETCH(bool, display);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_work->filePath(QStringLiteral("cache")));
    // Fixes the language of system messages, whatever the machine is set to.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // Without these three variables the child has no display to connect to and no platform chosen
    // for it, so it has to manage by itself.
    if (!display) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    const QString pdf = m_work->filePath(QStringLiteral("sample.pdf"));
    // The old content is no PDF, so text found in the file later can only come from this run. The
    // command has to replace it without asking.
    WriteFile(pdf, "an older file, replaced");
    QProcess program;
    program.setProcessEnvironment(env);
    // The sample's plug-ins checked against the lists of a folder given: one of them is there.
    const QString resources = m_work->filePath(QStringLiteral("REAPER"));
    QVERIFY(QDir().mkpath(resources + QStringLiteral("/Effects/utility")));
    // A VST list that is there but names no plug-in, and no CLAP list at all. The page must
    // therefore mark plug-ins as missing and mention the absent CLAP list, but not claim that the
    // VST list is absent.
    WriteFile(resources + QStringLiteral("/reaper-vstplugins64.ini"), "[vstcache]\n");
    program.start(Program,
        { QStringLiteral("--pdf"), pdf, Sample, QStringLiteral("--reaper-resources"), resources });
    QVERIFY(program.waitForFinished(60000));
    // Tells a crash from an ordinary end. The exit code means something only after a normal exit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Nothing at all may be written to the error output, so even a harmless warning from a library
    // fails the test.
    QCOMPARE(program.readAllStandardError(), QByteArray());
    const QString text = PdfText(pdf);
    for (const QString &track : SampleTracks)
        QVERIFY2(text.contains(track), qPrintable(track + QStringLiteral(" in ") + text));
    QVERIFY2(text.contains(QLatin1String("[plugin-missing]")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("no list of CLAP plug-ins")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("no list of VST plug-ins")), qPrintable(text));
}

void tst_ProjectPage::pdfCommandErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrText");
    QTest::addColumn<QString>("stdoutText");
    const QString bad = QStringLiteral(TESTDATA_DIR "/bad.rpp");
    // The exit code is 1 when the work itself fails and 2 when the command line is wrong. On the
    // command line the project is named by its full path, not by its file name as in the window's
    // notice.
    QTest::newRow("robustness: damaged project")
        << QStringList { QStringLiteral("--pdf"), QStringLiteral("%1/out.pdf"), bad } << 1
        << bad + QStringLiteral(", line 3: type mismatch: \"fast\" is not a number\n") << QString();
    QTest::newRow("robustness: missing template")
        << QStringList { QStringLiteral("--pdf"), QStringLiteral("%1/out.pdf"), Sample,
               QStringLiteral("-t"), QStringLiteral("%1/none.htm") }
        << 1 << QStringLiteral("%1/none.htm: cannot read the template: No such file or directory\n")
        << QString();
    // Only the start of the message is given. The reason that follows is left out of the
    // comparison.
    QTest::newRow("robustness: folder of the PDF missing")
        << QStringList { QStringLiteral("--pdf"), QStringLiteral("%1/no/out.pdf"), Sample } << 1
        << QStringLiteral("%1/no/out.pdf: ") << QString();
    QTest::newRow("usage: no project")
        << QStringList { QStringLiteral("--pdf"), QStringLiteral("%1/out.pdf") } << 2
        << QStringLiteral("mixscribe: --pdf needs a project\nTry 'mixscribe --help'.\n")
        << QString();
    QTest::newRow("usage: two projects")
        << QStringList { QStringLiteral("--pdf"), QStringLiteral("%1/out.pdf"), Sample, Sample }
        << 2 << QStringLiteral("mixscribe: one project at a time, not 2\n") << QString();
    QTest::newRow("usage: unknown option")
        << QStringList { QStringLiteral("--paper"), QStringLiteral("A4"), Sample } << 2
        << QStringLiteral("mixscribe: Unknown option 'paper'.\n") << QString();
    QTest::newRow("nominal: --help") << QStringList { QStringLiteral("--help") } << 0 << QString()
                                     << QStringLiteral("--pdf OUT.pdf PROJECT.rpp [-t TEMPLATE]");
}

void tst_ProjectPage::pdfCommandErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrText);
    QFETCH(QString, stdoutText);
    // fetched arguments are a copy, so they can be changed in place. Each %1 becomes the row's
    // work folder, which did not exist yet when the table was filled.
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), m_work->path());
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_work->filePath(QStringLiteral("cache")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(Program, arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), exitCode);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    // Only the start is compared, which lets a row leave out the rest of a message. The whole
    // output is shown when the check fails.
    QVERIFY2(err.startsWith(QString(stderrText).replace(QLatin1String("%1"), m_work->path())),
        qPrintable(err));
    QVERIFY(QString::fromLocal8Bit(program.readAllStandardOutput()).contains(stdoutText));
    // No row may leave a PDF under this name, not even an unfinished one, and that includes
    // --help.
    QVERIFY(!QFile::exists(m_work->filePath(QStringLiteral("out.pdf"))));
}

QTEST_MAIN(tst_ProjectPage)
#include "tst_projectpage.moc"
