#include "frmmain.h"

#include "frmabout.h"
#include "frmconvert.h"
#include "frmpreferences.h"
#include "toolkit.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>

namespace mixscribe {

namespace {

constexpr double WidthThreshold = 50;
constexpr double WidthMargin = 80;
constexpr double HeightThreshold = 780;
constexpr double HeightMargin = 780;

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/mixscribe-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(tr("Mixscribe"));
    setWindowIcon(ProgramIcon());
    RegisterWindow(this);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    WebBrowser1 = new QWebEngineView(client);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // A page regenerated under the same path must be read again, never taken from a cache.
    WebBrowser1->page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);
    m_viewTwips = QSizeF(5535, 3495);
    WebBrowser1->setGeometry(
        0, 0, TwipsToPixels(m_viewTwips.width()), TwipsToPixels(m_viewTwips.height()));
    const auto printed = [this](bool ok) {
        m_printing = false;
        if (!ok)
            ShowMessage(this, tr("The page could not be printed."));
        emit printDone(ok);
    };
    connect(WebBrowser1, &QWebEngineView::printFinished, this, printed);
    connect(WebBrowser1, &QWebEngineView::pdfPrintingFinished, this,
        [printed](const QString &, bool ok) { printed(ok); });

    buildMenus();

    // Load: the settings, then the stored placement, in the order left, top, width, height.
    setOuterPlacement(LoadSettings());
}

frmMain::~frmMain()
{
    // The convert dialog has no owner to take it along.
    delete m_convert.data();
}

QAction *frmMain::addEntry(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction *frmMain::addSeparator(QMenu *menu, const char *name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void frmMain::buildMenus()
{
    mnuFile = menuBar()->addMenu(tr("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileConvert = addEntry(mnuFile, "mnuFileConvert", tr("&Convert..."));
    mnuFilePrint = addEntry(mnuFile, "mnuFilePrint", tr("Print..."));
    mnuBar2 = addSeparator(mnuFile, "mnuBar2");
    mnuFilePrefs = addEntry(mnuFile, "mnuFilePrefs", tr("&Preferences"));
    mnuFileBar0 = addSeparator(mnuFile, "mnuFileBar0");
    mnuFileExit = addEntry(mnuFile, "mnuFileExit", tr("E&xit"));

    mnuHelp = menuBar()->addMenu(tr("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpContents = addEntry(mnuHelp, "mnuHelpContents", tr("Contents"));
    mnuHelpAbout = addEntry(mnuHelp, "mnuHelpAbout", tr("&About "));

    connect(mnuFileConvert, &QAction::triggered, this, &frmMain::convert);
    connect(mnuFilePrint, &QAction::triggered, this, &frmMain::print);
    connect(mnuFilePrefs, &QAction::triggered, this, &frmMain::preferences);
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuHelpContents, &QAction::triggered, this, &frmMain::ShowHelp);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::about);
}

void frmMain::ShowDocument(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (WebBrowser1->url() == url)
        WebBrowser1->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    else
        WebBrowser1->load(url);
}

bool frmMain::ConfirmOverwrite(const QString &outputPath, const QString &title, const QString &text)
{
    Q_UNUSED(outputPath);
    return ShowMessage(this, text, title, MessageButtons::OkCancel);
}

void frmMain::ShowHelp()
{
    ShowDocument(ProgramFile(QStringLiteral("mixscribe.htm")));
}

Placement frmMain::outerPlacement() const
{
    const QRect outer = frameGeometry();
    // Pixels are coarser than twips: a window still where its placement put it gives back
    // that placement, so the stored numbers do not creep from run to run.
    if (outer == m_placementPixels)
        return m_placement;
    return Placement { PixelsToTwips(outer.left()), PixelsToTwips(outer.top()),
        PixelsToTwips(outer.width()), PixelsToTwips(outer.height()) };
}

void frmMain::setOuterPlacement(const Placement &placement)
{
    m_placement = placement;
    m_placementPixels = QRect(TwipsToPixels(placement.left), TwipsToPixels(placement.top),
        TwipsToPixels(placement.width), TwipsToPixels(placement.height));
    move(m_placementPixels.topLeft());
    // The placement is the outer size, but a window sets the size inside its frame. The frame
    // is known only once the window system shows the window; until then it counts as none.
    const QSize frame = frameGeometry().size() - size();
    resize(std::max(1, m_placementPixels.width() - frame.width()),
        std::max(1, m_placementPixels.height() - frame.height()));
}

QPrinter *frmMain::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

frmConvert *frmMain::convertDialog() const
{
    return m_convert;
}

frmPreferences *frmMain::preferencesDialog() const
{
    return m_preferences;
}

QSizeF frmMain::ViewSizeFor(const QSizeF &outer, const QSizeF &current)
{
    QSizeF view = current;
    if (outer.width() > WidthThreshold)
        view.setWidth(std::max(0.0, outer.width() - WidthMargin));
    if (outer.height() > HeightThreshold)
        view.setHeight(outer.height() - HeightMargin);
    return view;
}

void frmMain::applyResizeRule()
{
    const Placement outer = outerPlacement();
    m_viewTwips = ViewSizeFor(QSizeF(outer.width, outer.height), m_viewTwips);
    WebBrowser1->setGeometry(
        0, 0, TwipsToPixels(m_viewTwips.width()), TwipsToPixels(m_viewTwips.height()));
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    applyResizeRule();
}

void frmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    applyResizeRule();
    if (!m_placementFixed) {
        m_placementFixed = true;
        // Now that the window has its frame, give it the stored outer size after all.
        QTimer::singleShot(0, this, [this] {
            if (frameGeometry().size() != size() && !isMaximized() && !isMinimized())
                setOuterPlacement(m_placement);
        });
    }
}

void frmMain::closeEvent(QCloseEvent *event)
{
    DiscardWindowsExcept(this);
    if (!isMinimized())
        SaveSettings(outerPlacement());
    event->accept();
}

void frmMain::convert()
{
    if (!m_convert)
        m_convert = new frmConvert(*this);
    m_convert->show();
    m_convert->raise();
    m_convert->activateWindow();
}

void frmMain::print()
{
    if (m_printing) {
        ShowMessage(this, tr("The page is still being printed."));
        return;
    }
    QPrintDialog dialog(printer(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_printing = true;
    QPrinter *target = printer();
    // Printing to a printer draws the page as pictures; a PDF file written by the view itself
    // keeps the page's text, so it can be searched and copied from.
    if (target->outputFormat() == QPrinter::PdfFormat && !target->outputFileName().isEmpty())
        WebBrowser1->printToPdf(
            target->outputFileName(), target->pageLayout(), target->pageRanges());
    else
        WebBrowser1->print(target);
}

void frmMain::preferences()
{
    if (!m_preferences)
        m_preferences = new frmPreferences(this);
    m_preferences->exec();
}

void frmMain::about()
{
    QPointer<frmAbout> box = new frmAbout(this);
    box->exec();
    delete box.data();
}

} // namespace mixscribe
