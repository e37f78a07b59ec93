#pragma once

#include "documentgenerator.h"
#include "settingsstore.h"

#include <QMainWindow>
#include <QPointer>
#include <QSizeF>

#include <memory>

class QAction;
class QMenu;
class QPrinter;
class QWebEngineView;

namespace mixscribe {

class frmConvert;
class frmPreferences;

/// The program's main window: a menu bar over the browser view. Creating it loads the settings
/// and applies the stored placement; closing it discards every other window and saves the
/// settings unless it is minimized. It is the generator's host: it asks before an output file
/// is replaced and shows each new page.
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
    /// Shows the help page beside the program.
    void ShowHelp();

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
    void print();
    void preferences();
    void about();

signals:
    /// The view has finished printing; `ok` is false when it failed.
    void printDone(bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void applyResizeRule();
    QAction *addEntry(QMenu *menu, const char *name, const QString &caption);
    QAction *addSeparator(QMenu *menu, const char *name);

    QMenu *mnuFile = nullptr;
    QAction *mnuFileConvert = nullptr;
    QAction *mnuFilePrint = nullptr;
    QAction *mnuBar2 = nullptr;
    QAction *mnuFilePrefs = nullptr;
    QAction *mnuFileBar0 = nullptr;
    QAction *mnuFileExit = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuHelpContents = nullptr;
    QAction *mnuHelpAbout = nullptr;
    QWebEngineView *WebBrowser1 = nullptr;

    QSizeF m_viewTwips;
    Placement m_placement;
    QRect m_placementPixels;
    bool m_placementFixed = false;
    std::unique_ptr<QPrinter> m_printer;
    bool m_printing = false;
    QPointer<frmConvert> m_convert;
    QPointer<frmPreferences> m_preferences;
};

} // namespace mixscribe
