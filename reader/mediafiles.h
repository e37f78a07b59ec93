#pragma once

#include "projectmodel.h"

#include <QString>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace mixscribe {

/// Where this system would find a media file that a project names, or an empty text when the
/// name cannot lead to a file here. A name that is absolute on any system (`/...`, `C:\...`,
/// `\\server\...`) stands as it is, any other is taken against `projectFolder`; `\` separates
/// folders on every system, since projects move between Windows and other studios. Drive and
/// network names of Windows lead nowhere on other systems.
QString MediaPath(const QString &file, const QString &projectFolder);

/// What a media file's audio header tells, as the model keeps it.
using MediaHeader = MediaHeaderRec;

/// The header of the regular file at `path` (anything else, a directory, a FIFO or a device,
/// is never opened and tells nothing), read with libsndfile without reading any audio data.
/// `kind` is the source kind the project gives it ("WAVE", "MP3", ...): a file of an audio kind
/// that cannot be read has the problem "not readable as audio"; others that cannot be read
/// simply tell nothing.
MediaHeader ReadMediaHeader(const QString &path, const QString &kind);
/// The same for a file's bytes.
MediaHeader ReadMediaHeader(const char *data, qsizetype size, const QString &kind);

/// "44100 Hz in a 48000 Hz project" when a file's rate differs from the project's sample rate
/// (its SAMPLERATE value as written); "" when they agree or either is unknown.
QString RateProblem(int fileRate, const QString &projectRate);

/// What a survey found out, waited for at most the budget given to finish().
struct MediaAnswers
{
    /// One per file added, in order; a file not answered in time counts as not found.
    std::vector<bool> found;
    /// The headers read, by the file's place in the order of adding.
    std::vector<std::pair<size_t, MediaHeader>> headers;
    /// Files found whose header was not read in time.
    int unchecked = 0;
};

/// Asks whether media files exist now and reads the headers of those that do, on a thread of
/// its own while the caller goes on, so that an unreachable network share cannot hold the
/// caller up beyond the budget given to finish(). Whether files exist is asked first; headers
/// are read when no such question waits.
class MediaSurvey
{
public:
    /// Files are taken against the folder of `projectFile`.
    explicit MediaSurvey(const QString &projectFile);
    /// Answers not waited for are dropped; the thread is free for another survey after the file
    /// it is asking about.
    ~MediaSurvey();
    MediaSurvey(const MediaSurvey &) = delete;
    MediaSurvey &operator=(const MediaSurvey &) = delete;

    /// `kind` as ReadMediaHeader takes it.
    void add(const QString &file, const QString &kind);
    /// Waits up to `budget` for the answers.
    MediaAnswers finish(std::chrono::milliseconds budget);

    /// For tests: every question about a file's existence, and every header read, waits this
    /// long first, as on a slow share. Zero (the default) waits nothing.
    static void SetDelaysForTesting(
        std::chrono::milliseconds existence, std::chrono::milliseconds header);

private:
    struct State;
    // Neither a file's name nor its kind is a text of its own, which would cost two atomic
    // counts of a shared buffer for each file, one of them on the asking thread: the name is a
    // view of a text the survey keeps (m_owners; the names of many files often share one
    // buffer, kept once), the kind its place in the kinds given so far, which are few.
    struct File
    {
        QStringView name;
        int kind;
    };
    void handOver();
    struct Askers;
    static Askers &TheAskers();
    static void StartAsking(std::shared_ptr<State> state);
    static void Ask(State &state);

    QString m_projectFolder;
    std::vector<QString> m_kinds;
    size_t m_kindsHanded = 0; // kinds the thread has been given
    int m_lastKind = -1;
    std::vector<File> m_pending;
    std::vector<QString> m_owners; // not yet handed over
    QString m_lastOwner; // the last text kept
    size_t m_count = 0;
    std::shared_ptr<State> m_state;
};

/// How long a reading waits at most, after its last line, for the media answers.
constexpr std::chrono::milliseconds MediaBudget(2000);

} // namespace mixscribe
