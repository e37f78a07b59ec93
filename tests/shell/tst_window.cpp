// The window's reading habits on a real display: Find in Page counting and stepping through
// the matches, the zoom kept across restarts and left out of the PDF, and the change page of
// the shown project against a picked version or its last backup (beside it and in its Backups
// folder), following saves of both files, with View, Project Page back.

#include "modalhelper.h"
#include "pagehelpers.h"

#include "comparecommands.h"
#include "conversion.h"
#include "findbar.h"
#include "frmmain.h"
#include "pagezoom.h"
#include "projectwatch.h"
#include "settingsstore.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace mixscribe;
using namespace mixscribe::test;

namespace {

// One paragraph per track, so that a track's name is found once for each track that has it.
const QByteArray ListTemplate = "<html><head><meta charset=\"utf-8\"><title>Page</title></head>"
                                "<body><h1>Tracks</h1>\n"
                                "<!-- TRACK-START --><p>Track ##TRACK-NAME##</p>\n"
                                "<!-- TRACK-END --></body></html>\n";

QByteArray Project(const QList<QByteArray> &tracks)
{
    QByteArray project = "<REAPER_PROJECT 0.1 \"6.80/linux-x86_64\" 1700000000\n"
                         "  TEMPO 120 4 4\n";
    for (const QByteArray &name : tracks)
        project += "  <TRACK\n    NAME \"" + name + "\"\n    VOLPAN 1 0 -1 -1 1\n  >\n";
    return project + ">\n";
}

const QByteArray DamagedProject = "<REAPER_PROJECT 0.1 \"6.80/linux-x86_64\" 1700000000\n"
                                  "  SAMPLERATE 44100 0 0\n"
                                  "  TEMPO fast 4 4\n"
                                  ">\n";

void SetAge(const QString &path, int secondsAgo)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(
        QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

// The keys a user presses, given to whatever has the keyboard in the window.
void Press(frmMain &main, const QKeySequence &keys)
{
    QWidget *target = QApplication::focusWidget();
    QTest::keySequence(target && target->window() == &main ? target : &main, keys);
}

QAction *Action(frmMain &main, const char *name)
{
    auto *action = main.findChild<QAction *>(QString::fromLatin1(name));
    if (!action)
        qWarning("no action %s", name);
    return action;
}

} // namespace

class tst_Window : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findInPage();
    void zoomKeptAndNotPrinted();
    void reloadConvertsAgain();
    void compareWithLastBackup_data();
    void compareWithLastBackup();
    void compareWithPickedVersion();
    void compareUnreadable();

private:
    std::unique_ptr<frmMain> newMain();
    bool openAndWait(frmMain &main, const QString &project);
    bool triggerAndWait(frmMain &main, const char *action);

    QTemporaryDir m_store;
    QTemporaryDir m_cache;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_project;
    QString m_template;
};

void tst_Window::initTestCase()
{
    QVERIFY(m_store.isValid() && m_cache.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_store.path());
    QVERIFY2(QFile::exists(DefaultChangeTemplateFile()),
        "the default change template is copied beside the program by the build");
}

void tst_Window::init()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mixscribe"),
        QStringLiteral("Mixscribe"));
    settings.clear();
    settings.sync();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_project = m_work->filePath(QStringLiteral("song.rpp"));
    m_template = m_work->filePath(QStringLiteral("list.htm"));
    WriteFile(m_project, Project({ "Kick", "Snare", "Bass" }));
    WriteFile(m_template, ListTemplate);
}

void tst_Window::cleanup()
{
    RejectOpenDialogs();
}

std::unique_ptr<frmMain> tst_Window::newMain()
{
    auto main = std::make_unique<frmMain>();
    LastUsedPaths().LastTemplateFile = m_template;
    main->show();
    if (!QTest::qWaitForWindowExposed(main.get()))
        qWarning("main window not exposed");
    // The keys reach the window that has the keyboard.
    main->activateWindow();
    if (!QTest::qWaitForWindowActive(main.get()))
        qWarning("main window not active");
    return main;
}

bool tst_Window::openAndWait(frmMain &main, const QString &project)
{
    QSignalSpy shown(&main, &frmMain::pageShown);
    main.openProject(project);
    return WaitUntil([&] { return !shown.isEmpty(); });
}

bool tst_Window::triggerAndWait(frmMain &main, const char *action)
{
    QSignalSpy shown(&main, &frmMain::pageShown);
    QAction *command = Action(main, action);
    if (!command || !command->isEnabled())
        return false;
    command->trigger();
    return WaitUntil([&] { return !shown.isEmpty(); });
}

// ---------------------------------------------------------------------------------------------

void tst_Window::findInPage()
{
    WriteFile(m_project, Project({ "Kick", "Snare", "Kick 2", "Bass", "Kick Sub" }));
    auto main = newMain();
    QVERIFY(openAndWait(*main, m_project));
    FindBar *bar = main->findBar();
    QVERIFY(bar->isHidden());
    const QRect fullView = main->view()->geometry();

    // The find key on the page opens the bar with the keyboard in it.
    main->view()->setFocus();
    Press(*main, QKeySequence::Find);
    QVERIFY(bar->isVisible());
    auto *text = bar->findChild<QLineEdit *>(QStringLiteral("txtFind"));
    QVERIFY(text->hasFocus());
    // Below the page, inside the narrow window, the page shortened by its height.
    QCOMPARE(main->view()->geometry().bottom() + 1, bar->geometry().top());
    QCOMPARE(bar->geometry().bottom(), fullView.bottom());
    QVERIFY(main->centralWidget()->rect().contains(bar->geometry()));

    QTest::keyClicks(text, QStringLiteral("kick"));
    QVERIFY2(WaitUntil([&] { return bar->status() == QLatin1String("1 of 3"); }),
        qPrintable(bar->status()));
    // Enter steps on, Shift+Enter back, round the end; FindNext and FindPrevious likewise, from
    // the page as well.
    const struct
    {
        QKeySequence keys;
        bool fromPage;
        const char *status;
    } steps[] = {
        { QKeySequence(Qt::Key_Return), false, "2 of 3" },
        { QKeySequence(Qt::Key_Return), false, "3 of 3" },
        { QKeySequence(Qt::Key_Return), false, "1 of 3" },
        { QKeySequence(Qt::SHIFT | Qt::Key_Return), false, "3 of 3" },
        { QKeySequence(Qt::SHIFT | Qt::Key_Enter), false, "2 of 3" },
        { QKeySequence::keyBindings(QKeySequence::FindNext).value(0), true, "3 of 3" },
        { QKeySequence::keyBindings(QKeySequence::FindPrevious).value(0), true, "2 of 3" },
    };
    for (const auto &step : steps) {
        if (step.fromPage)
            main->view()->setFocus();
        else
            text->setFocus();
        Press(*main, step.keys);
        QVERIFY2(WaitUntil([&] { return bar->status() == QLatin1String(step.status); }),
            qPrintable(step.keys.toString() + QStringLiteral(": ") + bar->status()));
    }

    // A save of the project remakes the page; the count is the new page's.
    QSignalSpy shown(main.get(), &frmMain::pageShown);
    SaveByRename(m_project, Project({ "Kick", "Kick 2", "Bass" }));
    QVERIFY(WaitUntil([&] { return !shown.isEmpty(); }));
    QVERIFY2(WaitUntil([&] { return bar->status().endsWith(QLatin1String(" of 2")); }),
        qPrintable(bar->status()));

    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("zz"));
    QVERIFY(WaitUntil([&] { return bar->status() == QLatin1String("No matches"); }));
    QCOMPARE(bar->matchCount(), 0);

    // Esc closes it, gives the page its height and the keyboard back; opened again, the text
    // is kept and selected, and found again.
    QTest::keyClick(text, Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(main->view()->geometry(), fullView);
    QVERIFY(main->view()->hasFocus() || main->view()->focusProxy()->hasFocus());
    text->setText(QStringLiteral("bass"));
    Action(*main, "mnuViewFind")->trigger();
    QVERIFY(WaitUntil([&] { return bar->status() == QLatin1String("1 of 1"); }));
    QCOMPARE(text->selectedText(), QStringLiteral("bass"));
    text->clear();
    QVERIFY(WaitUntil([&] { return bar->status().isEmpty(); }));
    // Esc from the page closes it as well.
    main->view()->setFocus();
    Press(*main, QKeySequence(Qt::Key_Escape));
    QVERIFY(bar->isHidden());
}

void tst_Window::zoomKeptAndNotPrinted()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    // Many lines, so that a page zoomed for the PDF would break onto more pages.
    QList<QByteArray> tracks;
    for (int t = 1; t <= 80; ++t)
        tracks.append("Track number " + QByteArray::number(t));
    WriteFile(m_project, Project(tracks));
    const QString cssWidth = QStringLiteral("window.innerWidth");

    QString atActualSize;
    {
        auto main = newMain();
        QVERIFY(openAndWait(*main, m_project));
        QCOMPARE(main->pageZoom()->factor(), 1.0);
        const double width = Evaluate(main->view(), cssWidth).toDouble();
        const QString pdf = m_work->filePath(QStringLiteral("actual.pdf"));
        QSignalSpy exported(main.get(), &frmMain::pdfExported);
        main->exportPdfTo(pdf);
        QVERIFY(WaitUntil([&] { return !exported.isEmpty(); }, 30000));
        atActualSize = PdfText(pdf);
        QVERIFY(atActualSize.contains(QStringLiteral("Track number 80")));

        // The zoom keys, from the page: 1.1, 1.25, then back one step and in again twice.
        main->view()->setFocus();
        Press(*main, QKeySequence(Qt::CTRL | Qt::Key_Equal));
        Press(*main, QKeySequence::ZoomIn);
        Press(*main, QKeySequence::ZoomOut);
        Press(*main, QKeySequence::ZoomIn);
        Press(*main, QKeySequence::ZoomIn);
        QCOMPARE(main->pageZoom()->factor(), 1.5);
        QCOMPARE(main->view()->zoomFactor(), 1.5);
        QVERIFY(WaitUntil(
            [&] { return qAbs(Evaluate(main->view(), cssWidth).toDouble() - width / 1.5) <= 1; }));
        QCOMPARE(StoredPageZoom(), 1.5);

        // Printing keeps its own scale: the same lines on the same pages.
        const QString zoomedPdf = m_work->filePath(QStringLiteral("zoomed.pdf"));
        exported.clear();
        main->exportPdfTo(zoomedPdf);
        QVERIFY(WaitUntil([&] { return !exported.isEmpty(); }, 30000));
        QCOMPARE(PdfText(zoomedPdf), atActualSize);
        QCOMPARE(PdfPageSize(zoomedPdf), PdfPageSize(pdf));
        main->close();
    }

    // The next start shows its pages at that zoom, and Actual Size puts it back.
    auto main = newMain();
    QCOMPARE(main->pageZoom()->factor(), 1.5);
    QVERIFY(openAndWait(*main, m_project));
    QCOMPARE(main->view()->zoomFactor(), 1.5);
    Press(*main, QKeySequence(Qt::CTRL | Qt::Key_0));
    QCOMPARE(main->view()->zoomFactor(), 1.0);
    QCOMPARE(StoredPageZoom(), 1.0);
}

void tst_Window::reloadConvertsAgain()
{
    auto main = newMain();
    QVERIFY(openAndWait(*main, m_project));
    // A save the watch has not told yet: the refresh key makes the page from the file now.
    main->projectWatch()->setQuietPeriod(60000);
    WriteFile(m_project, Project({ "Kick", "Cowbell" }));
    QSignalSpy shown(main.get(), &frmMain::pageShown);
    main->view()->setFocus();
    Press(*main, QKeySequence::Refresh);
    QVERIFY(WaitUntil([&] { return !shown.isEmpty(); }));
    QVERIFY(PlainText(main->view()).contains(QStringLiteral("Track Cowbell")));

    // The help page is read again.
    main->ShowHelp();
    QVERIFY(WaitUntil(
        [&] { return main->view()->url().fileName() == QLatin1String("mixscribe.htm"); }));
    QSignalSpy loaded(main->view(), &QWebEngineView::loadFinished);
    Action(*main, "mnuViewReload")->trigger();
    QVERIFY(WaitUntil([&] { return !loaded.isEmpty(); }));
    QVERIFY(main->shownProject().isEmpty());
}

void tst_Window::compareWithLastBackup_data()
{
    QTest::addColumn<QString>("backup");
    QTest::addColumn<QStringList>("older"); // this project's older backups
    QTest::addColumn<QStringList>("others"); // other projects' backups, newer still
    QTest::newRow("nominal: song.rpp-bak beside the project") << QStringLiteral(
        "song.rpp-bak") << QStringList() << QStringList { QStringLiteral("songs.rpp-bak") };
    QTest::newRow("nominal: the newest in the Backups folder")
        << QStringLiteral("Backups/song-2026-12-24_1402.rpp-bak")
        << QStringList { QStringLiteral("Backups/song-2026-12-23_0910.rpp-bak"),
               QStringLiteral("song.rpp-bak"), QStringLiteral("Backups/song.rpp") }
        << QStringList { QStringLiteral("Backups/song-2-2026-12-24_1500.rpp"),
               QStringLiteral("Backups/songs-2026-12-24_1501.rpp-bak"),
               QStringLiteral("Backups/song-2026-12-24_1502.txt") };
}

void tst_Window::compareWithLastBackup()
{
    QFETCH(QString, backup);
    QFETCH(QStringList, older);
    QFETCH(QStringList, others);
    QDir(m_work->path()).mkdir(QStringLiteral("Backups"));
    int age = 600;
    for (const QString &file : std::as_const(older)) {
        WriteFile(m_work->filePath(file), Project({ "Old", "Older" }));
        SetAge(m_work->filePath(file), age += 60);
    }
    for (const QString &file : std::as_const(others)) {
        WriteFile(m_work->filePath(file), Project({ "Old", "Older" }));
        SetAge(m_work->filePath(file), 1);
    }
    const QString backupPath = m_work->filePath(backup);
    WriteFile(backupPath, Project({ "Kick", "Snare" }));
    SetAge(backupPath, 120);

    auto main = newMain();
    QVERIFY(openAndWait(*main, m_project));
    QVERIFY(!Action(*main, "mnuViewProjectPage")->isEnabled());
    const QString projectPage = main->shownPage();

    QVERIFY(triggerAndWait(*main, "mnuFileCompareBackup"));
    QCOMPARE(main->comparedWith(), QDir::toNativeSeparators(backupPath));
    QCOMPARE(main->shownProject(), m_project);
    QCOMPARE(main->windowTitle(),
        QStringLiteral("Changes from %1 to song.rpp - Mixscribe")
            .arg(QFileInfo(backup).fileName()));
    QVERIFY(main->shownPage() != projectPage);
    QVERIFY2(main->shownPage().startsWith(m_cache.path()), qPrintable(main->shownPage()));
    QString text = PlainText(main->view());
    QVERIFY2(text.contains(QStringLiteral("Bass")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Older")));
    QVERIFY(Action(*main, "mnuViewProjectPage")->isEnabled());
    QVERIFY(main->noticeText().isEmpty());
    // Comparing is no opening: the recent projects have the project once.
    QCOMPARE(RecentProjects(), QStringList { QDir::toNativeSeparators(m_project) });

    // Either file saved, the change page is made again.
    QSignalSpy shown(main.get(), &frmMain::pageShown);
    SaveByRename(m_project, Project({ "Kick", "Snare", "Bass", "Keys" }));
    QVERIFY(WaitUntil([&] { return shown.size() >= 1; }));
    QVERIFY2(PlainText(main->view()).contains(QStringLiteral("Keys")), qPrintable(text));
    SaveByRename(backupPath, Project({ "Kick", "Snare", "Bass", "Keys" }));
    QVERIFY(WaitUntil([&] { return shown.size() >= 2; }));
    text = PlainText(main->view());
    QVERIFY2(!text.contains(QStringLiteral("Keys")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("No changes")), qPrintable(text));
    QCOMPARE(main->comparedWith(), QDir::toNativeSeparators(backupPath));

    // View, Project Page: the project's own page, made from the project as it is now.
    QVERIFY(triggerAndWait(*main, "mnuViewProjectPage"));
    QCOMPARE(main->shownPage(), projectPage);
    QVERIFY(main->comparedWith().isEmpty());
    QCOMPARE(main->windowTitle(), QStringLiteral("song.rpp - Mixscribe"));
    QVERIFY(PlainText(main->view()).contains(QStringLiteral("Track Keys")));
    QVERIFY(!Action(*main, "mnuViewProjectPage")->isEnabled());
    // It follows the project again, and the backup no more.
    shown.clear();
    SaveByRename(m_project, Project({ "Kick", "Organ" }));
    QVERIFY(WaitUntil([&] { return !shown.isEmpty(); }));
    QVERIFY(PlainText(main->view()).contains(QStringLiteral("Track Organ")));
    QCOMPARE(main->shownPage(), projectPage);
}

void tst_Window::compareWithPickedVersion()
{
    const QString older = m_work->filePath(QStringLiteral("song v1.rpp"));
    WriteFile(older, Project({ "Kick", "Snare", "Bass", "Tuba" }));
    auto main = newMain();
    QVERIFY(openAndWait(*main, m_project));
    QVERIFY(!Action(*main, "mnuFileCompareBackup")->isEnabled());

    // Its key, from the page: the file dialog in the project's folder, for projects and
    // backups.
    ModalAnswerer answer;
    QString folder;
    QStringList filters;
    answer.expect<QFileDialog>([&](QFileDialog *dialog) {
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        Pick(dialog, older);
    });
    QSignalSpy shown(main.get(), &frmMain::pageShown);
    main->view()->setFocus();
    Press(*main, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QVERIFY(answer.done());
    QCOMPARE(folder, QDir(m_work->path()).absolutePath());
    QVERIFY2(filters.value(0).endsWith(QLatin1String("(*.rpp *.rpp-bak)")),
        qPrintable(filters.join(QLatin1Char(';'))));
    QVERIFY(WaitUntil([&] { return !shown.isEmpty(); }));
    // The picked file is the older version.
    QCOMPARE(main->comparedWith(), older);
    QCOMPARE(main->shownProject(), m_project);
    const QString text = PlainText(main->view());
    QVERIFY2(text.contains(QStringLiteral("Tuba")), qPrintable(text));

    // It prints as any page does.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QString pdf = m_work->filePath(QStringLiteral("changes.pdf"));
        QSignalSpy exported(main.get(), &frmMain::pdfExported);
        main->exportPdfTo(pdf);
        QVERIFY(WaitUntil([&] { return !exported.isEmpty(); }, 30000));
        QCOMPARE(exported.first().first().toString(), QString());
        QVERIFY2(PdfText(pdf).contains(QStringLiteral("Tuba")), qPrintable(PdfText(pdf)));
    }

    // A copy of it is named as the changes, not as the project's page.
    QString suggested;
    answer.expect<QFileDialog>([&](QFileDialog *dialog) {
        suggested = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    Action(*main, "mnuFileSaveAs")->trigger();
    QVERIFY(answer.done());
    QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("song-changes.htm"));

    // Cancel leaves the change page as it is.
    answer.expect<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    Action(*main, "mnuFileCompare")->trigger();
    QVERIFY(answer.done());
    QCOMPARE(main->comparedWith(), older);

    // A backup that appears is offered at once, without opening the menu.
    WriteFile(m_work->filePath(QStringLiteral("song.rpp-bak")), Project({ "Kick" }));
    QVERIFY(WaitUntil([&] { return Action(*main, "mnuFileCompareBackup")->isEnabled(); }, 5000));
}

void tst_Window::compareUnreadable()
{
    const QString damaged = m_work->filePath(QStringLiteral("song.rpp-bak"));
    WriteFile(damaged, DamagedProject);
    auto main = newMain();
    QVERIFY(openAndWait(*main, m_project));
    const QString projectPage = main->shownPage();

    // The older file damaged: the project page stays, the line at the top names the file.
    QSignalSpy done(main.get(), &frmMain::conversionDone);
    Action(*main, "mnuFileCompareBackup")->trigger();
    QVERIFY(WaitUntil([&] { return !done.isEmpty(); }));
    QCOMPARE(done.first().first().toBool(), false);
    QVERIFY2(main->noticeText().startsWith(
                 QStringLiteral("song.rpp-bak could not be read: line 3: type mismatch: \"fast\" "
                                "is not a number - showing the page from ")),
        qPrintable(main->noticeText()));
    QCOMPARE(main->shownPage(), projectPage);
    QVERIFY(main->comparedWith().isEmpty());

    // Repaired, the changes are shown; the newer one saved damaged, the change page stays and
    // the line names that file.
    SaveByRename(damaged, Project({ "Kick" }));
    QVERIFY(triggerAndWait(*main, "mnuFileCompareBackup"));
    QVERIFY(main->noticeText().isEmpty());
    const QString changePage = main->shownPage();
    done.clear();
    SaveByRename(m_project, DamagedProject);
    QVERIFY(WaitUntil([&] { return !done.isEmpty(); }));
    QVERIFY2(main->noticeText().startsWith(QStringLiteral("song.rpp could not be read: line 3: ")),
        qPrintable(main->noticeText()));
    QCOMPARE(main->shownPage(), changePage);
    QCOMPARE(main->view()->url(), QUrl::fromLocalFile(changePage));
}

QTEST_MAIN(tst_Window)
#include "tst_window.moc"
