// The desktop program's windows, driven through their real widgets on the offscreen platform:
// settings, the main window's menus, resize rule and close sequence, the convert and
// preferences dialogs, the about box and the registry look-ups behind it.

#include "modalhelper.h"

#include "commandline.h"
#include "comparecommands.h"
#include "conversion.h"
#include "documentgenerator.h"
#include "frmabout.h"
#include "frmconvert.h"
#include "frmmain.h"
#include "frmpreferences.h"
#include "pagepdf.h"
#include "pagezoom.h"
#include "platform/registry.h"
#include "pluginlists.h"
#include "settingsstore.h"
#include "sysinfo.h"
#include "toolkit.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace mixscribe;
using mixscribe::test::ModalAnswerer;
using mixscribe::test::SeenMessage;

namespace {

// Gives the path of a file in the test data folder, which the build fixes through TESTDATA_DIR.
// The separator stays a forward slash, so comparisons against paths the program rewrote with
// native separators need QDir::toNativeSeparators first.
QString Data(const char *name)
{
    return QStringLiteral(TESTDATA_DIR "/") + QString::fromLatin1(name);
}

// A file that can't be opened gives an empty array, the same as an empty file, so tests that care
// about the difference check QFile::exists or look for certain bytes in the result.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held; the folder must exist already. The bytes are on disk when the
// function returns, because the local QFile closes as it goes out of scope. A failed QVERIFY here
// marks the test as failed but leaves just this helper, so the calling test runs on.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The search goes through the whole tree below the parent, so a widget deep in a layout is found
// by its object name alone. A missing name gives null and puts the name in the log, which tells a
// renamed widget apart from other null pointers.
template<typename T> T *Child(QObject *parent, const char *name)
{
    T *child = parent->findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qWarning("no child %s", name);
    return child;
}

// Sends a real press and release, so focus and the button's own handling take part. If the click
// opens a modal box, the call returns after that box is gone; its answer must therefore be
// registered on a ModalAnswerer beforehand.
void Click(QWidget *parent, const char *name)
{
    auto *button = Child<QAbstractButton>(parent, name);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Runs a menu command by its object name without opening the menu. As with Click, a command that
// shows a modal dialog returns when the dialog has closed, which is why tests can check
// answer.done() on the next line.
void Trigger(frmMain &main, const char *name)
{
    auto *action = Child<QAction>(&main, name);
    QVERIFY(action);
    action->trigger();
}

// OK of the convert dialog, then the conversion's end: it runs off the window's thread, and
// its messages and question come when it is done.
bool ConvertAndWait(frmMain &main, frmConvert *convert)
{
    // The spy is connected before the click so that a conversion that ends quickly is still
    // counted.
    QSignalSpy done(&main, &frmMain::conversionDone);
    Click(convert, "OKButton");
    // Waiting runs the event loop, and that is what lets the finished conversion report back and
    // lets a prepared answer reach its message box. The result is false when ten seconds pass
    // without the signal.
    return QTest::qWaitFor([&done] { return !done.isEmpty(); }, 10000);
}

void ProcessDeletions()
{
    // Plain processEvents does not deliver deletions that deleteLater posted at this loop level,
    // so they are sent by name first. Without this a closed dialog would still exist when the test
    // checks that its QPointer has become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The raw entry text as the store holds it.
QVariant Stored(const char *key)
{
    // Settings objects for the same organisation and program share their data within the process,
    // so this sees what the window has just written. A missing entry gives an invalid QVariant,
    // while an entry with empty text is valid; the tests use isValid() to prove that nothing was
    // written.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mixscribe"),
        QStringLiteral("Mixscribe"));
    return settings.value(QStringLiteral("Settings/") + QString::fromLatin1(key));
}

// Plants an entry as an earlier run would have left it, going round SaveSettings. Call it before
// newMain() when the window is meant to start from the value, since the window reads the store as
// it starts.
void Store(const char *key, const QString &value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mixscribe"),
        QStringLiteral("Mixscribe"));
    settings.setValue(QStringLiteral("Settings/") + QString::fromLatin1(key), value);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and each data row. A slot ending in _data supplies the rows for the test of the same
// name. The two helpers below are plain private methods, so they are not run as tests.
class tst_Shell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Settings store
    void firstStartDefaults();
    void storedTextsKeptAsTheyAre_data();
    void storedTextsKeptAsTheyAre();
    void emptyEntryIsNotDefault();
    void placementNotANumber();
    void closeSavesSettings();
    void closeWhileMinimizedSavesNothing();
    void maximizedWindowSavesItsOwnEdges();

    // Main window
    void menus();
    void shortcutsDistinct();
    void resizeRule_data();
    void resizeRule();
    void resizeRuleOnTheWindow();
    void closeSequenceDiscardsDialogs();
    void zoomSteps_data();
    void zoomSteps();
    void zoomStored_data();
    void zoomStored();
    void latestBackup_data();
    void latestBackup();
    void compareCommandsFollowTheProject();

    // Convert dialog
    void convertFirstShowing();
    void convertMissingInformation();
    void convertCancelKeepsEdits();
    void convertCloseButtonDiscards();
    void convertReadFailure();
    void convertOverwrite_data();
    void convertOverwrite();
    void convertSuccessShowsPage();
    void pickerCancelAndPick();
    void fileDialogFilters_data();
    void fileDialogFilters();

    // Command line and the pages of opened projects
    void commandLine_data();
    void commandLine();
    void cachePageOnePerProjectPath();
    void savedCopyKeepsItsFormat();
    void changePageOnePerPair();
    void dataPageShownAsText();
    void pdfPaperFromLocale_data();
    void pdfPaperFromLocale();

    // Preferences dialog
    void preferencesOk();
    void preferencesCancelKeepsListsNotValues();
    void preferencesDefaultsThenCancel();
    void preferencesCloseButtonDiscards();
    void preferencesReaperResources();
    void preferencesReachTheNextConversion();

    // About box
    void aboutLabelsAndKeys_data();
    void aboutLabelsAndKeys();
    void sysInfoWithoutTool();
    void sysInfoWithToolOnPath();

    // Registry rules
    void getKeyValue_data();
    void getKeyValue();
    void launchSysInfo_data();
    void launchSysInfo();

private:
    // The caller owns the window, and the tests let it go at the end of a scope or with reset()
    // when a second start has to be played through.
    std::unique_ptr<frmMain> newMain();
    // The main window hands out this pointer and the test must not delete it. Closing the dialog
    // or the main window destroys it, so tests that go that far hold it in a QPointer.
    frmConvert *openConvert(frmMain &main);

    // Holds the settings files of the run, which keeps the tests away from the settings of whoever
    // runs them.
    QTemporaryDir m_store;
    // Shared by the whole run and not emptied between tests, so several tests remove their output
    // file first. A leftover page would bring up the overwrite question and stall a test that has
    // no answer ready.
    QTemporaryDir m_work;
    // The search path as it was at the start; cleanup() puts it back because the system
    // information tests replace it.
    QByteArray m_path;
};

void tst_Shell::initTestCase()
{
    QVERIFY(m_store.isValid());
    // In test mode Qt's standard locations, such as the cache folder, point to places set aside
    // for tests. cachePageOnePerProjectPath() switches this off for a while.
    QStandardPaths::setTestModeEnabled(true);
    // The path applies to settings objects made after this call, so it has to be set before init()
    // opens the first one. Both formats go to the same temporary folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_store.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_store.path());
    m_path = qgetenv("PATH");
}

// Gives each test, and each row of a data test, the state of a first start: an empty store and
// empty values in memory. Both are needed, since LastUsedPaths() and Preferences() live as long as
// the process and would carry one test's values into the next.
void tst_Shell::init()
{
    QVERIFY(m_work.isValid());
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mixscribe"),
        QStringLiteral("Mixscribe"));
    settings.clear();
    // Writes the emptied store to disk now instead of at some later turn of the event loop.
    settings.sync();
    LastUsedPaths() = LastPaths();
    Preferences() = DisplayPreferences();
}

// Runs after a failed test as well, so a dialog that a test left open does not stay in the way of
// the next one. Deletions are processed last, as rejecting dialogs may post some.
void tst_Shell::cleanup()
{
    qputenv("PATH", m_path);
    test::RejectOpenDialogs();
    ProcessDeletions();
}

// Stands for a start of the program: the window reads the store into LastUsedPaths() and
// Preferences(). Values for the store therefore go in before this call, and values set straight in
// memory go in after it, or the start would overwrite them.
std::unique_ptr<frmMain> tst_Shell::newMain()
{
    auto main = std::make_unique<frmMain>();
    main->show();
    // Geometry and keyboard focus mean little until the platform has really shown the window. A
    // timeout gives a warning instead of a failure, leaving the verdict to the checks of the test
    // itself.
    if (!QTest::qWaitForWindowExposed(main.get()))
        qWarning("main window not exposed");
    return main;
}

// The dialog is not modal, so the command returns while it is still open and the test can work on
// it directly. While the dialog lives, a repeated call gives the same one with its texts as they
// were.
frmConvert *tst_Shell::openConvert(frmMain &main)
{
    Trigger(main, "mnuFileConvert");
    return main.convertDialog();
}

// ---------------------------------------------------------------------------------------------

void tst_Shell::firstStartDefaults()
{
    // The placement is in twips, 15 to a pixel here. The window below shows the conversion: 1000 /
    // 15 = 66.7 gives pixel 67, and 6500 / 15 = 433.3 gives 433.
    const Placement placement = LoadSettings();
    QCOMPARE(placement.left, 1000.f);
    QCOMPARE(placement.top, 1000.f);
    QCOMPARE(placement.width, 6500.f);
    QCOMPARE(placement.height, 6500.f);
    QCOMPARE(LastUsedPaths().LastReaperFile, QString());
    QCOMPARE(LastUsedPaths().LastHTMLFile, QString());
    QCOMPARE(LastUsedPaths().LastTemplateFile,
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()
            + QStringLiteral("/templates/default_template.htm")));
    QCOMPARE(Preferences().ListSeparator, QStringLiteral("<BR>"));
    QCOMPARE(Preferences().DateFormat, QStringLiteral("Short"));
    QCOMPARE(Preferences().TimeFormat, QStringLiteral("Short"));

    auto main = newMain();
    QCOMPARE(main->frameGeometry(), QRect(67, 67, 433, 433));
    QCOMPARE(main->windowTitle(), QStringLiteral("Mixscribe"));
    // The view gets less than the outer 6500 by 6500 twips: 6500 - 80 = 6420 across and 6500 - 780
    // = 5720 down, the rule that resizeRule() checks case by case.
    QCOMPARE(main->viewSizeTwips(), QSizeF(6420, 5720));

    frmConvert *convert = openConvert(*main);
    QVERIFY(convert);
    QCOMPARE(Child<QLineEdit>(convert, "lbReaperFile")->text(), QString());
    QCOMPARE(Child<QLineEdit>(convert, "lbHTMLFile")->text(), QString());
    QCOMPARE(Child<QLineEdit>(convert, "lbTemplateFile")->text(), DefaultTemplateFile());

    ModalAnswerer answer;
    QString shown[3];
    // The handler runs inside the dialog's own event loop, started by the command below. It copies
    // the texts out so that they can be compared after the dialog has closed, in the test body
    // where a failed comparison ends the test.
    answer.expect<frmPreferences>([&shown](frmPreferences *dialog) {
        shown[0] = Child<QComboBox>(dialog, "dropListSeperator")->currentText();
        shown[1] = Child<QComboBox>(dialog, "dropDateFormat")->currentText();
        shown[2] = Child<QComboBox>(dialog, "dropTimeFormat")->currentText();
        Click(dialog, "CancelButton");
    });
    Trigger(*main, "mnuFilePrefs");
    QVERIFY(answer.done());
    QCOMPARE(shown[0], QStringLiteral("<BR>"));
    QCOMPARE(shown[1], QStringLiteral("Short"));
    QCOMPARE(shown[2], QStringLiteral("Short"));

    // Nothing is written before the window closes.
    QVERIFY(!Stored("MainLeft").isValid());
}

// The rows hold characters that a settings file uses for itself: the backslash starts an escape,
// commas separate list items, a leading "@" marks an encoded type, blanks at the ends are trimmed
// unless quoted, and equals signs, semicolons and line breaks structure the file. A text has to
// come back unchanged in spite of them.
void tst_Shell::storedTextsKeptAsTheyAre_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("nominal: windows path") << QStringLiteral("C:\\Songs\\My Song.rpp");
    QTest::newRow("robustness: commas and quotes") << QStringLiteral("a, \"b\", 'c'");
    QTest::newRow("robustness: leading at sign") << QStringLiteral("@Variant(x)");
    QTest::newRow("robustness: blanks around") << QStringLiteral("  padded  ");
    QTest::newRow("robustness: equals and semicolon") << QStringLiteral("k=v;w#x");
    QTest::newRow("robustness: line break and tab") << QStringLiteral("one\ntwo\tthree");
    QTest::newRow("robustness: non-ASCII") << QStringLiteral("Tōkyō Mix – ß");
    QTest::newRow("robustness: markup") << QStringLiteral("<BR>");
}

void tst_Shell::storedTextsKeptAsTheyAre()
{
    QFETCH(QString, text);
    // The digits appended to the shared text make the fields differ, so a value saved under one
    // key and read back from another is noticed.
    LastUsedPaths() = LastPaths { text, text + QLatin1Char('1'), text + QLatin1Char('2') };
    Preferences() = DisplayPreferences { text, text + QLatin1Char('3'), text };
    // A negative, fractional edge and very small and large sizes go through the store as text. The
    // values are ones a float holds exactly, so the comparisons after loading can be exact too.
    SaveSettings(Placement { -120.5f, 30000, 1, 123456 });

    // Emptied so that whatever is found after LoadSettings() must have come from the store.
    LastUsedPaths() = LastPaths();
    Preferences() = DisplayPreferences();
    const Placement placement = LoadSettings();
    QCOMPARE(placement.left, -120.5f);
    QCOMPARE(placement.top, 30000.f);
    QCOMPARE(placement.width, 1.f);
    QCOMPARE(placement.height, 123456.f);
    QCOMPARE(LastUsedPaths().LastReaperFile, text);
    QCOMPARE(LastUsedPaths().LastHTMLFile, text + QLatin1Char('1'));
    QCOMPARE(LastUsedPaths().LastTemplateFile, text + QLatin1Char('2'));
    QCOMPARE(Preferences().ListSeparator, text);
    QCOMPARE(Preferences().DateFormat, text + QLatin1Char('3'));
    QCOMPARE(Stored("MainLeft").toString(), QStringLiteral("-120.5"));
}

// Separates an entry that exists but is empty from one that is missing. The empty template path
// and list separator are taken as they stand, while DateFormat, which has no entry here, gets its
// default "Short".
void tst_Shell::emptyEntryIsNotDefault()
{
    Store("LastTemplateFile", QString());
    Store("ListSeparator", QString());
    LoadSettings();
    QCOMPARE(LastUsedPaths().LastTemplateFile, QString());
    QCOMPARE(Preferences().ListSeparator, QString());
    QCOMPARE(Preferences().DateFormat, QStringLiteral("Short"));
}

// Each of the four numbers is judged by itself, so the good top edge survives beside three bad
// neighbours. "inf" falls back to 6500 even though number parsers accept it, and an empty entry
// falls back as well, unlike the empty texts in emptyEntryIsNotDefault().
void tst_Shell::placementNotANumber()
{
    Store("MainLeft", QStringLiteral("left"));
    Store("MainTop", QStringLiteral("2000"));
    Store("MainWidth", QStringLiteral("inf"));
    Store("MainHeight", QString());
    const Placement placement = LoadSettings();
    QCOMPARE(placement.left, 1000.f);
    QCOMPARE(placement.top, 2000.f);
    QCOMPARE(placement.width, 6500.f);
    QCOMPARE(placement.height, 6500.f);
}

// Plays two starts of the program through one store: the first window is moved, resized and
// closed, and the next must come up in the same place with the same preferences and paths.
void tst_Shell::closeSavesSettings()
{
    {
        auto main = newMain();
        // resize() sets the inner size, but the placement is about the outer frame, so the
        // decoration is measured here and taken off below to reach an outer size of exactly 600 by
        // 450.
        const QSize frame = main->frameGeometry().size() - main->size();
        main->move(150, 90);
        main->resize(QSize(600, 450) - frame);
        // Retried because the platform may report the new geometry a little later; closing earlier
        // could store the old placement.
        QTRY_COMPARE(main->frameGeometry(), QRect(150, 90, 600, 450));
        Preferences().ListSeparator = QStringLiteral("Tab");
        LastUsedPaths().LastReaperFile = QStringLiteral("song.rpp");
        Trigger(*main, "mnuFileExit");
        QVERIFY(!main->isVisible());
    }
    // Pixels times 15: 150 gives 2250, 90 gives 1350, 600 gives 9000 and 450 gives 6750.
    QCOMPARE(Stored("MainLeft").toString(), QStringLiteral("2250"));
    QCOMPARE(Stored("MainTop").toString(), QStringLiteral("1350"));
    QCOMPARE(Stored("MainWidth").toString(), QStringLiteral("9000"));
    QCOMPARE(Stored("MainHeight").toString(), QStringLiteral("6750"));

    // The next start.
    Preferences() = DisplayPreferences();
    // The values in memory are cleared to make sure the second start reads them back from the
    // store.
    LastUsedPaths() = LastPaths();
    auto main = newMain();
    QCOMPARE(main->frameGeometry(), QRect(150, 90, 600, 450));
    QCOMPARE(Preferences().ListSeparator, QStringLiteral("Tab"));
    QCOMPARE(LastUsedPaths().LastReaperFile, QStringLiteral("song.rpp"));
    QCOMPARE(LastUsedPaths().LastTemplateFile, DefaultTemplateFile());

    // A window left where its placement put it stores that placement again, exactly.
    Store("MainLeft", QStringLiteral("1001"));
    // Destroying the window without closing it sends no close event, so the value just planted is
    // not overwritten by the old window.
    main.reset();
    auto again = newMain();
    again->close();
    // 1001 twips is 66.7 pixels and the window stands at 67. Working back from the pixels would
    // give 67 * 15 = 1005, so the stored 1001 shows that the unmoved window kept its original
    // number.
    QCOMPARE(Stored("MainLeft").toString(), QStringLiteral("1001"));
}

// A minimized window has no useful placement, and closing it skips the whole save, not just the
// edges: the changed list separator is lost, and entries that were missing before, such as
// MainTop, are still missing afterwards.
void tst_Shell::closeWhileMinimizedSavesNothing()
{
    Store("MainLeft", QStringLiteral("3000"));
    Store("ListSeparator", QStringLiteral("Comma"));
    auto main = newMain();
    Preferences().ListSeparator = QStringLiteral("Tab");
    main->showMinimized();
    // Waits for the state to arrive, since closing before that would be an ordinary close and
    // would save.
    QTRY_VERIFY(main->isMinimized());
    main->close();
    QCOMPARE(Stored("MainLeft").toString(), QStringLiteral("3000"));
    QCOMPARE(Stored("ListSeparator").toString(), QStringLiteral("Comma"));
    QVERIFY(!Stored("MainTop").isValid());
    QVERIFY(!Stored("LastReaperFile").isValid());
}

// The store keeps edges but no maximized state. The next window opens as a normal one that happens
// to cover the area the maximized one had.
void tst_Shell::maximizedWindowSavesItsOwnEdges()
{
    auto main = newMain();
    main->showMaximized();
    QTRY_VERIFY(main->isMaximized());
    // The state can change before the size does, so this also waits until the frame is wider than
    // the 433 pixels of the default placement. The rectangle taken next would otherwise be the old
    // one.
    QTRY_VERIFY(main->frameGeometry().width() > 433);
    const QRect maximized = main->frameGeometry();
    main->close();
    main.reset();
    QCOMPARE(Stored("MainWidth").toString(), QString::number(maximized.width() * 15));
    QCOMPARE(Stored("MainHeight").toString(), QString::number(maximized.height() * 15));

    auto next = newMain();
    QVERIFY(!next->isMaximized());
    QCOMPARE(next->frameGeometry(), maximized);
}

// ---------------------------------------------------------------------------------------------

void tst_Shell::menus()
{
    // The whole menu bar is compared with a table: order, object names, captions with their
    // mnemonics, separators and keys. Adding or moving a command means changing the table in the
    // same place.
    auto main = newMain();
    using Keys = QList<QKeySequence>;
    // Standard keys differ between platforms, so the expected bindings are asked from Qt at run
    // time. A standard key may have several bindings or none.
    const auto standard
        = [](QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); };
    // One expected menu entry. The empty key list of separators and unbound commands is compared
    // as well, so a shortcut added by accident shows up.
    struct Entry
    {
        const char *name;
        const char *caption; // nullptr: a separator
        Keys keys;
    };
    // Some platforms bind nothing to Save As; there the program is expected to use Ctrl+Shift+S.
    // Where the platform has a binding, that one is expected instead.
    const Keys saveAs = standard(QKeySequence::SaveAs).isEmpty()
        ? Keys { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) }
        : standard(QKeySequence::SaveAs);
    // Ctrl+= is expected beside the standard keys so that zooming in works without Shift on
    // keyboards where plus shares the key with the equals sign.
    const Keys zoomIn
        = standard(QKeySequence::ZoomIn) + Keys { QKeySequence(Qt::CTRL | Qt::Key_Equal) };
    // Captions are compared letter by letter, including the blank at the end of "&About " and the
    // missing mnemonics of "Print..." and "Contents".
    const QList<QPair<QString, QList<Entry>>> expected = {
        { QStringLiteral("&File"),
            { { "mnuFileOpen", "&Open Project...", standard(QKeySequence::Open) },
                { "mnuFileRecentMenu", "&Recent Projects", {} },
                { "mnuFileConvert", "&Convert...", {} },
                { "mnuFileCompare", "Compare &With...",
                    { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C) } },
                { "mnuFileCompareBackup", "Compare With Last &Backup", {} },
                { "mnuFileSaveAs", "&Save Page As...", saveAs },
                { "mnuFileExportPdf", "&Export PDF...",
                    { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E) } },
                { "mnuFilePrint", "Print...", standard(QKeySequence::Print) },
                { "mnuBar2", nullptr, {} }, { "mnuFilePrefs", "&Preferences", {} },
                { "mnuFileBar0", nullptr, {} },
                { "mnuFileExit", "E&xit", standard(QKeySequence::Quit) } } },
        { QStringLiteral("&View"),
            { { "mnuViewProjectPage", "&Project Page", {} }, { "mnuViewBar0", nullptr, {} },
                { "mnuViewFind", "&Find in Page...", standard(QKeySequence::Find) },
                { "mnuViewFindNext", "Find &Next", standard(QKeySequence::FindNext) },
                { "mnuViewFindPrevious", "Find Pre&vious", standard(QKeySequence::FindPrevious) },
                { "mnuViewBar1", nullptr, {} }, { "mnuViewZoomIn", "Zoom &In", zoomIn },
                { "mnuViewZoomOut", "Zoom &Out", standard(QKeySequence::ZoomOut) },
                { "mnuViewActualSize", "&Actual Size", { QKeySequence(Qt::CTRL | Qt::Key_0) } },
                { "mnuViewBar2", nullptr, {} },
                { "mnuViewReload", "&Reload", standard(QKeySequence::Refresh) } } },
        { QStringLiteral("&Help"),
            { { "mnuHelpContents", "Contents", {} }, { "mnuHelpAbout", "&About ", {} } } },
    };
    const QList<QAction *> bar = main->menuBar()->actions();
    QCOMPARE(bar.size(), expected.size());
    const char *menuNames[] = { "mnuFile", "mnuView", "mnuHelp" };
    // The sizes were compared first, here for the bar and below for each menu, so the indexes into
    // the expected table stay in range.
    for (int m = 0; m < bar.size(); ++m) {
        QCOMPARE(bar[m]->text(), expected[m].first);
        QMenu *menu = bar[m]->menu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QString::fromLatin1(menuNames[m]));
        const QList<QAction *> entries = menu->actions();
        QCOMPARE(entries.size(), expected[m].second.size());
        for (int e = 0; e < entries.size(); ++e) {
            const Entry &want = expected[m].second[e];
            QCOMPARE(entries[e]->objectName(), QString::fromLatin1(want.name));
            QCOMPARE(entries[e]->isSeparator(), want.caption == nullptr);
            if (want.caption)
                QCOMPARE(entries[e]->text(), QString::fromLatin1(want.caption));
            QCOMPARE(entries[e]->shortcuts(), want.keys);
        }
    }
    // The commands' keys belong to the window, so they work while the page has the keyboard.
    QCOMPARE(main->findChild<QAction *>(QStringLiteral("mnuFileCompare"))->shortcutContext(),
        Qt::WindowShortcut);
}

// Qt reports a key bound to two enabled actions in one window as ambiguous and triggers neither,
// so a clash would silence both commands. The first half looks for such clashes, the second for
// clashes with the platform's own keys.
void tst_Shell::shortcutsDistinct()
{
    auto main = newMain();
    // No key does two things in the window.
    QHash<QKeySequence, QString> owner;
    // The search covers actions anywhere below the window, not just those in the menus, so keys of
    // the page view and other parts are included.
    for (QAction *action : main->findChildren<QAction *>()) {
        for (const QKeySequence &keys : action->shortcuts()) {
            // The owner map remembers which action took a key first, which lets the failure
            // message name both.
            QVERIFY2(!owner.contains(keys),
                qPrintable(QStringLiteral("%1 on %2 and %3")
                               .arg(keys.toString(), owner.value(keys), action->objectName())));
            owner.insert(keys, action->objectName());
        }
    }
    // The program's own keys are none that the platform gives another meaning (Copy, Undo,
    // Select All... in the page and the find text).
    const QList<QPair<QKeySequence, QKeySequence::StandardKey>> own = {
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), QKeySequence::UnknownKey },
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), QKeySequence::UnknownKey },
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), QKeySequence::SaveAs },
        { QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence::UnknownKey },
        { QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence::ZoomIn },
    };
    // The loop runs over Qt's standard keys and starts after UnknownKey. A key marked UnknownKey
    // in the table therefore matches no round of the loop, so any standard meaning fails it;
    // Ctrl+Shift+S and Ctrl+= may carry the one meaning given beside them.
    for (int key = QKeySequence::HelpContents; key <= QKeySequence::Cancel; ++key) {
        for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::StandardKey(key)))
            for (const auto &[mine, meaning] : own)
                QVERIFY2(keys != mine || meaning == key,
                    qPrintable(
                        QStringLiteral("%1 is standard key %2").arg(mine.toString()).arg(key)));
    }
}

// The rule in twips: a width over 50 becomes the width less 80, but not below 0; a height over 780
// becomes the height less 780. At or under those limits the view keeps the size it had in that
// direction.
void tst_Shell::resizeRule_data()
{
    QTest::addColumn<QSizeF>("outer");
    QTest::addColumn<QSizeF>("expected");
    // The size the view had before, the same one resizeRule() passes in. Where a row expects 5535
    // or 3495, that direction was left alone.
    const QSizeF start(5535, 3495);
    QTest::newRow("nominal: default placement") << QSizeF(6500, 6500) << QSizeF(6420, 5720);
    QTest::newRow("edge: width 50 keeps the width") << QSizeF(50, 6500) << QSizeF(5535, 5720);
    // 51 is over the limit of 50, and 51 - 80 = -29 is raised to 0. The width 50 in the row above
    // stays under the rule and keeps 5535.
    QTest::newRow("edge: width 51 gives no width") << QSizeF(51, 6500) << QSizeF(0, 5720);
    QTest::newRow("edge: width 80 gives no width") << QSizeF(80, 6500) << QSizeF(0, 5720);
    QTest::newRow("edge: width 81") << QSizeF(81, 6500) << QSizeF(1, 5720);
    // The limit and the amount taken off are both 780 here, so no height can fall below zero: 780
    // is kept out and 781 gives 1.
    QTest::newRow("edge: height 780 keeps the height") << QSizeF(6500, 780) << QSizeF(6420, 3495);
    QTest::newRow("edge: height 781") << QSizeF(6500, 781) << QSizeF(6420, 1);
    QTest::newRow("edge: both small") << QSizeF(15, 15) << start;
}

void tst_Shell::resizeRule()
{
    QFETCH(QSizeF, outer);
    QFETCH(QSizeF, expected);
    QCOMPARE(frmMain::ViewSizeFor(outer, QSizeF(5535, 3495)), expected);
}

void tst_Shell::resizeRuleOnTheWindow()
{
    auto main = newMain();
    auto *view = Child<QWebEngineView>(main.get(), "WebBrowser1");
    QVERIFY(view);
    // The default window in pixels: 6420 / 15 = 428 across and 5720 / 15 = 381.3, shown as 381,
    // down.
    QCOMPARE(view->geometry(), QRect(0, 0, 428, 381));
    const QSize frame = main->frameGeometry().size() - main->size();
    main->resize(QSize(700, 500) - frame);
    // 700 pixels are 10500 twips; less 80 and divided by 15 that is 694.7, shown as 695. Down, 500
    // pixels give 7500 - 780 = 6720 twips, which is 448 pixels.
    QTRY_COMPARE(view->size(), QSize(695, 448));
    QCOMPARE(main->viewSizeTwips(), QSizeF(10500 - 80, 7500 - 780));
    // Below the height threshold the view keeps its height.
    main->resize(QSize(700, 52) - frame);
    // 52 pixels are 780 twips, exactly the height at which the rule stops applying. The test waits
    // for the frame because the view's size is meant not to change and so gives nothing to wait
    // for.
    QTRY_COMPARE(main->frameGeometry().height(), 52);
    QCOMPARE(view->size(), QSize(695, 448));
}

// Both dialogs are hidden, not gone, after their buttons were used, and the main window has to
// take them down when it closes. The order is part of the check: preferences first, then convert.
void tst_Shell::closeSequenceDiscardsDialogs()
{
    auto main = newMain();
    // A QPointer turns null when the dialog is destroyed, which is what the end of the test looks
    // for.
    QPointer<frmConvert> convert = openConvert(*main);
    Click(convert, "CancelButton");
    QVERIFY(!convert->isVisible());

    ModalAnswerer answer;
    answer.expect<frmPreferences>([](frmPreferences *d) { Click(d, "OKButton"); });
    Trigger(*main, "mnuFilePrefs");
    QPointer<frmPreferences> preferences = main->preferencesDialog();
    QVERIFY(preferences);
    QVERIFY(!preferences->isVisible());

    QStringList order;
    // The handlers note the order of destruction; once the window has closed, that can't be seen
    // from the pointers.
    connect(convert, &QObject::destroyed, this, [&order] { order << QStringLiteral("convert"); });
    connect(preferences, &QObject::destroyed, this,
        [&order] { order << QStringLiteral("preferences"); });
    Child<QLineEdit>(convert, "lbHTMLFile")->setText(QStringLiteral("typed.htm"));
    main->close();
    // Checked straight after close() without ProcessDeletions(), so the dialogs must be destroyed
    // during the close itself and not by a deletion left for later.
    QVERIFY(!convert);
    QVERIFY(!preferences);
    QCOMPARE(order, QStringList({ QStringLiteral("preferences"), QStringLiteral("convert") }));
    // What the boxes held is lost; the paths in memory are saved as they were.
    QCOMPARE(Stored("LastHTMLFile").toString(), QString());
    QCOMPARE(ProgramWindows().size(), 1);
}

// From a given factor the next larger and next smaller step are expected. A factor between two
// steps goes to its neighbours, so 1.3 gives 1.5 and 1.25, and at both ends of the scale the
// factor stays where it is.
void tst_Shell::zoomSteps_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("nominal: actual size") << 1.0 << 1.1 << 0.9;
    QTest::newRow("nominal: a step") << 1.25 << 1.5 << 1.1;
    QTest::newRow("edge: between steps") << 1.3 << 1.5 << 1.25;
    // The view may return a factor slightly off the one it was given. 1.2500001 must count as the
    // step 1.25: a plain comparison would give 1.25 as the next smaller step, and zooming out
    // would appear to do nothing.
    QTest::newRow("edge: a step as the engine gives it back") << 1.2500001 << 1.5 << 1.1;
    QTest::newRow("edge: largest stays") << 5.0 << 5.0 << 4.0;
    QTest::newRow("edge: smallest stays") << 0.25 << 0.33 << 0.25;
}

void tst_Shell::zoomSteps()
{
    QFETCH(double, from);
    QFETCH(double, in);
    QFETCH(double, out);
    QCOMPARE(PageZoom::Step(from, +1), in);
    QCOMPARE(PageZoom::Step(from, -1), out);
}

// Text that is no finite number means actual size, 1. A number outside the scale is pulled to its
// nearer end instead, so 40 becomes 5 and 0 becomes 0.25.
void tst_Shell::zoomStored_data()
{
    QTest::addColumn<QString>("stored"); // empty: no entry
    QTest::addColumn<double>("factor");
    QTest::newRow("nominal: nothing stored") << QString() << 1.0;
    QTest::newRow("nominal: stored") << QStringLiteral("1.5") << 1.5;
    QTest::newRow("robustness: not a number") << QStringLiteral("large") << 1.0;
    QTest::newRow("robustness: infinite") << QStringLiteral("inf") << 1.0;
    QTest::newRow("robustness: too large") << QStringLiteral("40") << 5.0;
    QTest::newRow("robustness: zero") << QStringLiteral("0") << 0.25;
}

void tst_Shell::zoomStored()
{
    QFETCH(QString, stored);
    QFETCH(double, factor);
    if (!stored.isEmpty())
        Store("PageZoom", stored);
    // The same factor is checked in three places: as read from the store, as held by the window's
    // zoom object after the start, and as applied to the view.
    QCOMPARE(StoredPageZoom(), factor);
    auto main = newMain();
    QCOMPARE(main->pageZoom()->factor(), factor);
    QCOMPARE(main->view()->zoomFactor(), factor);

    // Each step is stored at once, in the store's own number form; a step that changes
    // nothing writes nothing.
    Store("PageZoom", QStringLiteral("1"));
    // Brings all rows to the same factor, so that the next step is 1.1 whichever value the row
    // started with.
    main->pageZoom()->setFactor(1);
    Trigger(*main, "mnuViewZoomIn");
    QCOMPARE(Stored("PageZoom").toString(), QStringLiteral("1.1"));
    QCOMPARE(main->view()->zoomFactor(), 1.1);
    Trigger(*main, "mnuViewActualSize");
    QCOMPARE(Stored("PageZoom").toString(), QStringLiteral("1"));
    // A text the program would not write itself, so any write shows. The factor is 1 already, and
    // asking for actual size again must leave the text alone.
    Store("PageZoom", QStringLiteral("untouched"));
    Trigger(*main, "mnuViewActualSize");
    QCOMPARE(Stored("PageZoom").toString(), QStringLiteral("untouched"));
    // The ten entries of the window are another matter: closing stores them as before.
    main->close();
    QCOMPARE(Stored("PageZoom").toString(), QStringLiteral("untouched"));
}

void tst_Shell::latestBackup_data()
{
    // Files beside song.rpp, each "name@seconds ago"; a name ending in "/" is a folder.
    QTest::addColumn<QStringList>("files");
    // A relative path below the project's folder, which latestBackup() completes once the
    // temporary folder is known.
    QTest::addColumn<QString>("expected"); // empty: none
    QTest::newRow("nominal: none")
        << QStringList { QStringLiteral("other.rpp-bak@10") } << QString();
    QTest::newRow("nominal: beside")
        << QStringList { QStringLiteral("song.rpp-bak@10") } << QStringLiteral("song.rpp-bak");
    // The time of change decides, not the place: 100 seconds ago in the Backups folder beats 200
    // there and 300 beside the project.
    QTest::newRow("nominal: newest of the Backups folder")
        << QStringList { QStringLiteral("song.rpp-bak@300"),
               QStringLiteral("Backups/song-2026-12-24_1402.rpp-bak@100"),
               QStringLiteral("Backups/song-2026-12-24_1358.rpp-bak@200") }
        << QStringLiteral("Backups/song-2026-12-24_1402.rpp-bak");
    QTest::newRow("nominal: beside newer than the Backups folder") << QStringList {
        QStringLiteral("song.rpp-bak@10"), QStringLiteral("Backups/song-2026-12-24_1402.rpp@100")
    } << QStringLiteral("song.rpp-bak");
    QTest::newRow("nominal: a plain copy in the Backups folder")
        << QStringList { QStringLiteral("Backups/song.rpp@10") }
        << QStringLiteral("Backups/song.rpp");
    // The rightful backup is the oldest entry here, 50 seconds against 1. The others are ruled out
    // by name or kind: "song-2-" and "songs" belong to other projects, ".txt" and ".tmp" are the
    // wrong endings, and "song.rpp-bak/" is a folder.
    QTest::newRow("robustness: other projects' backups, however new")
        << QStringList { QStringLiteral("Backups/song-2-2026-12-24_1402.rpp-bak@1"),
               QStringLiteral("Backups/songs-2026-12-24_1402.rpp-bak@1"),
               QStringLiteral("Backups/song-2026-12-24_1402.txt@1"),
               QStringLiteral("Backups/song.rpp-bak.tmp@1"), QStringLiteral("songs.rpp-bak@1"),
               QStringLiteral("song.rpp-bak/@1"), QStringLiteral("Backups/song.rpp-bak@50") }
        << QStringLiteral("Backups/song.rpp-bak");
    // Equal times need a rule so that the choice does not depend on the order in which the folder
    // is listed; the later name, 1402 over 1401, wins.
    QTest::newRow("edge: the same time, the later name")
        << QStringList { QStringLiteral("Backups/song-2026-12-24_1402.rpp-bak@60"),
               QStringLiteral("Backups/song-2026-12-24_1401.rpp-bak@60") }
        << QStringLiteral("Backups/song-2026-12-24_1402.rpp-bak");
}

// Builds a project folder from the row, with file ages set by hand, and asks for its newest
// backup. The fresh temporary folder for each row keeps files of earlier rows from competing.
void tst_Shell::latestBackup()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Backups")));
    const QString project = folder.filePath(QStringLiteral("song.rpp"));
    WriteFile(project, "<REAPER_PROJECT\n>\n");
    // Read once, so that two entries with the same age get exactly the same time, as the last row
    // needs.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString &entry : std::as_const(files)) {
        const QString name = entry.section(QLatin1Char('@'), 0, 0);
        const QString path = folder.filePath(name);
        // A folder entry is made without a set time, so it is as new as can be and would win if
        // folders counted.
        if (name.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        WriteFile(path, "<REAPER_PROJECT\n>\n");
        QFile file(path);
        // Setting a time needs an open file. It happens after WriteFile has closed its own handle,
        // because a later write would move the time back to the present.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(now.addSecs(-entry.section(QLatin1Char('@'), 1).toInt()),
            QFileDevice::FileModificationTime));
    }
    // No backup is reported as an empty path; a found one comes back with native separators.
    QCOMPARE(CompareCommands::LatestBackup(project),
        expected.isEmpty() ? QString() : QDir::toNativeSeparators(folder.filePath(expected)));
}

// Follows the enabled state of the commands over four pages in turn: the help page, a project
// without backups, the same project while backups come and go, and a second project, before
// returning to the help page.
void tst_Shell::compareCommandsFollowTheProject()
{
    auto main = newMain();
    const auto enabled
        = [&main](const char *name) { return Child<QAction>(main.get(), name)->isEnabled(); };
    // The help page: nothing to compare; reading commands work on any page.
    QVERIFY(!enabled("mnuFileCompare"));
    QVERIFY(!enabled("mnuFileCompareBackup"));
    QVERIFY(!enabled("mnuViewProjectPage"));
    for (const char *name :
        { "mnuViewFind", "mnuViewZoomIn", "mnuViewActualSize", "mnuViewReload" })
        QVERIFY2(enabled(name), name);

    // A folder of its own, not the shared work folder, so that the backup files made here are the
    // ones that count for this project.
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("song.rpp"));
    QVERIFY(QFile::copy(Data("song.rpp"), project));
    LastUsedPaths().LastTemplateFile = Data("page.htm");
    // Connected before openProject() so that the end of the conversion is not missed. The signal's
    // first argument tells whether the conversion succeeded.
    QSignalSpy done(main.get(), &frmMain::conversionDone);
    main->openProject(project);
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 10000);
    QVERIFY(done.first().first().toBool());
    QVERIFY(enabled("mnuFileCompare"));
    QVERIFY(!enabled("mnuFileCompareBackup"));
    // The project's page is the one on show, so the command that leads back to it has nothing to
    // do.
    QVERIFY(!enabled("mnuViewProjectPage"));

    // REAPER's backups come and go as it saves; the command follows without the menu opening.
    const QString beside = folder.filePath(QStringLiteral("song.rpp-bak"));
    WriteFile(beside, ReadAll(project));
    // The change is noticed through the file system and arrives after a delay, so the state is
    // retried instead of read once.
    QTRY_VERIFY(enabled("mnuFileCompareBackup"));
    QVERIFY(QFile::remove(beside));
    QTRY_VERIFY(!enabled("mnuFileCompareBackup"));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Backups")));
    WriteFile(
        folder.filePath(QStringLiteral("Backups/song-2026-12-24_1402.rpp-bak")), ReadAll(project));
    QTRY_VERIFY(enabled("mnuFileCompareBackup"));

    // Another project's page takes its own backups; the help page none.
    const QString other = m_work.filePath(QStringLiteral("other.rpp"));
    // The work folder may hold this file from before, and QFile::copy refuses to overwrite.
    QFile::remove(other);
    QVERIFY(QFile::copy(Data("song.rpp"), other));
    // Without this the earlier signal would satisfy the wait below at once, before the second
    // project has been converted.
    done.clear();
    main->openProject(other);
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 10000);
    // The first project's backup still exists in its own folder, so the command must look beside
    // the new project and not keep its old answer.
    QVERIFY(!enabled("mnuFileCompareBackup"));
    QCOMPARE(main->compareCommands()->project(), other);
    main->ShowHelp();
    QVERIFY(!enabled("mnuFileCompare"));
}

// ---------------------------------------------------------------------------------------------

void tst_Shell::convertFirstShowing()
{
    auto main = newMain();
    frmConvert *convert = openConvert(*main);
    // Focus is set when the window is really shown, and the checks on focus and tab order below
    // depend on it.
    QVERIFY(QTest::qWaitForWindowExposed(convert));
    QCOMPARE(convert->windowTitle(), QStringLiteral("Convert Reaper Project"));
    // Without a parent the dialog is an independent window, so the main window has to destroy it
    // itself, as closeSequenceDiscardsDialogs() checks.
    QVERIFY(!convert->parent());
    QCOMPARE(convert->size(), QSize(546, 161));
    QCOMPARE(Child<QLabel>(convert, "Label1")->text(), QStringLiteral("Reaper Project File:"));
    QCOMPARE(Child<QLabel>(convert, "Label2")->text(), QStringLiteral("Output HTML File:"));
    QCOMPARE(Child<QLabel>(convert, "Label3")->text(), QStringLiteral("Conversion Template:"));
    QCOMPARE(Child<QLineEdit>(convert, "lbReaperFile")->geometry(), QRect(168, 16, 337, 19));
    QCOMPARE(Child<QPushButton>(convert, "OKButton")->geometry(), QRect(176, 120, 81, 25));
    QCOMPARE(Child<QLabel>(convert, "Label1")->font().family(), QStringLiteral("Liberation Mono"));
    QCOMPARE(Child<QLineEdit>(convert, "lbReaperFile")->font().family(),
        QStringLiteral("Liberation Sans"));
    // The starting point of the tab walk below: the first Tab must lead from here to Cancel.
    QCOMPARE(QApplication::focusWidget(), Child<QWidget>(convert, "OKButton"));

    // Tab order: OK, Cancel, the three boxes, the three pickers.
    const char *order[] = { "CancelButton", "lbReaperFile", "lbHTMLFile", "lbTemplateFile",
        "cmdReaperFile", "cmdHTMLFile", "cmdTemplateFile", "OKButton" };
    // The key goes to whichever widget has the focus, so each step starts from the result of the
    // one before. The list ends with OKButton to show that the order closes into a ring.
    for (const char *name : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
    }

    // A second Convert only brings the same dialog forward; Escape does not close it.
    Trigger(*main, "mnuFileConvert");
    QCOMPARE(main->convertDialog(), convert);
    // The dialog was opened without a modal loop, and Escape is expected to be ignored, so typed
    // paths are not lost to a stray key.
    QTest::keyClick(convert, Qt::Key_Escape);
    QVERIFY(convert->isVisible());
}

// The template box is filled by default and the project box by typing, which leaves the output
// file as the missing one. OK then shows a message, hides the dialog and takes over none of the
// texts.
void tst_Shell::convertMissingInformation()
{
    auto main = newMain();
    frmConvert *convert = openConvert(*main);
    QTest::keyClicks(Child<QLineEdit>(convert, "lbReaperFile"), QStringLiteral("song.rpp"));
    ModalAnswerer answer;
    SeenMessage seen;
    // Prepared before the click, since the message box runs its own event loop and Click returns
    // after it was answered.
    answer.answerMessage(QStringLiteral("OK"), &seen);
    Click(convert, "OKButton");
    QVERIFY(answer.done());
    QCOMPARE(seen.text, QStringLiteral("You must enter all information"));
    QCOMPARE(seen.caption, QStringLiteral("Mixscribe"));
    QCOMPARE(seen.buttons, QStringList { QStringLiteral("OK") });
    QVERIFY(!seen.hasIcon);
    QVERIFY(!convert->isVisible());
    QCOMPARE(LastUsedPaths().LastReaperFile, QString());

    Trigger(*main, "mnuFileConvert");
    QCOMPARE(main->convertDialog(), convert);
    // The dialog was hidden and not rebuilt, so what was typed is still there to be completed.
    QCOMPARE(Child<QLineEdit>(convert, "lbReaperFile")->text(), QStringLiteral("song.rpp"));
}

// Cancel leaves the paths in memory alone but only hides the dialog, so the edited text is back at
// the next opening. Closing the window by its frame behaves differently, as
// convertCloseButtonDiscards() shows.
void tst_Shell::convertCancelKeepsEdits()
{
    auto main = newMain();
    // Set after the start, which reads the store, and before the dialog is first opened, which is
    // when its boxes are filled from these paths.
    LastUsedPaths().LastHTMLFile = QStringLiteral("before.htm");
    frmConvert *convert = openConvert(*main);
    auto *box = Child<QLineEdit>(convert, "lbHTMLFile");
    box->clear();
    QTest::keyClicks(box, QStringLiteral("edited.htm"));
    Click(convert, "CancelButton");
    QVERIFY(!convert->isVisible());
    QCOMPARE(LastUsedPaths().LastHTMLFile, QStringLiteral("before.htm"));
    Trigger(*main, "mnuFileConvert");
    QCOMPARE(Child<QLineEdit>(convert, "lbHTMLFile")->text(), QStringLiteral("edited.htm"));
}

// Closing by the window frame destroys the dialog, so the typed text is gone and the next opening
// builds a new one from the paths in memory.
void tst_Shell::convertCloseButtonDiscards()
{
    auto main = newMain();
    LastUsedPaths().LastReaperFile = QStringLiteral("kept.rpp");
    QPointer<frmConvert> convert = openConvert(*main);
    Child<QLineEdit>(convert, "lbReaperFile")->setText(QStringLiteral("typed.rpp"));
    convert->close();
    // The dialog deletes itself through a posted deletion, which has to be delivered before the
    // pointer can be null.
    ProcessDeletions();
    QVERIFY(!convert);
    QCOMPARE(LastUsedPaths().LastReaperFile, QStringLiteral("kept.rpp"));
    convert = openConvert(*main);
    QCOMPARE(Child<QLineEdit>(convert, "lbReaperFile")->text(), QStringLiteral("kept.rpp"));
}

// A project that can't be read gives a message with the file, the line and the reason, and leaves
// no output file behind. The paths are stored in memory at OK, before the conversion starts, so
// they stay even though it fails.
void tst_Shell::convertReadFailure()
{
    auto main = newMain();
    frmConvert *convert = openConvert(*main);
    const QString output = m_work.filePath(QStringLiteral("failed.htm"));
    Child<QLineEdit>(convert, "lbReaperFile")->setText(Data("bad.rpp"));
    Child<QLineEdit>(convert, "lbHTMLFile")->setText(output);
    Child<QLineEdit>(convert, "lbTemplateFile")->setText(Data("page.htm"));
    ModalAnswerer answer;
    SeenMessage seen;
    answer.answerMessage(QStringLiteral("OK"), &seen);
    QVERIFY(ConvertAndWait(*main, convert));
    QVERIFY(answer.done());
    QCOMPARE(seen.text,
        QStringLiteral("Could not read the project file %1, line 3: type mismatch: "
                       "\"fast\" is not a number")
            .arg(Data("bad.rpp")));
    QCOMPARE(seen.caption, QStringLiteral("Mixscribe"));
    QVERIFY(!QFile::exists(output));
    // The paths were taken before the reading failed.
    QCOMPARE(LastUsedPaths().LastReaperFile, Data("bad.rpp"));
    QCOMPARE(LastUsedPaths().LastHTMLFile, output);

    // A box of blanks counts as filled and reaches the reader unchanged.
    Trigger(*main, "mnuFileConvert");
    Child<QLineEdit>(convert, "lbReaperFile")->setText(QStringLiteral("   "));
    answer.answerMessage(QStringLiteral("OK"), &seen);
    QVERIFY(ConvertAndWait(*main, convert));
    QVERIFY(answer.done());
    // The message puts a blank, then the three typed blanks, then the colon after "file", which
    // makes four blanks in a row. Trimmed input would leave fewer.
    QVERIFY2(seen.text.startsWith(QStringLiteral("Could not read the project file    : ")),
        qPrintable(seen.text));
    QCOMPARE(LastUsedPaths().LastReaperFile, QStringLiteral("   "));
}

// Covers the three ways out of the overwrite question; closing the box without a choice has to be
// as harmless to the old page as Cancel.
void tst_Shell::convertOverwrite_data()
{
    QTest::addColumn<QString>("button"); // empty: the box is closed without a button
    QTest::addColumn<bool>("replaced");
    QTest::newRow("nominal: OK replaces the page") << QStringLiteral("OK") << true;
    QTest::newRow("nominal: Cancel keeps the old page") << QStringLiteral("Cancel") << false;
    QTest::newRow("robustness: closing the box counts as Cancel") << QString() << false;
}

void tst_Shell::convertOverwrite()
{
    QFETCH(QString, button);
    QFETCH(bool, replaced);
    const QString output = m_work.filePath(QStringLiteral("existing.htm"));
    QFile::remove(output);
    // The existing file is what brings up the question, and its text shows afterwards whether it
    // was replaced.
    WriteFile(output, "old page");
    auto main = newMain();
    // Remembered to prove that after Cancel the window still shows the page it showed before.
    const QUrl before = main->view()->url();
    frmConvert *convert = openConvert(*main);
    Child<QLineEdit>(convert, "lbReaperFile")->setText(Data("song.rpp"));
    Child<QLineEdit>(convert, "lbHTMLFile")->setText(output);
    Child<QLineEdit>(convert, "lbTemplateFile")->setText(Data("page.htm"));
    ModalAnswerer answer;
    SeenMessage seen;
    // Registered before the conversion starts, because the question comes up while ConvertAndWait
    // is still waiting for the end signal.
    answer.answerMessage(button, &seen);
    QVERIFY(ConvertAndWait(*main, convert));
    QVERIFY(answer.done());
    QCOMPARE(seen.buttons, QStringList({ QStringLiteral("OK"), QStringLiteral("Cancel") }));
    QVERIFY(!seen.hasIcon);
    QVERIFY(!seen.caption.isEmpty());
    QVERIFY(seen.text.contains(output));
    QVERIFY(!convert->isVisible());
    if (replaced) {
        QVERIFY(ReadAll(output).contains("First page"));
        // The view loads pages in the background, so its address is retried until it changes.
        QTRY_COMPARE(main->view()->url(), QUrl::fromLocalFile(output));
    } else {
        QCOMPARE(ReadAll(output), QByteArray("old page"));
        // An unwanted page change would also arrive late. The short wait gives it time to show
        // before the address is compared.
        QTest::qWait(50);
        QCOMPARE(main->view()->url(), before);
    }
}

// The plain case from OK to the stored paths: the page is written, the view moves to it, the paths
// go into memory, and closing the window puts them in the store.
void tst_Shell::convertSuccessShowsPage()
{
    const QString output = m_work.filePath(QStringLiteral("new.htm"));
    // No answer is prepared in this test, so the overwrite question must not come up.
    QFile::remove(output);
    auto main = newMain();
    frmConvert *convert = openConvert(*main);
    Child<QLineEdit>(convert, "lbReaperFile")->setText(Data("song.rpp"));
    Child<QLineEdit>(convert, "lbHTMLFile")->setText(output);
    Child<QLineEdit>(convert, "lbTemplateFile")->setText(Data("page.htm"));
    QVERIFY(ConvertAndWait(*main, convert));
    QVERIFY(!convert->isVisible());
    const QByteArray page = ReadAll(output);
    QVERIFY2(page.contains("Track Drums"), page.constData());
    QVERIFY(page.contains("Track Bass"));
    QTRY_COMPARE(main->view()->url(), QUrl::fromLocalFile(output));
    QCOMPARE(LastUsedPaths().LastReaperFile, Data("song.rpp"));
    QCOMPARE(LastUsedPaths().LastHTMLFile, output);
    QCOMPARE(LastUsedPaths().LastTemplateFile, Data("page.htm"));

    main->close();
    QCOMPARE(Stored("LastReaperFile").toString(), Data("song.rpp"));
    QCOMPARE(Stored("LastHTMLFile").toString(), output);
    QCOMPARE(Stored("LastTemplateFile").toString(), Data("page.htm"));
}

// The three picker buttons, with a rejected and an accepted file dialog. A rejected dialog leaves
// the box alone, an accepted one replaces its text.
void tst_Shell::pickerCancelAndPick()
{
    auto main = newMain();
    frmConvert *convert = openConvert(*main);
    auto *box = Child<QLineEdit>(convert, "lbReaperFile");
    QCOMPARE(box->text(), QString());

    struct Seen
    {
        QString title;
        QStringList filters;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        QStringList selected;
    } seen;
    // The handler records what it sees while the file dialog is open, since the dialog may be gone
    // once Click returns. The comparisons then run in the test body.
    auto record = [&seen](QFileDialog *dialog) {
        seen.title = dialog->windowTitle();
        seen.filters = dialog->nameFilters();
        seen.mode = dialog->acceptMode();
        seen.selected = dialog->selectedFiles();
    };
    ModalAnswerer answer;
    answer.expect<QFileDialog>([&](QFileDialog *dialog) {
        record(dialog);
        dialog->reject();
    });
    Click(convert, "cmdReaperFile");
    QVERIFY(answer.done());
    QCOMPARE(seen.title, QStringLiteral("Open Reaper Project File"));
    QCOMPARE(seen.filters, QStringList { QStringLiteral("Reaper Files (*.rpp)") });
    QCOMPARE(seen.mode, QFileDialog::AcceptOpen);
    QCOMPARE(box->text(), QString());

    // A pick replaces the box's text; the dialog starts from that text next time.
    const QString picked = m_work.filePath(QStringLiteral("picked.htm"));
    auto *html = Child<QLineEdit>(convert, "lbHTMLFile");
    html->setText(QStringLiteral("typed.htm"));
    answer.expect<QFileDialog>([&](QFileDialog *dialog) {
        record(dialog);
        // Typed text would open the completer's popup over the buttons.
        Child<QLineEdit>(dialog, "fileNameEdit")->setText(picked);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        // The test relies on Qt's own file dialog here, whose name field is called fileNameEdit
        // and whose accept button in save mode is Save.
        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    });
    Click(convert, "cmdHTMLFile");
    QVERIFY(answer.done());
    QCOMPARE(seen.title, QStringLiteral("Save as HTML File"));
    QCOMPARE(seen.mode, QFileDialog::AcceptSave);
    // Recorded before the new path was entered, so this is the name the dialog opened with: the
    // text typed into the box. Just the last part is compared, as the dialog completes it with a
    // folder.
    QCOMPARE(seen.selected.value(0).section(QLatin1Char('/'), -1), QStringLiteral("typed.htm"));
    QCOMPARE(html->text(), QDir::toNativeSeparators(picked));

    auto *templ = Child<QLineEdit>(convert, "lbTemplateFile");
    const QString before = templ->text();
    answer.expect<QFileDialog>([&](QFileDialog *dialog) {
        record(dialog);
        dialog->reject();
    });
    Click(convert, "cmdTemplateFile");
    QVERIFY(answer.done());
    QVERIFY(seen.title.contains(QStringLiteral("Template")));
    // Every format a template may have is offered.
    QCOMPARE(seen.filters,
        QStringList({ QStringLiteral("Template HTML Files (*.htm)"),
            QStringLiteral("Text Files (*.txt)"), QStringLiteral("CSV Templates (*.csv)"),
            QStringLiteral("TSV Templates (*.tsv)"), QStringLiteral("Markdown Templates (*.md)"),
            QStringLiteral("JSON Templates (*.json)"),
            QStringLiteral("All Templates (*.htm *.html *.txt *.csv *.tsv *.md *.json)") }));
    // Cancelling keeps a text that was already there, not just an empty box as in the first case.
    QCOMPARE(templ->text(), before);
}

// The input holds pairs of description and patterns divided by bars, and the result is a list in
// the form Qt's file dialog takes. A description that already names its patterns stays as it is;
// otherwise they are added, so "Pages" with "*.htm;*.html" becomes "Pages (*.htm *.html)".
void tst_Shell::fileDialogFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nominal: one pair") << QStringLiteral("Reaper Files (*.rpp)|*.rpp")
                                       << QStringList { QStringLiteral("Reaper Files (*.rpp)") };
    QTest::newRow("nominal: two pairs")
        << QStringLiteral("Template HTML Files (*.htm)|*.htm|Text Files (*.txt)|*.txt")
        << QStringList { QStringLiteral("Template HTML Files (*.htm)"),
               QStringLiteral("Text Files (*.txt)") };
    QTest::newRow("nominal: description without patterns") << QStringLiteral(
        "Pages|*.htm;*.html") << QStringList { QStringLiteral("Pages (*.htm *.html)") };
    // "Odd" has no patterns after it and is dropped, while the complete pair before it is kept.
    QTest::newRow("robustness: unpaired description")
        << QStringLiteral("All (*.*)|*.*|Odd") << QStringList { QStringLiteral("All (*.*)") };
}

void tst_Shell::fileDialogFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(frmConvert::FileDialogFilters(filter), expected);
}

// ---------------------------------------------------------------------------------------------

void tst_Shell::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The action travels as an int, which Qt Test can store and print without registering the
    // enum.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("resources");
    // Fills a row from the arguments after the program's name. The paths default to empty, so a
    // usage error needs no more than its action.
    const auto row = [](const char *name, QStringList arguments, CommandLine::Action action,
                         const char *project = "", const char *pdf = "", const char *templ = "",
                         const char *resources = "") {
        // The parser expects the program's name first, as in the list the application gets at its
        // start.
        arguments.prepend(QStringLiteral("mixscribe"));
        QTest::newRow(name) << arguments << int(action) << QString::fromUtf8(project)
                            << QString::fromUtf8(pdf) << QString::fromUtf8(templ)
                            << QString::fromUtf8(resources);
    };
    const QString song = QStringLiteral("song.rpp");
    const QString out = QStringLiteral("out.pdf");
    const QString t = QStringLiteral("-t");
    const QString pdf = QStringLiteral("--pdf");
    const QString tpl = QStringLiteral("my.htm");
    row("nominal: nothing, the help page", {}, CommandLine::Window);
    row("nominal: a project", { song }, CommandLine::Window, "song.rpp");
    row("nominal: a project and a template", { song, t, tpl }, CommandLine::Window, "song.rpp", "",
        "my.htm");
    row("nominal: a PDF", { pdf, out, song }, CommandLine::Pdf, "song.rpp", "out.pdf");
    row("nominal: a PDF, options after the project",
        { song, pdf, out, QStringLiteral("--template"), tpl }, CommandLine::Pdf, "song.rpp",
        "out.pdf", "my.htm");
    const QString resources = QStringLiteral("--reaper-resources");
    row("nominal: a PDF checked against other plug-in lists",
        { pdf, out, song, resources, QStringLiteral("/mnt/REAPER") }, CommandLine::Pdf, "song.rpp",
        "out.pdf", "", "/mnt/REAPER");
    // The plug-in list option is accepted together with --pdf and a folder that is not empty. The
    // two usage rows cover one missing condition each.
    row("usage: plug-in lists without a PDF", { song, resources, QStringLiteral("/mnt/REAPER") },
        CommandLine::UsageError);
    row("usage: plug-in lists of no folder", { pdf, out, song, resources, QString() },
        CommandLine::UsageError);
    row("nominal: help", { QStringLiteral("--help") }, CommandLine::Help);
    row("nominal: version", { QStringLiteral("-v") }, CommandLine::Version);
    // A template or a PDF makes sense with a project alone, and the project and the --pdf option
    // may be given once. The rows below break one of these rules at a time.
    row("usage: a template without a project", { t, tpl }, CommandLine::UsageError);
    row("usage: --pdf without its file", { song, pdf }, CommandLine::UsageError);
    row("usage: --pdf without a project", { pdf, out }, CommandLine::UsageError);
    row("usage: two projects", { song, song }, CommandLine::UsageError);
    row("usage: --pdf twice", { pdf, out, pdf, out, song }, CommandLine::UsageError);
    row("usage: unknown option", { QStringLiteral("--force"), song }, CommandLine::UsageError);
}

void tst_Shell::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    const CommandLine command = ParseCommandLine(arguments);
    QCOMPARE(int(command.action), action);
    // An error text must be there for a usage error and must be absent otherwise, so callers can
    // rely on either of the two.
    QCOMPARE(command.error.isEmpty(), action != CommandLine::UsageError);
    // With a usage error the paths carry no promise, so they are not compared.
    if (action == CommandLine::UsageError)
        return;
    QTEST(command.projectPath, "project");
    QTEST(command.pdfPath, "pdf");
    QTEST(command.templatePath, "templ");
    QTEST(command.reaperResources, "resources");
}

// The file name is derived from the project's path and the template's ending, so two projects with
// the same name in different folders do not overwrite each other's page. The project files need
// not exist, as the names here are made up.
void tst_Shell::cachePageOnePerProjectPath()
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // In test mode Qt ignores XDG_CACHE_HOME and uses a fixed test folder, so the mode is off
    // while the paths are checked and on again at the end.
    QStandardPaths::setTestModeEnabled(false);
    const QString templ = QStringLiteral("/t/default_template.htm");
    const QString a = CachePagePath(QStringLiteral("/songs/a/song.rpp"), templ);
    QVERIFY2(a.startsWith(QDir::toNativeSeparators(cache.path())), qPrintable(a));
    // Asking for the path also creates the folder, so the caller can write the page straight away.
    QVERIFY(QFileInfo(a).absoluteDir().exists());
    QVERIFY(QFileInfo(a).fileName().startsWith(QStringLiteral("song-")));
    QVERIFY(a.endsWith(QStringLiteral(".htm")));
    // The same path, however written, gives the same page; another folder another page.
    QCOMPARE(CachePagePath(QStringLiteral("/songs/a/../a/song.rpp"), templ), a);
    // Both projects are called song.rpp, so the difference has to come from the folder.
    QVERIFY(CachePagePath(QStringLiteral("/songs/b/song.rpp"), templ) != a);
    QVERIFY(CachePagePath(QStringLiteral("/songs/a/song.rpp"), QStringLiteral("/t/sheet.TXT"))
                .endsWith(QStringLiteral(".txt")));
    // A page in a data format is shown as text too: the view would offer a CSV for download.
    for (const char *data : { "/t/track_sheet.CSV", "/t/a.tsv", "/t/session.md", "/t/a.json" })
        QVERIFY(CachePagePath(QStringLiteral("/songs/a/song.rpp"), QString::fromLatin1(data))
                    .endsWith(QStringLiteral(".txt")));
    QStandardPaths::setTestModeEnabled(true);
    qunsetenv("XDG_CACHE_HOME");
}

// Save Page As offers a data-format page under its own format; a page of a ".txt" or HTML
// template, and one shown without a template, as ".htm", as before.
void tst_Shell::savedCopyKeepsItsFormat()
{
    // The ending is compared without regard to case, so ".CSV" gives ".csv". The filter has the
    // form that FileDialogFilters() takes apart. A ".txt" template is offered as ".htm" here,
    // although CachePagePath() keeps ".txt" for the page on show.
    const struct
    {
        const char *templ;
        const char *suffix;
        const char *filter;
    } cases[] = {
        { "/t/track_sheet.CSV", ".csv", "CSV Files (*.csv)|*.csv" },
        { "/t/a.tsv", ".tsv", "TSV Files (*.tsv)|*.tsv" },
        { "/t/session.md", ".md", "Markdown Files (*.md)|*.md" },
        { "/t/a.json", ".json", "JSON Files (*.json)|*.json" },
        { "/t/sheet.txt", ".htm", "HTML Files (*.htm)|*.htm" },
        { "/t/default_template.htm", ".htm", "HTML Files (*.htm)|*.htm" },
        { "", ".htm", "HTML Files (*.htm)|*.htm" },
    };
    for (const auto &c : cases) {
        const SavedPageKind kind = SavedPageKindFor(QString::fromLatin1(c.templ));
        QCOMPARE(kind.suffix, QString::fromLatin1(c.suffix));
        QCOMPARE(kind.filter, QString::fromLatin1(c.filter));
    }
}

// A page of a data format written where the user chose is shown through a copy as text, the
// same bytes; the view would offer the CSV file for download.
void tst_Shell::dataPageShownAsText()
{
    QTemporaryDir out;
    ConversionRequest request;
    request.projectPath = QStringLiteral(BIN_DIR "/samples/sample.rpp");
    request.outputPath = out.filePath(QStringLiteral("sheet.csv"));
    request.templatePath = QStringLiteral(BIN_DIR "/templates/track_sheet.csv");
    // Called directly and not through a window, so the conversion is finished when the call
    // returns and its outcome can be read at once.
    const ConversionOutcome outcome = RunConversion(request);
    QVERIFY2(outcome.ok(), qPrintable(outcome.generated.message));
    // The file asked for stays sheet.csv, and the outcome names a second file for the view.
    QVERIFY2(outcome.shownPath.endsWith(QStringLiteral(".txt")), qPrintable(outcome.shownPath));
    QFile page(request.outputPath), shown(outcome.shownPath);
    QVERIFY(page.open(QIODevice::ReadOnly) && shown.open(QIODevice::ReadOnly));
    const QByteArray bytes = page.readAll();
    // Makes sure the page holds the sheet's heading row, since two empty files would pass the
    // comparison below.
    QVERIFY(bytes.startsWith("Number,Name,"));
    QCOMPARE(shown.readAll(), bytes);
}

void tst_Shell::changePageOnePerPair()
{
    const QString templ = QStringLiteral("/t/default_changes.htm");
    const QString a = QStringLiteral("/songs/a/song.rpp");
    const QString bak = QStringLiteral("/songs/a/song.rpp-bak");
    // The older state comes first and the newer second. The page takes its name from the newer
    // one, so song.rpp-bak against song.rpp gives a name starting with "song-changes-".
    const QString page = ChangePagePath(bak, a, templ);
    QVERIFY(QFileInfo(page).fileName().startsWith(QStringLiteral("song-changes-")));
    QVERIFY(page.endsWith(QStringLiteral(".htm")));
    QCOMPARE(ChangePagePath(QStringLiteral("/songs/a/../a/song.rpp-bak"), a, templ), page);
    // Never the project's own page, and each pair, each way round, a page of its own.
    QVERIFY(page != CachePagePath(a, QStringLiteral("/t/default_template.htm")));
    // Swapping the two files describes the opposite changes, so the pair's order is part of the
    // name.
    QVERIFY(ChangePagePath(a, bak, templ) != page);
    QVERIFY(ChangePagePath(QStringLiteral("/songs/a/v1.rpp"), a, templ) != page);
    QVERIFY(
        ChangePagePath(bak, a, QStringLiteral("/t/changes.txt")).endsWith(QStringLiteral(".txt")));

    const ConversionRequest request = ChangePageRequest(bak, a);
    QCOMPARE(request.oldProjectPath, bak);
    QCOMPARE(request.projectPath, a);
    QCOMPARE(request.templatePath, DefaultChangeTemplateFile());
    QCOMPARE(request.outputPath, ChangePagePath(bak, a, DefaultChangeTemplateFile()));
    // The page lies at a path the program worked out itself, not one the user chose, so replacing
    // an older one raises no question.
    QVERIFY(request.replaceWithoutAsking);
    QCOMPARE(QFileInfo(DefaultChangeTemplateFile()).absolutePath(),
        QFileInfo(DefaultTemplateFile()).absolutePath());
}

// The country decides, not the language: English gives Letter for the United States and Canada but
// A4 for the United Kingdom, and French Canada gets Letter as well.
void tst_Shell::pdfPaperFromLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("paper");
    QTest::newRow("nominal: United States") << QStringLiteral("en_US") << int(QPageSize::Letter);
    QTest::newRow("nominal: Canada, English") << QStringLiteral("en_CA") << int(QPageSize::Letter);
    QTest::newRow("nominal: Canada, French") << QStringLiteral("fr_CA") << int(QPageSize::Letter);
    QTest::newRow("nominal: Mexico") << QStringLiteral("es_MX") << int(QPageSize::Letter);
    QTest::newRow("nominal: United Kingdom") << QStringLiteral("en_GB") << int(QPageSize::A4);
    QTest::newRow("nominal: Germany") << QStringLiteral("de_DE") << int(QPageSize::A4);
    QTest::newRow("nominal: Japan") << QStringLiteral("ja_JP") << int(QPageSize::A4);
    QTest::newRow("edge: C locale, A4 as most of the world")
        << QStringLiteral("C") << int(QPageSize::A4);
}

void tst_Shell::pdfPaperFromLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, paper);
    const QPageLayout layout = PdfPageLayout(QLocale(locale));
    QCOMPARE(int(layout.pageSize().id()), paper);
    QCOMPARE(layout.orientation(), QPageLayout::Portrait);
}

// Follows a choice from the lists through OK into memory, through the closing of the window into
// the store, and from there into the lists of the next start.
void tst_Shell::preferencesOk()
{
    auto main = newMain();
    ModalAnswerer answer;
    answer.expect<frmPreferences>([](frmPreferences *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(dialog->parentWidget(), dialog->window()->parentWidget());
        // With the focus on OK from the start, the dialog can be accepted by keyboard without
        // touching the lists.
        QCOMPARE(QApplication::focusWidget(), Child<QWidget>(dialog, "OKButton"));
        auto *list = Child<QComboBox>(dialog, "dropListSeperator");
        QCOMPARE(list->count(), 4);
        QTest::keyClick(list, Qt::Key_End); // "Tab"
        // One step down from "Short" is "Long". The date list is left alone, which shows that the
        // three lists are taken over independently.
        QTest::keyClick(Child<QComboBox>(dialog, "dropTimeFormat"), Qt::Key_Down);
        Click(dialog, "OKButton");
    });
    Trigger(*main, "mnuFilePrefs");
    QVERIFY(answer.done());
    // The dialog still exists after OK, hidden and owned by the main window.
    QCOMPARE(main->preferencesDialog()->parentWidget(), main.get());
    QCOMPARE(Preferences().ListSeparator, QStringLiteral("Tab"));
    QCOMPARE(Preferences().DateFormat, QStringLiteral("Short"));
    QCOMPARE(Preferences().TimeFormat, QStringLiteral("Long"));
    // Nothing reaches the store before the window closes; then the next start shows "Tab".
    QVERIFY(!Stored("ListSeparator").isValid());
    main->close();
    QCOMPARE(Stored("ListSeparator").toString(), QStringLiteral("Tab"));
    // Clears the memory, so the "Tab" seen in the second window can have come from the store
    // alone.
    Preferences() = DisplayPreferences();
    main.reset();
    auto next = newMain();
    QString shown;
    answer.expect<frmPreferences>([&shown](frmPreferences *dialog) {
        shown = Child<QComboBox>(dialog, "dropListSeperator")->currentText();
        Click(dialog, "OKButton");
    });
    Trigger(*next, "mnuFilePrefs");
    QCOMPARE(shown, QStringLiteral("Tab"));
}

// Cancel drops nothing from the dialog itself: the list keeps the new choice while Preferences()
// keeps the old value. Opening again and pressing OK without a change therefore takes over the
// choice that was cancelled before.
void tst_Shell::preferencesCancelKeepsListsNotValues()
{
    auto main = newMain();
    ModalAnswerer answer;
    answer.expect<frmPreferences>([](frmPreferences *dialog) {
        QTest::keyClick(Child<QComboBox>(dialog, "dropDateFormat"), Qt::Key_Down);
        Click(dialog, "CancelButton");
    });
    Trigger(*main, "mnuFilePrefs");
    QVERIFY(answer.done());
    QCOMPARE(Preferences().DateFormat, QStringLiteral("Short"));

    QString shown;
    answer.expect<frmPreferences>([&shown](frmPreferences *dialog) {
        shown = Child<QComboBox>(dialog, "dropDateFormat")->currentText();
        Click(dialog, "OKButton");
    });
    Trigger(*main, "mnuFilePrefs");
    QVERIFY(answer.done());
    QCOMPARE(shown, QStringLiteral("Long"));
    QCOMPARE(Preferences().DateFormat, QStringLiteral("Long"));
}

void tst_Shell::preferencesDefaultsThenCancel()
{
    auto main = newMain();
    // Set after the start and before the first opening, because the new dialog fills its lists
    // from these values.
    Preferences() = DisplayPreferences { QStringLiteral("Comma"), QStringLiteral("Long"),
        QStringLiteral("Long") };
    ModalAnswerer answer;
    QString shown;
    answer.expect<frmPreferences>([&shown](frmPreferences *dialog) {
        QCOMPARE(
            Child<QComboBox>(dialog, "dropListSeperator")->currentText(), QStringLiteral("Comma"));
        Click(dialog, "cmdDefaults");
        // Defaults take effect at once, before any OK, and the dialog stays open.
        QCOMPARE(Preferences().ListSeparator, QStringLiteral("<BR>"));
        QVERIFY(dialog->isVisible());
        shown = Child<QComboBox>(dialog, "dropListSeperator")->currentText();
        Click(dialog, "CancelButton");
    });
    Trigger(*main, "mnuFilePrefs");
    QVERIFY(answer.done());
    QCOMPARE(shown, QStringLiteral("<BR>"));
    // Cancel does not bring back "Comma" and "Long", as the Defaults button had already changed
    // the values in memory.
    QCOMPARE(Preferences().ListSeparator, QStringLiteral("<BR>"));
    QCOMPARE(Preferences().DateFormat, QStringLiteral("Short"));
    QCOMPARE(Preferences().TimeFormat, QStringLiteral("Short"));
}

// REAPER's resource folder: stored at OK and used by the next pages at once; Defaults goes back to
// REAPER's own place, which the empty field shows.
void tst_Shell::preferencesReaperResources()
{
    auto main = newMain();
    // The folder is not created, so the field has to accept a path that does not exist.
    const QString folder = QDir::toNativeSeparators(m_work.filePath(QStringLiteral("REAPER")));
    ModalAnswerer answer;
    answer.expect<frmPreferences>([&](frmPreferences *dialog) {
        auto *box = Child<QLineEdit>(dialog, "lbReaperResources");
        QCOMPARE(box->text(), QString());
        QCOMPARE(box->placeholderText(), QDir::toNativeSeparators(DefaultReaperResources()));
        QTest::keyClicks(box, folder);
        Click(dialog, "OKButton");
    });
    Trigger(*main, "mnuFilePrefs");
    QVERIFY(answer.done());
    // This entry is written at OK, unlike the three lists, which wait for the window to close.
    QCOMPARE(Stored("ReaperResources").toString(), folder);
    QCOMPARE(StoredReaperResources(), folder);
    // The lists in use must follow at once, without a restart, so that the next page is made with
    // the new folder.
    QCOMPARE(RunPlugins()->folder(), folder);

    QString shown;
    answer.expect<frmPreferences>([&](frmPreferences *dialog) {
        shown = Child<QLineEdit>(dialog, "lbReaperResources")->text();
        Click(dialog, "cmdDefaults");
        QCOMPARE(Child<QLineEdit>(dialog, "lbReaperResources")->text(), QString());
        Click(dialog, "OKButton");
    });
    Trigger(*main, "mnuFilePrefs");
    QVERIFY(answer.done());
    QCOMPARE(shown, folder);
    // The entry is removed, not stored empty, and with it gone the default folder is in use again.
    QVERIFY(!Stored("ReaperResources").isValid());
    QCOMPARE(RunPlugins()->folder(), QDir::toNativeSeparators(DefaultReaperResources()));
}

// Closing by the frame destroys the dialog, so the changed choice is lost and the next opening
// starts from Preferences(). With Cancel the choice would have stayed in the list.
void tst_Shell::preferencesCloseButtonDiscards()
{
    auto main = newMain();
    ModalAnswerer answer;
    answer.expect<frmPreferences>([](frmPreferences *dialog) {
        QTest::keyClick(Child<QComboBox>(dialog, "dropListSeperator"), Qt::Key_Down);
        QTest::keyClick(dialog, Qt::Key_Escape); // no cancel button: stays open
        QVERIFY(dialog->isVisible());
        dialog->close();
    });
    Trigger(*main, "mnuFilePrefs");
    QVERIFY(answer.done());
    // Delivers the posted deletion; before that the main window could still hand out the closed
    // dialog.
    ProcessDeletions();
    QVERIFY(!main->preferencesDialog());
    QCOMPARE(Preferences().ListSeparator, QStringLiteral("<BR>"));

    QString shown;
    answer.expect<frmPreferences>([&shown](frmPreferences *dialog) {
        shown = Child<QComboBox>(dialog, "dropListSeperator")->currentText();
        Click(dialog, "CancelButton");
    });
    Trigger(*main, "mnuFilePrefs");
    QCOMPARE(shown, QStringLiteral("<BR>"));
}

// Shows that a conversion uses the preferences as they are in memory, with no save or restart
// between OK in the one dialog and OK in the other.
void tst_Shell::preferencesReachTheNextConversion()
{
    const QString output = m_work.filePath(QStringLiteral("lists.htm"));
    QFile::remove(output);
    auto main = newMain();
    ModalAnswerer answer;
    answer.expect<frmPreferences>([](frmPreferences *dialog) {
        auto *list = Child<QComboBox>(dialog, "dropListSeperator");
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down); // "Comma"
        Click(dialog, "OKButton");
    });
    Trigger(*main, "mnuFilePrefs");
    QVERIFY(answer.done());
    frmConvert *convert = openConvert(*main);
    Child<QLineEdit>(convert, "lbReaperFile")->setText(Data("song.rpp"));
    Child<QLineEdit>(convert, "lbHTMLFile")->setText(output);
    Child<QLineEdit>(convert, "lbTemplateFile")->setText(Data("page.htm"));
    QVERIFY(ConvertAndWait(*main, convert));
    const QByteArray page = ReadAll(output);
    // The marker names are joined by the chosen separator, so "Comma" gives "Intro,Verse"; the
    // brackets come with the page's own text.
    QVERIFY2(page.contains("[Intro,Verse]"), page.constData());
}

// ---------------------------------------------------------------------------------------------

void tst_Shell::aboutLabelsAndKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("nominal: Enter") << int(Qt::Key_Return);
    QTest::newRow("nominal: Escape") << int(Qt::Key_Escape);
    // Zero stands for no key at all and sends the test to the button instead.
    QTest::newRow("nominal: OK button") << 0;
}

void tst_Shell::aboutLabelsAndKeys()
{
    QFETCH(int, key);
    auto main = newMain();
    // The box is opened twice because it is destroyed after use; the second round proves that it
    // can be built again with the same content.
    for (int opening = 0; opening < 2; ++opening) {
        ModalAnswerer answer;
        QPointer<frmAbout> seen;
        answer.expect<frmAbout>([&](frmAbout *box) {
            seen = box;
            QCOMPARE(box->windowTitle(), QStringLiteral("About Mixscribe"));
            QCOMPARE(box->parentWidget(), main.get());
            QCOMPARE(Child<QLabel>(box, "lblTitle")->text(), QStringLiteral("Mixscribe"));
            QCOMPARE(Child<QLabel>(box, "lblVersion")->text(), QStringLiteral("Version 1.0.6"));
            QCOMPARE(Child<QLabel>(box, "lblDescription")->text(),
                QStringLiteral("Mixscribe converts Reaper project files into an HTML "
                               "formatted pages."));
            QVERIFY(!Child<QLabel>(box, "lblDisclaimer")->text().isEmpty());
            QCOMPARE(
                Child<QPushButton>(box, "cmdSysInfo")->text(), QStringLiteral("&System Info..."));
            QCOMPARE(box->size(), QSize(391, 223));
            // Both lines of the separator, under one name.
            QCOMPARE(box->findChildren<QWidget *>(QStringLiteral("Line1")).size(), 2);
            // Each of the three ways must end the box's modal loop, or the command below would not
            // return.
            if (key)
                QTest::keyClick(box, Qt::Key(key));
            else
                Click(box, "cmdOK");
        });
        Trigger(*main, "mnuHelpAbout");
        QVERIFY(answer.done());
        QVERIFY(!seen); // discarded, so the next opening loads afresh
    }
}

// Without a program to start, the button shows a message on top of the about box, and the about
// box is still usable afterwards.
void tst_Shell::sysInfoWithoutTool()
{
    QTemporaryDir empty;
    // An empty folder as the whole search path guarantees that no installed tool is found on the
    // machine running the test.
    qputenv("PATH", QFile::encodeName(empty.path()));
    auto main = newMain();
    ModalAnswerer answer;
    SeenMessage seen;
    answer.expect<frmAbout>([&](frmAbout *box) {
        // Registered from inside the first handler, since the message opens while the about box is
        // still being answered. Click then returns when the message is gone.
        answer.answerMessage(QStringLiteral("OK"), &seen);
        Click(box, "cmdSysInfo");
        QVERIFY(box->isVisible()); // the box stays open
        Click(box, "cmdOK");
    });
    Trigger(*main, "mnuHelpAbout");
    QVERIFY(answer.done());
    QCOMPARE(seen.text, QStringLiteral("System Information Is Unavailable At This Time"));
    QCOMPARE(seen.caption, QStringLiteral("Mixscribe"));
    QCOMPARE(seen.buttons, QStringList { QStringLiteral("OK") });
}

// Puts a small script under the name of a known tool on the search path and waits for the file
// that the script leaves behind.
void tst_Shell::sysInfoWithToolOnPath()
{
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("started"));
    // The second program on the list: the first one is not there.
    const QString tool = bin.filePath(SystemInfoPrograms().value(1));
    // The script uses nothing but the shell itself: ":" is built in and the redirection creates
    // the marker. Other commands would not be found, as the search path holds just this folder.
    WriteFile(tool, "#!/bin/sh\n: > '" + QFile::encodeName(marker) + "'\n");
    // A file without the execute right would not be started and would be passed over in the
    // search.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin.path()));

    auto main = newMain();
    ModalAnswerer answer;
    answer.expect<frmAbout>([&](frmAbout *box) {
        Click(box, "cmdSysInfo");
        Click(box, "cmdOK");
    });
    Trigger(*main, "mnuHelpAbout");
    QVERIFY(answer.done());
    // The tool runs as a process of its own, so its marker can appear after the box has closed.
    QTRY_VERIFY(QFile::exists(marker));
    // A visible message box here would mean that the program also reported the tool as
    // unavailable.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QMessageBox *>(w) || !w->isVisible());
}

// ---------------------------------------------------------------------------------------------

namespace {

// Written in capitals on purpose: getKeyValue() asks in lower case, which checks that the look-up
// ignores case as a registry does.
const QByteArray KeyPath = QByteArrayLiteral("SOFTWARE\\Test");

} // namespace

// Three outcomes are told apart. A string or 32-bit number replaces the text, another type
// succeeds and leaves the caller's text as it was, and a failure empties it.
void tst_Shell::getKeyValue_data()
{
    QTest::addColumn<bool>("hasKey");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("expectedResult");
    QTest::addColumn<QString>("expectedText");

    const QString entry = QStringLiteral("entry text");
    QTest::newRow("nominal: string")
        << true << quint32(Registry::String) << QByteArray("C:\\Tools\\info.exe") << true
        << QStringLiteral("C:\\Tools\\info.exe");
    // The length is given because the data holds a zero byte; everything from that zero on is left
    // out of the result.
    QTest::newRow("nominal: string up to its first zero")
        << true << quint32(Registry::String) << QByteArray("abc\0def", 7) << true
        << QStringLiteral("abc");
    QTest::newRow("nominal: empty string")
        << true << quint32(Registry::String) << QByteArray() << true << QString();
    // Read with the low byte first, 04 03 02 01 is hexadecimal 01020304, which is 16909060 in
    // decimal.
    QTest::newRow("nominal: 32-bit number, low byte first")
        << true << quint32(Registry::Dword) << QByteArray("\x04\x03\x02\x01", 4) << true
        << QStringLiteral("16909060");
    QTest::newRow("edge: 32-bit number with zero bytes")
        << true << quint32(Registry::Dword) << QByteArray("\x0a\x00\x00\x00", 4) << true
        << QStringLiteral("10");
    // The result is 4294967295 and not -1, so the number is treated as unsigned.
    QTest::newRow("edge: largest 32-bit number")
        << true << quint32(Registry::Dword) << QByteArray("\xff\xff\xff\xff", 4) << true
        << QStringLiteral("4294967295");
    QTest::newRow("nominal: other type keeps the entry text")
        << true << quint32(Registry::Binary) << QByteArray("\x01\x02", 2) << true << entry;
    QTest::newRow("nominal: expandable string keeps the entry text")
        << true << quint32(Registry::ExpandString) << QByteArray("%WINDIR%") << true << entry;
    // 1023 characters and a closing zero fill a buffer of 1024 bytes. One character more, as in
    // the next row, no longer fits and fails.
    QTest::newRow("edge: string filling the buffer")
        << true << quint32(Registry::String) << QByteArray(1023, 'x') << true
        << QString(1023, QLatin1Char('x'));
    QTest::newRow("robustness: string over 1024 bytes")
        << true << quint32(Registry::String) << QByteArray(1024, 'x') << false << QString();
    // The size limit holds for types whose data would not be used, too: 1025 bytes make the
    // look-up fail instead of keeping the entry text.
    QTest::newRow("robustness: binary over 1024 bytes")
        << true << quint32(Registry::Binary) << QByteArray(1025, 'x') << false << QString();
    QTest::newRow("robustness: no such value")
        << true << quint32(Registry::None) << QByteArray() << false << QString();
    QTest::newRow("robustness: no such key")
        << false << quint32(Registry::String) << QByteArray("x") << false << QString();
}

void tst_Shell::getKeyValue()
{
    QFETCH(bool, hasKey);
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QFETCH(bool, expectedResult);
    QFETCH(QString, expectedText);

    TableRegistry registry;
    if (hasKey) {
        // The None row stands for a key without the value asked for.
        registry.setValue(Registry::LocalMachine, KeyPath,
            type == Registry::None ? "Other" : "Value", type, data);
    }
    // A known text beforehand makes it visible whether the call replaced it, kept it or emptied
    // it.
    QString text = QStringLiteral("entry text");
    const bool result = GetKeyValue(registry, Registry::LocalMachine,
        QStringLiteral("software\\test"), QStringLiteral("VALUE"), text);
    QCOMPARE(result, expectedResult);
    QCOMPARE(text, expectedText);
    // Checked for each row, as a key that was opened must be closed on the failing paths as well
    // as on the good ones.
    QCOMPARE(registry.openKeyCount(), 0);
}

// The look-up has two stages: a path value, if there is one, settles the matter, and the folder
// value is tried when the path value is absent. An absent path value is a null array, not an empty
// one.
void tst_Shell::launchSysInfo_data()
{
    QTest::addColumn<QByteArray>("pathValue"); // null: absent
    QTest::addColumn<quint32>("pathType");
    QTest::addColumn<bool>("folderValue");
    QTest::addColumn<bool>("exeInFolder");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("started"); // "<folder>" stands for the folder's program

    QTest::newRow("robustness: both values absent")
        << QByteArray() << quint32(Registry::String) << false << false << false << QString();
    QTest::newRow("nominal: path value") << QByteArray("/opt/info") << quint32(Registry::String)
                                         << true << true << true << QStringLiteral("/opt/info");
    // The folder holds a program that would start, yet it is not tried, because the path value
    // exists. The result is simply false.
    QTest::newRow("robustness: path value names nothing that starts")
        << QByteArray("/no/such/tool") << quint32(Registry::String) << true << true << false
        << QStringLiteral("/no/such/tool");
    QTest::newRow("robustness: path value of another type starts nothing") << QByteArray(
        "\x01", 1) << quint32(Registry::Binary) << false << false << false << QString();
    QTest::newRow("nominal: folder value with the program")
        << QByteArray() << quint32(Registry::String) << true << true << true
        << QStringLiteral("<folder>");
    QTest::newRow("robustness: folder value without the program")
        << QByteArray() << quint32(Registry::String) << true << false << false << QString();
}

void tst_Shell::launchSysInfo()
{
    QFETCH(QByteArray, pathValue);
    QFETCH(quint32, pathType);
    QFETCH(bool, folderValue);
    QFETCH(bool, exeInFolder);
    QFETCH(bool, starts);
    QFETCH(QString, started);

    QTemporaryDir folder;
    const QString program = folder.path() + QDir::separator() + QStringLiteral("MSINFO32.EXE");
    // An empty file is enough, as the look-up asks whether the program exists and the starter
    // below does not run it.
    if (exeInFolder)
        WriteFile(program, "");
    TableRegistry registry;
    if (!pathValue.isNull())
        registry.setValue(Registry::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
            "PATH", pathType, pathValue);
    if (folderValue)
        registry.setValue(Registry::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools Location",
            "MSINFO", Registry::String, QFile::encodeName(folder.path()));
    QStringList calls;
    // Stands in for starting a process: it records the path asked for and reports success for two
    // known programs, so the test can tell which one was chosen without running anything.
    const bool result = LaunchSysInfo(registry, [&](const QString &path) {
        calls << path;
        return path == QStringLiteral("/opt/info") || path == program;
    });
    QCOMPARE(result, starts);
    // The temporary folder's name is not known when the rows are made, so the placeholder is
    // filled in here.
    if (started == QStringLiteral("<folder>"))
        started = program;
    // No call is expected when nothing was found. In the row with a path value of another type,
    // started is empty but pathValue is not null: the look-up succeeds without a text, so one call
    // with an empty path is expected.
    QCOMPARE(
        calls, started.isEmpty() && pathValue.isNull() ? QStringList() : QStringList { started });
    QCOMPARE(registry.openKeyCount(), 0);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Shell)
#include "tst_shell.moc"
