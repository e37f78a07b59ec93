#pragma once

#include "conversion.h"
#include "documentgenerator.h"
#include "settingsstore.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QUrl>

#include <memory>
#include <optional>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMimeData;
class QPrinter;
class QWebEngineView;

namespace mixscribe {

class CompareCommands;
class FindBar;
class PageZoom;
class frmConvert;
class frmPreferences;
class ProjectWatch;

/// The program's main window: a menu bar over the browser view. Creating it loads the settings
/// and applies the stored placement; closing it discards every other window and saves the
/// settings unless it is minimized.
///
/// Projects reach it through the convert dialog, File, Open Project, the recent projects, a
/// dropped file or the command line. Each is converted off the window's thread; its page is
/// shown and then follows the project: when the project or the template is saved the page is
/// made again and reloaded where the user had scrolled to. A refresh that fails keeps the page
/// and says why in a line at the top of the window, without a message box. The change page of
/// the shown project against another version of it (CompareCommands) is shown and follows both
/// files in the same way; View, Project Page goes back.
///
/// View also has Find in Page (FindBar, below the page), the zoom (PageZoom) and Reload, which
/// converts the project again.
class frmMain : public QMainWindow, public GeneratorHost
{
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    /// Opens the local file `path` in the view; returns at once, the view loads by itself.
    void ShowDocument(const QString &path) override;
    /// An OK/Cancel question in a message box; true for OK.
    bool ConfirmOverwrite(
        const QString &outputPath, const QString &title, const QString &text) override;
    /// Shows the help page beside the program; the window then follows no project.
    void ShowHelp();

    /// Converts `projectPath` with `templatePath` (empty: LastTemplateFile) into its page in
    /// the cache folder and shows it. Returns at once; a project that cannot be read leaves
    /// the page shown and puts the reader's message in the window.
    void openProject(const QString &projectPath, const QString &templatePath = QString());
    /// Compares `newPath` (the shown project, as a rule) against its older version `oldPath`
    /// and shows the change page in the cache folder, like openProject.
    void showChanges(const QString &oldPath, const QString &newPath);
    /// Copies the shown page to `path`, asking before an existing file is replaced. Returns
    /// false when nothing was written (refused, or failed: then a message box says why).
    bool savePageTo(const QString &path);
    /// Writes the shown page as a PDF at `path` (asking before replacing a file) on the paper
    /// of the user's locale; pdfExported reports the end.
    void exportPdfTo(const QString &path);

    /// The project whose page is shown, and that page; empty for the help page.
    QString shownProject() const { return m_shown.projectPath; }
    QString shownPage() const { return m_shown.pagePath; }
    /// The older version while the change page is shown; empty otherwise.
    QString comparedWith() const { return m_shown.oldProjectPath; }
    /// The line at the top of the window; empty while it is hidden.
    QString noticeText() const;
    ProjectWatch *projectWatch() const { return m_watch; }
    ConversionRunner *conversionRunner() const { return m_runner; }
    FindBar *findBar() const { return m_findBar; }
    PageZoom *pageZoom() const { return m_zoom; }
    CompareCommands *compareCommands() const { return m_compare; }

    /// The whole window, frame, title bar and menu bar included, in twips.
    Placement outerPlacement() const;
    void setOuterPlacement(const Placement &placement);

    /// The view's size as the resize rule set it, in twips.
    QSizeF viewSizeTwips() const { return m_viewTwips; }

    QWebEngineView *view() const { return WebBrowser1; }
    /// The printer the print dialog edits; kept between prints so the user's choices stay.
    QPrinter *printer();

    /// The dialogs while they exist (null before their first showing and after a discard).
    frmConvert *convertDialog() const;
    frmPreferences *preferencesDialog() const;

    /// The resize rule: the view's new size in twips for a window of `outer` twips, starting
    /// from the view's current size. Each dimension changes only above its threshold.
    static QSizeF ViewSizeFor(const QSizeF &outer, const QSizeF &current);

public slots:
    void convert();
    void openProjectDialog();
    void savePageAs();
    void exportPdf();
    void print();
    void preferences();
    void about();
    /// View, Reload: the shown project converted again (the help page read again).
    void reload();

signals:
    /// The view has finished printing; `ok` is false when it failed.
    void printDone(bool ok);
    /// A conversion has ended: `ok` when its page was written (the view then loads it).
    void conversionDone(bool ok);
    /// The view has loaded a page made from a project, its scroll position restored.
    void pageShown(const QString &pagePath);
    /// Export PDF has ended; `error` is empty when the file was written.
    void pdfExported(const QString &error);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where a conversion came from decides how its failure is told.
    enum class Origin { ConvertDialog, Open, Refresh, Compare };
    struct ShownPage
    {
        QString projectPath;
        QString templatePath;
        QString pagePath;
        QDateTime madeAt;
        QString oldProjectPath; // set for a change page
    };

    void buildMenus();
    void rebuildRecentMenu();
    void applyResizeRule();
    QAction *addEntry(QMenu *menu, const char *name, const QString &caption);
    QAction *addSeparator(QMenu *menu, const char *name);
    QString pickFile(
        bool save, const QString &title, const QString &filter, const QString &suggested);
    bool confirmReplace(const QString &path);

    void startConversion(const ConversionRequest &request, Origin origin);
    void conversionFinished(
        const ConversionRequest &request, const ConversionOutcome &outcome, int tag);
    void refresh();
    ConversionRequest requestFor(const ShownPage &page) const;
    QString suggestedCopy(const QString &suffix) const;
    void showNotice(const QString &text);
    void updateTitle();
    static QString DroppedProject(const QMimeData *data);

    QMenu *mnuFile = nullptr;
    QAction *mnuFileOpen = nullptr;
    QMenu *mnuFileRecent = nullptr;
    QAction *mnuFileConvert = nullptr;
    QAction *mnuFileSaveAs = nullptr;
    QAction *mnuFileExportPdf = nullptr;
    QAction *mnuFilePrint = nullptr;
    QAction *mnuBar2 = nullptr;
    QAction *mnuFilePrefs = nullptr;
    QAction *mnuFileBar0 = nullptr;
    QAction *mnuFileExit = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuHelpContents = nullptr;
    QAction *mnuHelpAbout = nullptr;
    QMenu *mnuView = nullptr;
    QAction *mnuViewReload = nullptr;
    QWebEngineView *WebBrowser1 = nullptr;
    QLabel *lblNotice = nullptr;
    FindBar *m_findBar = nullptr;
    PageZoom *m_zoom = nullptr;
    CompareCommands *m_compare = nullptr;
    QFileDialog *m_fileDialog = nullptr;

    QSizeF m_viewTwips;
    Placement m_placement;
    QRect m_placementPixels;
    bool m_placementFixed = false;
    std::unique_ptr<QPrinter> m_printer;
    bool m_printing = false;
    bool m_exporting = false;
    QPointer<frmConvert> m_convert;
    QPointer<frmPreferences> m_preferences;

    ConversionRunner *m_runner = nullptr;
    ProjectWatch *m_watch = nullptr;
    ShownPage m_shown;
    // The last project page shown, where View, Project Page goes back to from its changes.
    ShownPage m_projectPage;
    // Bumped whenever the user asks for another page: a conversion started before that is
    // out of date when it ends, and its page is not shown.
    int m_epoch = 0;
    // The page last asked for until the view starts loading it, and how many more times it
    // may be asked for when the view drops it.
    QUrl m_wantedUrl;
    int m_wantedAgain = 0;
    // Where a refreshed page is scrolled back to: the element with an id at the top of the view
    // and how far into it, or the offset alone when there is none.
    struct ScrollPlace
    {
        QPointF offset;
        QString anchor;
        double intoAnchor = 0;
    };
    std::optional<ScrollPlace> m_restoreScroll;
    bool m_awaitingPage = false;
};

} // namespace mixscribe
