#include "projectwatch.h"

#include <QDir>
#include <QFileInfo>

namespace mixscribe {

ProjectWatch::ProjectWatch(QObject *parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(DefaultQuietMs);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &ProjectWatch::fileChanged);
    connect(
        &m_watcher, &QFileSystemWatcher::directoryChanged, this, &ProjectWatch::directoryChanged);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        rearm();
        emit changed();
    });
}

void ProjectWatch::watch(const QStringList &files)
{
    m_quiet.stop();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_files.clear();
    for (const QString &file : files) {
        const QString clean = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
        if (!m_files.contains(clean))
            m_files.append(clean);
    }
    QStringList folders;
    for (const QString &file : std::as_const(m_files)) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (!folders.isEmpty())
        m_watcher.addPaths(folders);
    rearm();
}

void ProjectWatch::fileChanged(const QString &path)
{
    Q_UNUSED(path);
    // A file renamed over ours is a new file under the same name; the old one's watch is gone.
    rearm();
    m_quiet.start();
}

void ProjectWatch::directoryChanged(const QString &path)
{
    Q_UNUSED(path);
    // Other files in the folder come and go as they like (backups, recordings); only one of
    // ours that is back after being away counts.
    const QStringList watched = m_watcher.files();
    for (const QString &file : std::as_const(m_files)) {
        if (!watched.contains(file) && QFileInfo::exists(file)) {
            rearm();
            m_quiet.start();
            return;
        }
    }
}

void ProjectWatch::rearm()
{
    const QStringList watched = m_watcher.files();
    for (const QString &file : std::as_const(m_files))
        if (!watched.contains(file) && QFileInfo::exists(file))
            m_watcher.addPath(file);
}

} // namespace mixscribe
