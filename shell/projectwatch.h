#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace mixscribe {

/// Watches the files a page was made from and says once when they have been saved.
///
/// Programs save by writing a new file and renaming it over the old one, often several times
/// in a second, so a change only counts once the files have been quiet for the quiet period,
/// and a path whose file was replaced is watched again by its name. The folders are watched
/// too, so a file that was missing for a moment is found again when it reappears.
class ProjectWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultQuietMs = 300;

    explicit ProjectWatch(QObject *parent = nullptr);

    /// Watches exactly `files` (absolute paths) from now on; an empty list stops watching.
    void watch(const QStringList &files);
    QStringList files() const { return m_files; }
    void setQuietPeriod(int ms) { m_quiet.setInterval(ms); }
    int quietPeriod() const { return m_quiet.interval(); }

signals:
    /// One or more of the files changed and have been quiet since.
    void changed();

private:
    void fileChanged(const QString &path);
    void directoryChanged(const QString &path);
    void rearm();

    QFileSystemWatcher m_watcher;
    QTimer m_quiet;
    QStringList m_files;
};

} // namespace mixscribe
