// The main window's browser view on a real display: the help page at start, the page of each
// conversion (the same path regenerated shows the new page), and printing to a PDF file.

#include "modalhelper.h"

#include "documentgenerator.h"
#include "frmconvert.h"
#include "frmmain.h"
#include "settingsstore.h"

#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace mixscribe;
using mixscribe::test::ModalAnswerer;

namespace {

QString Data(const char *name)
{
    return QStringLiteral(TESTDATA_DIR "/") + QString::fromLatin1(name);
}

QString PlainText(QWebEngineView *view)
{
    QString text;
    bool done = false;
    view->page()->toPlainText([&](const QString &result) {
        text = result;
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 10000))
        qWarning("the page's text did not arrive");
    return text;
}

} // namespace

class tst_ShellBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpPageAtStart();
    void conversionShowsTheNewPage();
    void printToPdf();
    void cleanupTestCase();

private:
    void convert(const char *templateName, bool expectOverwrite);

    QTemporaryDir m_store;
    QTemporaryDir m_work;
    std::unique_ptr<frmMain> m_main;
};

void tst_ShellBrowser::initTestCase()
{
    QVERIFY(m_store.isValid() && m_work.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_store.path());
    QVERIFY2(QFile::exists(QStringLiteral(BIN_DIR "/mixscribe.htm")),
        "the help page is copied beside the program by the build");
}

void tst_ShellBrowser::helpPageAtStart()
{
    // As the program starts: create, show the help page, show the window.
    m_main = std::make_unique<frmMain>();
    QSignalSpy loaded(m_main->view(), &QWebEngineView::loadFinished);
    m_main->ShowHelp();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(m_main->view()->url(), QUrl::fromLocalFile(QStringLiteral(BIN_DIR "/mixscribe.htm")));
    QVERIFY(PlainText(m_main->view()).contains(QStringLiteral("Mixscribe")));
}

void tst_ShellBrowser::convert(const char *templateName, bool expectOverwrite)
{
    m_main->convert();
    frmConvert *dialog = m_main->convertDialog();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit *>(QStringLiteral("lbReaperFile"))->setText(Data("song.rpp"));
    dialog->findChild<QLineEdit *>(QStringLiteral("lbHTMLFile"))
        ->setText(m_work.filePath(QStringLiteral("page.htm")));
    dialog->findChild<QLineEdit *>(QStringLiteral("lbTemplateFile"))->setText(Data(templateName));
    ModalAnswerer answer;
    if (expectOverwrite)
        answer.answerMessage(QStringLiteral("OK"));
    QSignalSpy shown(m_main.get(), &frmMain::pageShown);
    QTest::mouseClick(
        dialog->findChild<QAbstractButton *>(QStringLiteral("OKButton")), Qt::LeftButton);
    // The conversion runs off the window's thread; its question comes when it is done.
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 20000);
    QVERIFY(answer.done());
}

void tst_ShellBrowser::conversionShowsTheNewPage()
{
    QVERIFY(m_main);
    convert("page.htm", false);
    QString text = PlainText(m_main->view());
    QVERIFY2(text.contains(QStringLiteral("First page")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Track Drums: [Intro<BR>Verse]"))
        || text.contains(QStringLiteral("Track Drums: [Intro")));
    QCOMPARE(
        m_main->view()->url(), QUrl::fromLocalFile(m_work.filePath(QStringLiteral("page.htm"))));

    // The same output path again: the view shows what was written now, not what it had.
    convert("second.htm", true);
    text = PlainText(m_main->view());
    QVERIFY2(text.contains(QStringLiteral("Second page")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("First page")));

    // Help, Contents puts the help page back; the generated page stays where it was written.
    QSignalSpy loaded(m_main->view(), &QWebEngineView::loadFinished);
    m_main->findChild<QAction *>(QStringLiteral("mnuHelpContents"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    QCOMPARE(m_main->view()->url(), QUrl::fromLocalFile(QStringLiteral(BIN_DIR "/mixscribe.htm")));
    QVERIFY(QFile::exists(m_work.filePath(QStringLiteral("page.htm"))));

    // A new page at that path while the help page is shown: loaded afresh, not from memory.
    convert("page.htm", true);
    text = PlainText(m_main->view());
    QVERIFY2(text.contains(QStringLiteral("First page")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Second page")));

    // Back to the second page for the print that follows.
    convert("second.htm", true);
}

void tst_ShellBrowser::printToPdf()
{
    QVERIFY(m_main);
    const QString pdf = m_work.filePath(QStringLiteral("printed.pdf"));
    m_main->printer()->setOutputFormat(QPrinter::PdfFormat);
    m_main->printer()->setOutputFileName(pdf);
    QSignalSpy done(m_main.get(), &frmMain::printDone);
    ModalAnswerer answer;
    answer.expect<QPrintDialog>([](QPrintDialog *dialog) {
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    m_main->findChild<QAction *>(QStringLiteral("mnuFilePrint"))->trigger();
    QVERIFY(answer.done());
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 30000);
    QCOMPARE(done.first().first().toBool(), true);
    QVERIFY(QFileInfo(pdf).size() > 0);

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QProcess process;
    process.start(pdftotext, { pdf, QStringLiteral("-") });
    QVERIFY(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("Second page")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Track Bass")));
}

void tst_ShellBrowser::cleanupTestCase()
{
    if (m_main)
        m_main->close();
    m_main.reset();
}

QTEST_MAIN(tst_ShellBrowser)
#include "tst_shell_browser.moc"
