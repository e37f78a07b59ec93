#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QFileDialog;
class QWidget;

namespace mixscribe {

/// The window's commands for the changes between two versions of the shown project:
/// File, Compare With... (the other version picked in a file dialog), File, Compare With Last
/// Backup and View, Project Page (back from the changes). The actions belong to the window, so
/// their shortcuts work wherever the keyboard is in it; the window puts them in its menus and
/// shows the pages the commands ask for.
///
/// The other version is the older one: the change page shows what the shown project changed
/// since it.
class CompareCommands : public QObject
{
    Q_OBJECT
public:
    explicit CompareCommands(QWidget *window);

    QAction *compareWithAction() const { return mnuFileCompare; }
    QAction *compareWithBackupAction() const { return mnuFileCompareBackup; }
    QAction *projectPageAction() const { return mnuViewProjectPage; }

    /// The project whose page or change page is shown (empty: none), and whether it is the
    /// change page. Sets which commands can be used and watches the project's folders, so Compare
    /// With Last Backup is greyed exactly while there is no backup.
    void setShown(const QString &projectPath, bool changesShown);
    QString project() const { return m_project; }

    /// The newest backup of `projectPath`: the ".rpp-bak" beside it, or a file in the "Backups"
    /// folder beside it named after the project (the project's name alone, or followed by the
    /// date and time REAPER adds, "song-2026-12-24_1402"), ending in ".rpp" or ".rpp-bak".
    /// Newest by the time it was written; empty when there is none.
    static QString LatestBackup(const QString &projectPath);

    /// The filters of the file dialog of Compare With..., as frmConvert writes them.
    static QString VersionFilter();

public slots:
    /// Looks for the backup again; the window calls it before the File menu opens.
    void updateBackup();
    /// File, Compare With...: asks for the other version in the project's folder.
    void compareWith();
    void compareWithBackup();

signals:
    /// The change page from `oldPath` to `newPath` is wanted.
    void compareRequested(const QString &oldPath, const QString &newPath);
    /// View, Project Page: the shown project's own page is wanted again.
    void projectPageRequested();

private:
    void watchFolders();

    QWidget *m_window;
    QAction *mnuFileCompare = nullptr;
    QAction *mnuFileCompareBackup = nullptr;
    QAction *mnuViewProjectPage = nullptr;
    QPointer<QFileDialog> m_dialog;
    QFileSystemWatcher m_folders;
    QString m_project;
};

} // namespace mixscribe
