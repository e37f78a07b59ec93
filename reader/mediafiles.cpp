#include "mediafiles.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace mixscribe {

namespace {

bool IsSlash(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// `C:`, with or without a separator after it.
bool HasDrive(const QString &file)
{
    return file.size() >= 2 && file.at(1) == QLatin1Char(':') && file.at(0).isLetter()
        && file.at(0).unicode() < 0x80;
}

QString Joined(const QString &folder, const QString &file)
{
    if (folder.isEmpty())
        return file;
    return IsSlash(folder.back()) ? folder + file : folder + QLatin1Char('/') + file;
}

} // namespace

QString MediaPath(const QString &file, const QString &projectFolder)
{
    if (file.isEmpty())
        return QString();
    const bool network = file.size() >= 2 && IsSlash(file.at(0)) && IsSlash(file.at(1));
#if defined(Q_OS_WIN)
    if (network || HasDrive(file) || IsSlash(file.at(0)))
        return file;
    return Joined(projectFolder, file);
#else
    if (network || HasDrive(file))
        return QString();
    QString path = file;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return Joined(projectFolder, path);
#endif
}

// What the caller and the thread that asks share; the thread may outlive the caller's wait.
struct MediaSurvey::State
{
    QString projectFolder;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<QString> queue; // files handed over, not yet taken by the thread
    std::vector<char> found; // answers, in the order the files were added
    bool closed = false; // no more files will come
    bool abandoned = false; // nobody waits for the answers any more
};

MediaSurvey::MediaSurvey(const QString &projectFile)
    : m_projectFolder(QFileInfo(projectFile).absolutePath())
{ }

MediaSurvey::~MediaSurvey()
{
    if (m_state) {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->abandoned = true;
        m_state->changed.notify_all();
    }
}

void MediaSurvey::add(const QString &file)
{
    m_pending.push_back(file);
    ++m_count;
    // Handed over in batches, so that the lock is taken once for many files.
    if (m_pending.size() >= 64)
        handOver();
}

void MediaSurvey::handOver()
{
    if (!m_state) {
        m_state = std::make_shared<State>();
        m_state->projectFolder = m_projectFolder;
        // A file on a share that no longer answers blocks the question in the kernel, where no
        // timeout reaches it. The thread is left to finish or hang on its own; it touches
        // nothing but the state it shares.
        std::thread([state = m_state] { Ask(*state); }).detach();
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->queue.insert(m_state->queue.end(), std::make_move_iterator(m_pending.begin()),
        std::make_move_iterator(m_pending.end()));
    m_pending.clear();
    m_state->changed.notify_all();
}

void MediaSurvey::Ask(State &state)
{
    // A project that moved usually lost whole folders of media: one question about the folder
    // then answers for all its files.
    QHash<QString, bool> folders;
    std::vector<QString> files;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.changed.wait(
                lock, [&] { return !state.queue.empty() || state.closed || state.abandoned; });
            if (state.abandoned || state.queue.empty())
                return;
            files.swap(state.queue);
        }
        std::vector<char> answers;
        answers.reserve(files.size());
        for (const QString &file : files) {
            const QString path = MediaPath(file, state.projectFolder);
            bool found = false;
            if (!path.isEmpty()) {
                const qsizetype slash = std::max(
                    path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
                const QString folder = path.left(slash + 1);
                auto known = folders.find(folder);
                if (known == folders.end())
                    known = folders.insert(folder, folder.isEmpty() || QFileInfo(folder).isDir());
                found = *known && QFileInfo(path).isFile();
            }
            answers.push_back(found);
        }
        files.clear();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.found.insert(state.found.end(), answers.begin(), answers.end());
        state.changed.notify_all();
    }
}

std::vector<bool> MediaSurvey::finish(std::chrono::milliseconds budget)
{
    std::vector<bool> found(m_count, false);
    if (m_count == 0)
        return found;
    handOver();
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->closed = true;
    m_state->changed.notify_all();
    m_state->changed.wait_for(lock, budget, [&] { return m_state->found.size() == m_count; });
    for (size_t i = 0; i < m_state->found.size() && i < m_count; ++i)
        found[i] = m_state->found[i];
    return found;
}

} // namespace mixscribe
