#include "mediafiles.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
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

// The questions and their answers, shared with a thread that may outlive the caller's wait.
struct Survey
{
    std::vector<QString> paths;
    std::vector<char> found;
    std::atomic<size_t> answered { 0 };
    std::mutex mutex;
    std::condition_variable done;
};

} // namespace

QString MediaPath(const QString &file, const QString &projectFolder)
{
    if (file.isEmpty())
        return QString();
    const bool network = file.size() >= 2 && IsSlash(file.at(0)) && IsSlash(file.at(1));
#if defined(Q_OS_WIN)
    if (network || HasDrive(file) || IsSlash(file.at(0)))
        return file;
    return QDir(projectFolder).filePath(file);
#else
    if (network || HasDrive(file))
        return QString();
    QString path = file;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return QDir(projectFolder).filePath(path);
#endif
}

void CheckMediaFound(
    std::vector<MediaRec> &media, const QString &projectFile, std::chrono::milliseconds budget)
{
    if (media.empty())
        return;
    const QString folder = QFileInfo(projectFile).absolutePath();
    auto survey = std::make_shared<Survey>();
    survey->paths.reserve(media.size());
    for (const MediaRec &rec : media)
        survey->paths.push_back(MediaPath(rec.File, folder));
    survey->found.assign(media.size(), 0);

    // A file on a share that no longer answers blocks the question in the kernel, where no
    // timeout reaches it. The thread is left to finish or hang on its own; it touches nothing
    // but the survey it shares.
    std::thread([survey] {
        for (size_t i = 0; i < survey->paths.size(); ++i) {
            const QString &path = survey->paths[i];
            const bool found = !path.isEmpty() && QFileInfo(path).isFile();
            {
                std::lock_guard<std::mutex> lock(survey->mutex);
                survey->found[i] = found;
                survey->answered.store(i + 1);
            }
        }
        survey->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(survey->mutex);
    survey->done.wait_for(
        lock, budget, [&] { return survey->answered.load() == survey->paths.size(); });
    const size_t answered = survey->answered.load();
    for (size_t i = 0; i < media.size(); ++i)
        media[i].Found = i < answered && survey->found[i];
}

} // namespace mixscribe
