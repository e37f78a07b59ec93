/*
 * Offers the commands that compare the shown project with another version of itself, and the one
 * that returns to its page. setShown() tells the object which project is shown; from that it sets
 * which actions are enabled and which folders are watched. A change in those folders renews the
 * watch and looks for a backup again. The commands find the other file, by dialog or by search,
 * and emit compareRequested with that file first and the project second; the comparison is left to
 * whoever receives the signal.
 */
#include "comparecommands.h"

#include "frmconvert.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace mixscribe {

namespace {

// REAPER names a timestamped backup after its project, with the date and time of the save.
bool IsBackupName(const QString &fileName, const QString &projectBase)
{
#if defined(Q_OS_WIN)
    // Applies to the project's name only; the extension matches in either case on every system,
    // through the inline option in the pattern.
    const auto nameCase = QRegularExpression::CaseInsensitiveOption;
#else
    const auto nameCase = QRegularExpression::NoPatternOption;
#endif
    // A project "song" must not take the backups of "song-2" or "songs" for its own.
    const QRegularExpression pattern(QStringLiteral("^%1(-\\d{4}-\\d{2}-\\d{2}[^.]*)?"
                                                    "\\.(?i:rpp|rpp-bak)$")
                                         .arg(QRegularExpression::escape(projectBase)),
        nameCase);
    // For the project "song", "song.rpp" and "song-2024-01-31_1200.rpp-bak" match, while
    // "song-2.rpp" and "songs.rpp" do not. Escaping the name keeps a dot or bracket in it literal.
    return pattern.match(fileName).hasMatch();
}

} // namespace

// The window is the parent of this object and of the actions, so it deletes them all.
CompareCommands::CompareCommands(QWidget *window) : QObject(window), m_window(window)
{
    const auto command = [window](const char *name, const QString &caption) {
        auto *action = new QAction(caption, window);
        action->setObjectName(QString::fromLatin1(name));
        // In the menu bar's menus they reach the keyboard of the whole window.
        window->addAction(action);
        return action;
    };
    mnuFileCompare = command("mnuFileCompare", tr("Compare &With..."));
    mnuFileCompare->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    mnuFileCompareBackup = command("mnuFileCompareBackup", tr("Compare With Last &Backup"));
    mnuViewProjectPage = command("mnuViewProjectPage", tr("&Project Page"));

    connect(mnuFileCompare, &QAction::triggered, this, &CompareCommands::compareWith);
    connect(mnuFileCompareBackup, &QAction::triggered, this, &CompareCommands::compareWithBackup);
    connect(mnuViewProjectPage, &QAction::triggered, this, &CompareCommands::projectPageRequested);
    // A backup appears beside the project, or the Backups folder is made, when REAPER saves.
    connect(&m_folders, &QFileSystemWatcher::directoryChanged, this, [this] {
        watchFolders();
        updateBackup();
    });
    // Comes last because it needs the three actions; with no project they all start disabled.
    setShown(QString(), false);
}

// The watch is renewed only for a different project, but the backup is looked up on every call,
// since files may have changed meanwhile.
void CompareCommands::setShown(const QString &projectPath, bool changesShown)
{
    if (projectPath != m_project) {
        m_project = projectPath;
        watchFolders();
    }
    mnuFileCompare->setEnabled(!m_project.isEmpty());
    mnuViewProjectPage->setEnabled(!m_project.isEmpty() && changesShown);
    updateBackup();
}

// Compares the folders wanted with those watched and changes only the difference. Backups is
// included only while it exists; when it is made later, the watch on the project's folder reports
// that and this runs again.
void CompareCommands::watchFolders()
{
    QStringList wanted;
    if (!m_project.isEmpty()) {
        const QString folder = QFileInfo(m_project).absolutePath();
        wanted.append(folder);
        const QString backups = folder + QStringLiteral("/Backups");
        if (QFileInfo(backups).isDir())
            wanted.append(backups);
    }
    const QStringList watched = m_folders.directories();
    for (const QString &folder : watched)
        if (!wanted.contains(folder))
            m_folders.removePath(folder);
    for (const QString &folder : std::as_const(wanted))
        if (!watched.contains(folder))
            m_folders.addPath(folder);
}

void CompareCommands::updateBackup()
{
    mnuFileCompareBackup->setEnabled(!m_project.isEmpty() && !LatestBackup(m_project).isEmpty());
}

// Returns the backup modified last, or an empty string if there is none. Candidates are the
// .rpp-bak beside the project and the matching files in Backups.
QString CompareCommands::LatestBackup(const QString &projectPath)
{
    if (projectPath.isEmpty())
        return QString();
    const QFileInfo project(projectPath);
    // Drops only the last extension: "mix.v2.rpp" has the base "mix.v2".
    const QString base = project.completeBaseName();
    QFileInfoList candidates;
    const QFileInfo beside(
        project.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".rpp-bak"));
    if (beside.isFile())
        candidates.append(beside);
    const QDir backups(project.absolutePath() + QStringLiteral("/Backups"));
    // A missing folder simply gives an empty list.
    for (const QFileInfo &file : backups.entryInfoList(QDir::Files | QDir::Hidden))
        if (IsBackupName(file.fileName(), base))
            candidates.append(file);
    // max_element would return the end iterator for an empty list, which must not be dereferenced
    // below.
    if (candidates.isEmpty())
        return QString();
    // The same second for two saves: REAPER's names sort by their date and time.
    const auto newest = std::max_element(
        candidates.cbegin(), candidates.cend(), [](const QFileInfo &a, const QFileInfo &b) {
            const QDateTime at = a.lastModified(), bt = b.lastModified();
            return at != bt ? at < bt : a.fileName() < b.fileName();
        });
    return QDir::toNativeSeparators(newest->absoluteFilePath());
}

QString CompareCommands::VersionFilter()
{
    return tr("Reaper Projects and Backups (*.rpp *.rpp-bak)|*.rpp;*.rpp-bak|All Files (*)|*");
}

// The dialog is made on first use and kept, so its folder and filter are set again each time.
void CompareCommands::compareWith()
{
    if (m_project.isEmpty())
        return;
    if (!m_dialog) {
        m_dialog = new QFileDialog(m_window);
        m_dialog->setObjectName(QStringLiteral("dlgCompareWith"));
        m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
        m_dialog->setFileMode(QFileDialog::ExistingFile);
        m_dialog->setWindowTitle(tr("Compare With"));
        m_dialog->setNameFilters(frmConvert::FileDialogFilters(VersionFilter()));
    }
    // The other versions are usually beside the project, or in its Backups folder.
    m_dialog->setDirectory(QFileInfo(m_project).absolutePath());
    m_dialog->selectNameFilter(m_dialog->nameFilters().value(0));
    // exec() runs its own event loop, in which setShown() may switch projects. The copy lets the
    // test below drop a choice made for a project no longer shown.
    const QString project = m_project;
    if (m_dialog->exec() != QDialog::Accepted)
        return;
    const QString other = QDir::toNativeSeparators(m_dialog->selectedFiles().value(0));
    if (!other.isEmpty() && project == m_project)
        emit compareRequested(other, project);
}

// Searches again rather than trusting the enabled state, and updates the action in case the last
// backup has gone.
void CompareCommands::compareWithBackup()
{
    const QString backup = LatestBackup(m_project);
    updateBackup();
    if (!backup.isEmpty())
        emit compareRequested(backup, m_project);
}

} // namespace mixscribe
