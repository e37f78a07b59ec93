#include "frmmain.h"

#include "comparecommands.h"
#include "findbar.h"
#include "frmabout.h"
#include "frmconvert.h"
#include "frmpreferences.h"
#include "pagepdf.h"
#include "pagezoom.h"
#include "pluginlists.h"
#include "projectwatch.h"
#include "toolkit.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>

namespace mixscribe {

namespace {

// The place on the page a refresh keeps. A pixel offset alone is not enough: parts of a long
// page that are laid out only near the view (content-visibility) come back at their estimated
// height, so the same offset shows another part. The element with an id that starts last above
// the view's top (the innermost, for nested ones) and the distance into it find the place again.
// Elements fixed to the view mark no place on the page.
const QString ScrollPlaceScript = QStringLiteral(R"((function () {
  var anchor = null, best = -Infinity;
  if (window.scrollY > 0) {
    var marked = document.querySelectorAll('[id]');
    for (var i = 0; i < marked.length; ++i) {
      var box = marked[i].getBoundingClientRect();
      if ((box.width || box.height) && box.top <= 0 && box.top >= best) {
        best = box.top;
        anchor = marked[i];
      }
    }
    if (anchor) {
      var position = getComputedStyle(anchor).position;
      if (position === 'fixed' || position === 'sticky')
        anchor = null;
    }
  }
  return [window.scrollX, window.scrollY, anchor ? anchor.id : '', anchor ? -best : 0];
})())");

// Placed again two frames later: the parts that came near the view meanwhile have been laid
// out at their real height, which may move the anchor.
const QString RestoreScrollScript = QStringLiteral(R"((function (at) {
  var place = function () {
    var anchor = at[2] ? document.getElementById(at[2]) : null;
    if (anchor)
      window.scrollTo(at[0], anchor.getBoundingClientRect().top + window.scrollY + at[3]);
    else
      window.scrollTo(at[0], at[1]);
  };
  place();
  if (at[2])
    requestAnimationFrame(function () { requestAnimationFrame(place); });
})(%1);)");

constexpr double WidthThreshold = 50;
constexpr double WidthMargin = 80;
constexpr double HeightThreshold = 780;
constexpr double HeightMargin = 780;

// The conversion's origin and the window's epoch travel together in the runner's tag.
constexpr int OriginCount = 4;

const char *const ProjectSuffix = "rpp";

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

    lblNotice = new QLabel(client);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setTextFormat(Qt::PlainText);
    // The window opens narrow; the time of the page still shown comes at the end of the line.
    lblNotice->setWordWrap(true);
    lblNotice->setAutoFillBackground(true);
    QPalette notice = lblNotice->palette();
    notice.setColor(QPalette::Window, QColor(0xff, 0xf1, 0xb8));
    notice.setColor(QPalette::WindowText, Qt::black);
    lblNotice->setPalette(notice);
    lblNotice->setContentsMargins(6, 3, 6, 3);
    lblNotice->hide();

    m_findBar = new FindBar(WebBrowser1, this, client);
    connect(m_findBar, &FindBar::visibilityChanged, this, &frmMain::applyResizeRule);
    m_zoom = new PageZoom(WebBrowser1, this);
    m_compare = new CompareCommands(this);
    connect(m_compare, &CompareCommands::compareRequested, this, &frmMain::showChanges);
    connect(m_compare, &CompareCommands::projectPageRequested, this, [this] {
        // Back to the page the changes were asked from, made afresh from the project as it is.
        if (m_projectPage.projectPath != m_shown.projectPath) {
            openProject(m_shown.projectPath);
            return;
        }
        ++m_epoch;
        startConversion(requestFor(m_projectPage), Origin::Open);
    });

    m_runner = new ConversionRunner(this);
    connect(m_runner, &ConversionRunner::finished, this, &frmMain::conversionFinished);
    m_watch = new ProjectWatch(this);
    connect(m_watch, &ProjectWatch::changed, this, &frmMain::refresh);

    // A load asked for while the view's first page is still on its way can be lost without a
    // word: the earlier page then finishes as if nothing else had been asked for. Ask again.
    connect(WebBrowser1->page(), &QWebEnginePage::loadingChanged, this,
        [this](const QWebEngineLoadingInfo &info) {
            if (m_wantedUrl.isEmpty())
                return;
            if (info.url() == m_wantedUrl) {
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                    m_wantedUrl.clear();
                return;
            }
            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus && m_wantedAgain > 0) {
                --m_wantedAgain;
                WebBrowser1->load(m_wantedUrl);
            }
        });
    connect(WebBrowser1, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // A load that a newer one cut short finishes too, unsuccessfully.
        if (!m_awaitingPage || !ok
            || WebBrowser1->url()
                != QUrl::fromLocalFile(QFileInfo(m_shown.pagePath).absoluteFilePath()))
            return;
        m_awaitingPage = false;
        const QString page = m_shown.pagePath;
        if (m_restoreScroll) {
            const ScrollPlace at = *m_restoreScroll;
            m_restoreScroll.reset();
            const QString args = QString::fromUtf8(
                QJsonDocument(QJsonArray { at.offset.x(), at.offset.y(), at.anchor, at.intoAnchor })
                    .toJson(QJsonDocument::Compact));
            WebBrowser1->page()->runJavaScript(RestoreScrollScript.arg(args),
                [this, page](const QVariant &) { emit pageShown(page); });
        } else {
            emit pageShown(page);
        }
    });

    // A project dropped anywhere on the window opens; the view would otherwise take the drop
    // and show the project file as text.
    setAcceptDrops(true);
    WebBrowser1->installEventFilter(this);
    for (QWidget *child : WebBrowser1->findChildren<QWidget *>())
        child->installEventFilter(this);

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
    mnuFileOpen = addEntry(mnuFile, "mnuFileOpen", tr("&Open Project..."));
    mnuFileRecent = mnuFile->addMenu(tr("&Recent Projects"));
    mnuFileRecent->setObjectName(QStringLiteral("mnuFileRecent"));
    mnuFileRecent->menuAction()->setObjectName(QStringLiteral("mnuFileRecentMenu"));
    mnuFileConvert = addEntry(mnuFile, "mnuFileConvert", tr("&Convert..."));
    mnuFile->addAction(m_compare->compareWithAction());
    mnuFile->addAction(m_compare->compareWithBackupAction());
    mnuFileSaveAs = addEntry(mnuFile, "mnuFileSaveAs", tr("&Save Page As..."));
    mnuFileExportPdf = addEntry(mnuFile, "mnuFileExportPdf", tr("&Export PDF..."));
    mnuFilePrint = addEntry(mnuFile, "mnuFilePrint", tr("Print..."));
    mnuBar2 = addSeparator(mnuFile, "mnuBar2");
    mnuFilePrefs = addEntry(mnuFile, "mnuFilePrefs", tr("&Preferences"));
    mnuFileBar0 = addSeparator(mnuFile, "mnuFileBar0");
    mnuFileExit = addEntry(mnuFile, "mnuFileExit", tr("E&xit"));
    // The keys people type without looking: the platform's own for the common commands.
    mnuFileOpen->setShortcuts(QKeySequence::Open);
    // Where the platform has no key of its own for Save As (Windows), the one of the others.
    mnuFileSaveAs->setShortcuts(QKeySequence::keyBindings(QKeySequence::SaveAs).isEmpty()
            ? QList<QKeySequence> { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) }
            : QKeySequence::keyBindings(QKeySequence::SaveAs));
    mnuFileExportPdf->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    mnuFilePrint->setShortcuts(QKeySequence::Print);
    mnuFileExit->setShortcuts(QKeySequence::Quit);

    mnuView = menuBar()->addMenu(tr("&View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuView->addAction(m_compare->projectPageAction());
    addSeparator(mnuView, "mnuViewBar0");
    mnuView->addActions(
        { m_findBar->findAction(), m_findBar->findNextAction(), m_findBar->findPreviousAction() });
    addSeparator(mnuView, "mnuViewBar1");
    mnuView->addActions(
        { m_zoom->zoomInAction(), m_zoom->zoomOutAction(), m_zoom->actualSizeAction() });
    addSeparator(mnuView, "mnuViewBar2");
    mnuViewReload = addEntry(mnuView, "mnuViewReload", tr("&Reload"));
    mnuViewReload->setShortcuts(QKeySequence::Refresh);

    mnuHelp = menuBar()->addMenu(tr("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpContents = addEntry(mnuHelp, "mnuHelpContents", tr("Contents"));
    mnuHelpAbout = addEntry(mnuHelp, "mnuHelpAbout", tr("&About "));

    connect(mnuFile, &QMenu::aboutToShow, m_compare, &CompareCommands::updateBackup);
    connect(mnuFileOpen, &QAction::triggered, this, &frmMain::openProjectDialog);
    connect(mnuFileRecent, &QMenu::aboutToShow, this, &frmMain::rebuildRecentMenu);
    rebuildRecentMenu();
    connect(mnuFileConvert, &QAction::triggered, this, &frmMain::convert);
    connect(mnuFileSaveAs, &QAction::triggered, this, &frmMain::savePageAs);
    connect(mnuFileExportPdf, &QAction::triggered, this, &frmMain::exportPdf);
    connect(mnuFilePrint, &QAction::triggered, this, &frmMain::print);
    connect(mnuFilePrefs, &QAction::triggered, this, &frmMain::preferences);
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuViewReload, &QAction::triggered, this, &frmMain::reload);
    connect(mnuHelpContents, &QAction::triggered, this, &frmMain::ShowHelp);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::about);
}

void frmMain::ShowDocument(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (WebBrowser1->url() == url) {
        m_wantedUrl.clear();
        WebBrowser1->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    } else {
        m_wantedUrl = url;
        m_wantedAgain = 2;
        WebBrowser1->load(url);
    }
}

bool frmMain::ConfirmOverwrite(const QString &outputPath, const QString &title, const QString &text)
{
    Q_UNUSED(outputPath);
    return ShowMessage(this, text, title, MessageButtons::OkCancel);
}

void frmMain::ShowHelp()
{
    ++m_epoch;
    m_shown = ShownPage();
    m_awaitingPage = false;
    m_restoreScroll.reset();
    m_watch->watch({});
    m_compare->setShown(QString(), false);
    showNotice(QString());
    updateTitle();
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
    const int width = TwipsToPixels(m_viewTwips.width());
    const int height = TwipsToPixels(m_viewTwips.height());
    // The notice takes its line from the top of the view while it is shown, the find bar its
    // line from the bottom.
    const int notice = lblNotice->isHidden() ? 0 : lblNotice->heightForWidth(width);
    lblNotice->setGeometry(0, 0, width, notice);
    const int find = m_findBar->isHidden() ? 0 : m_findBar->sizeHint().height();
    const int page = std::max(0, height - notice - find);
    WebBrowser1->setGeometry(0, notice, width, page);
    m_findBar->setGeometry(0, notice + page, width, find);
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
    m_watch->watch({});
    DiscardWindowsExcept(this);
    if (!isMinimized())
        SaveSettings(outerPlacement());
    event->accept();
}

void frmMain::convert()
{
    if (!m_convert) {
        m_convert = new frmConvert();
        connect(m_convert, &frmConvert::conversionRequested, this,
            [this](const QString &project, const QString &output, const QString &templ) {
                ++m_epoch;
                ConversionRequest request;
                request.projectPath = project;
                request.outputPath = output;
                request.templatePath = templ;
                request.prefs = Preferences();
                startConversion(request, Origin::ConvertDialog);
            });
    }
    m_convert->show();
    m_convert->raise();
    m_convert->activateWindow();
}

void frmMain::print()
{
    if (m_printing || m_exporting) {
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

void frmMain::openProject(const QString &projectPath, const QString &templatePath)
{
    ++m_epoch;
    startConversion(CachePageRequest(projectPath, templatePath), Origin::Open);
}

void frmMain::showChanges(const QString &oldPath, const QString &newPath)
{
    ++m_epoch;
    startConversion(ChangePageRequest(oldPath, newPath), Origin::Compare);
}

void frmMain::reload()
{
    // A plug-in installed since the page was made is found now.
    ForgetRunPlugins();
    if (m_shown.projectPath.isEmpty())
        WebBrowser1->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    else
        refresh();
}

void frmMain::startConversion(const ConversionRequest &request, Origin origin)
{
    m_runner->start(request, m_epoch * OriginCount + int(origin));
}

void frmMain::refresh()
{
    if (m_shown.projectPath.isEmpty())
        return;
    startConversion(requestFor(m_shown), Origin::Refresh);
}

ConversionRequest frmMain::requestFor(const ShownPage &page) const
{
    ConversionRequest request;
    request.projectPath = page.projectPath;
    request.oldProjectPath = page.oldProjectPath;
    request.outputPath = page.pagePath;
    request.templatePath = page.templatePath;
    request.prefs = Preferences();
    // The user chose this output for this project when the page was first made.
    request.replaceWithoutAsking = true;
    return request;
}

void frmMain::conversionFinished(
    const ConversionRequest &request, const ConversionOutcome &outcome, int tag)
{
    const auto origin = Origin(tag % OriginCount);
    // A refresh is for the page it was started for; another page may be shown by now.
    const bool stale = tag / OriginCount != m_epoch
        || (origin == Origin::Refresh
            && (request.projectPath != m_shown.projectPath
                || request.outputPath != m_shown.pagePath));
    if (stale) {
        // The user has asked for another page since; this one is written but not shown.
        emit conversionDone(false);
        return;
    }
    if (outcome.needsAnswer()) {
        if (ConfirmOverwrite(request.outputPath, outcome.questionTitle, outcome.questionText)) {
            ConversionRequest answered = request;
            answered.replaceWithoutAsking = true;
            startConversion(answered, origin);
        } else {
            emit conversionDone(false);
        }
        return;
    }
    if (!outcome.ok()) {
        QString failure;
        if (!outcome.read.ok()) {
            if (origin == Origin::ConvertDialog) {
                ShowMessage(
                    nullptr, tr("Could not read the project file %1").arg(outcome.read.message()));
            } else {
                // The reader's message names the file in full; the notice names it once.
                QString what = outcome.read.message();
                for (const QString &separator : { QStringLiteral(", "), QStringLiteral(": ") })
                    if (what.startsWith(outcome.read.file + separator))
                        what = what.mid(outcome.read.file.size() + separator.size());
                // Of a change page's two files, the one that failed.
                failure = tr("%1 could not be read: %2")
                              .arg(QFileInfo(outcome.read.file).fileName(), what);
            }
        } else if (outcome.generated.status == GenerateResult::Failed) {
            if (origin == Origin::ConvertDialog)
                ShowMessage(
                    nullptr, tr("Could not create the page: %1").arg(outcome.generated.message));
            else
                failure = tr("The page could not be made: %1").arg(outcome.generated.message);
        }
        if (!failure.isEmpty()) {
            if (WebBrowser1->url().isEmpty())
                ShowHelp(); // a first page that failed: show something to read
            if (m_shown.madeAt.isValid())
                failure
                    += tr(" - showing the page from %1")
                           .arg(QLocale().toString(m_shown.madeAt.time(), QLocale::ShortFormat));
            showNotice(failure);
        }
        emit conversionDone(false);
        return;
    }

    const bool samePage = m_shown.pagePath == outcome.shownPath;
    m_shown = ShownPage { request.projectPath, request.templatePath, outcome.shownPath,
        QDateTime::currentDateTime(), request.oldProjectPath };
    if (m_shown.oldProjectPath.isEmpty()) {
        m_projectPage = m_shown;
        m_watch->watch({ request.projectPath, request.templatePath });
    } else {
        m_watch->watch({ request.projectPath, request.oldProjectPath, request.templatePath });
    }
    m_compare->setShown(m_shown.projectPath, !m_shown.oldProjectPath.isEmpty());
    showNotice(QString());
    updateTitle();
    if (origin == Origin::Open || origin == Origin::ConvertDialog) {
        AddRecentProject(request.projectPath);
        rebuildRecentMenu();
    }
    m_restoreScroll.reset();
    if (origin == Origin::Refresh && samePage) {
        // A refresh keeps the reader where they were on the page. The page knows that best:
        // the view's own scroll position follows only the frames it has drawn.
        const int epoch = m_epoch;
        const QString page = outcome.shownPath;
        WebBrowser1->page()->runJavaScript(
            ScrollPlaceScript, [this, epoch, page](const QVariant &result) {
                if (epoch != m_epoch || page != m_shown.pagePath)
                    return;
                const QVariantList place = result.toList();
                if (place.size() == 4) {
                    m_restoreScroll
                        = ScrollPlace { QPointF(place.at(0).toDouble(), place.at(1).toDouble()),
                              place.at(2).toString(), place.at(3).toDouble() };
                }
                m_awaitingPage = true;
                ShowDocument(page);
            });
    } else {
        m_awaitingPage = true;
        ShowDocument(outcome.shownPath);
    }
    emit conversionDone(true);
}

QString frmMain::noticeText() const
{
    return lblNotice->isHidden() ? QString() : lblNotice->text();
}

void frmMain::showNotice(const QString &text)
{
    lblNotice->setText(text);
    lblNotice->setToolTip(text);
    lblNotice->setHidden(text.isEmpty());
    applyResizeRule();
}

void frmMain::updateTitle()
{
    if (m_shown.projectPath.isEmpty())
        setWindowTitle(ApplicationTitle());
    else if (!m_shown.oldProjectPath.isEmpty())
        setWindowTitle(tr("Changes from %1 to %2 - %3")
                           .arg(QFileInfo(m_shown.oldProjectPath).fileName(),
                               QFileInfo(m_shown.projectPath).fileName(), ApplicationTitle()));
    else
        setWindowTitle(
            tr("%1 - %2").arg(QFileInfo(m_shown.projectPath).fileName(), ApplicationTitle()));
}

void frmMain::rebuildRecentMenu()
{
    mnuFileRecent->clear();
    const QStringList projects = RecentProjects();
    int number = 0;
    for (const QString &project : projects) {
        ++number;
        QString caption = QDir::toNativeSeparators(project);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *entry
            = mnuFileRecent->addAction(QStringLiteral("&%1 %2").arg(number).arg(caption));
        entry->setObjectName(QStringLiteral("mnuFileRecent%1").arg(number));
        connect(entry, &QAction::triggered, this, [this, project] { openProject(project); });
    }
    mnuFileRecent->setEnabled(!projects.isEmpty());
}

QString frmMain::pickFile(
    bool save, const QString &title, const QString &filter, const QString &suggested)
{
    if (!m_fileDialog) {
        m_fileDialog = new QFileDialog(this);
        m_fileDialog->setObjectName(QStringLiteral("CommonDialog1"));
    }
    m_fileDialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    m_fileDialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The question before replacing is the program's own, worded as the generator words it.
    m_fileDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    m_fileDialog->setWindowTitle(title);
    m_fileDialog->setNameFilters(frmConvert::FileDialogFilters(filter));
    if (!suggested.isEmpty())
        m_fileDialog->selectFile(suggested);
    if (m_fileDialog->exec() != QDialog::Accepted)
        return QString();
    return QDir::toNativeSeparators(m_fileDialog->selectedFiles().value(0));
}

bool frmMain::confirmReplace(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    const OverwriteQuestion question = OverwriteQuestionFor(path);
    return ConfirmOverwrite(path, question.title, question.text);
}

void frmMain::openProjectDialog()
{
    const QString from
        = !m_shown.projectPath.isEmpty() ? m_shown.projectPath : LastUsedPaths().LastReaperFile;
    const QString project
        = pickFile(false, tr("Open Reaper Project File"), frmConvert::ProjectFilter(), from);
    if (!project.isEmpty())
        openProject(project);
}

QString frmMain::suggestedCopy(const QString &suffix) const
{
    // A name for a copy of the shown page: the project's, in the project's folder; the changes
    // are not the project's page.
    const QFileInfo from(
        m_shown.projectPath.isEmpty() ? WebBrowser1->url().toLocalFile() : m_shown.projectPath);
    const QString changes
        = m_shown.oldProjectPath.isEmpty() ? QString() : QStringLiteral("-changes");
    return from.absolutePath() + QLatin1Char('/') + from.completeBaseName() + changes + suffix;
}

void frmMain::savePageAs()
{
    const SavedPageKind kind = SavedPageKindFor(m_shown.templatePath);
    const QString target
        = pickFile(true, tr("Save Page As"), kind.filter, suggestedCopy(kind.suffix));
    if (!target.isEmpty())
        savePageTo(target);
}

bool frmMain::savePageTo(const QString &path)
{
    const QString source = WebBrowser1->url().toLocalFile();
    if (source.isEmpty()) {
        ShowMessage(this, tr("There is no page to save."));
        return false;
    }
    const QString sourceClean = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    if (sourceClean == QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
        return true; // it is already there
    if (!confirmReplace(path))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        ShowMessage(this,
            tr("The page could not be saved: %1: %2")
                .arg(QDir::toNativeSeparators(source), in.errorString()));
        return false;
    }
    const QByteArray page = in.readAll();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size() || !out.commit()) {
        ShowMessage(this,
            tr("The page could not be saved: %1: %2")
                .arg(QDir::toNativeSeparators(path), out.errorString()));
        return false;
    }
    return true;
}

void frmMain::exportPdf()
{
    const QString target = pickFile(true, tr("Export PDF"), tr("PDF Files (*.pdf)|*.pdf"),
        suggestedCopy(QStringLiteral(".pdf")));
    if (!target.isEmpty())
        exportPdfTo(target);
}

void frmMain::exportPdfTo(const QString &path)
{
    if (m_printing || m_exporting) {
        ShowMessage(this, tr("The page is still being printed."));
        return;
    }
    if (!confirmReplace(path))
        return;
    m_exporting = true;
    WritePagePdf(WebBrowser1->page(), path, PdfPageLayout(QLocale()), [this](const QString &error) {
        m_exporting = false;
        if (!error.isEmpty())
            ShowMessage(this, tr("The PDF could not be written: %1").arg(error));
        emit pdfExported(error);
    });
}

QString frmMain::DroppedProject(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls()) {
        const QString file = url.toLocalFile();
        if (!file.isEmpty()
            && QFileInfo(file).suffix().compare(QLatin1String(ProjectSuffix), Qt::CaseInsensitive)
                == 0)
            return file;
    }
    return QString();
}

void frmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedProject(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(event);
}

void frmMain::dropEvent(QDropEvent *event)
{
    const QString project = DroppedProject(event->mimeData());
    if (project.isEmpty()) {
        QMainWindow::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    openProject(project);
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The view makes the widget that takes its input when it first renders.
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            child->installEventFilter(this);
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!DroppedProject(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString project = DroppedProject(drop->mimeData());
        if (!project.isEmpty()) {
            drop->acceptProposedAction();
            openProject(project);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace mixscribe
