#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace mixscribe {

/// Where this system would find a media file that a project names, or an empty text when the
/// name cannot lead to a file here. A name that is absolute on any system (`/...`, `C:\...`,
/// `\\server\...`) stands as it is, any other is taken against `projectFolder`; `\` separates
/// folders on every system, since projects move between Windows and other studios. Drive and
/// network names of Windows lead nowhere on other systems.
QString MediaPath(const QString &file, const QString &projectFolder);

/// Asks whether media files exist now, on a thread of its own while the caller goes on: only
/// whether each MediaPath names a file there, never opening one, so that an unreachable network
/// share cannot hold the caller up beyond the budget given to finish().
class MediaSurvey
{
public:
    /// Files are taken against the folder of `projectFile`.
    explicit MediaSurvey(const QString &projectFile);
    /// Answers not waited for are dropped; the thread ends after the file it is asking about.
    ~MediaSurvey();
    MediaSurvey(const MediaSurvey &) = delete;
    MediaSurvey &operator=(const MediaSurvey &) = delete;

    void add(const QString &file);
    /// Waits up to `budget` for the answers: one per file added, in order; a file not answered
    /// by then counts as not found.
    std::vector<bool> finish(std::chrono::milliseconds budget);

private:
    struct State;
    void handOver();
    static void Ask(State &state);

    QString m_projectFolder;
    std::vector<QString> m_pending;
    size_t m_count = 0;
    std::shared_ptr<State> m_state;
};

/// How long a reading waits at most, after its last line, for the media answers.
constexpr std::chrono::milliseconds MediaBudget(2000);

} // namespace mixscribe
