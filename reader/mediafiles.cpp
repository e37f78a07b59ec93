#include "mediafiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#if !defined(Q_OS_WIN)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// What libsndfile reads a header from: a file opened for it, or bytes in memory.
struct Source
{
    QFile *file = nullptr;
    const char *data = nullptr;
    sf_count_t size = 0;
    sf_count_t pos = 0;
};

sf_count_t SourceLength(void *user)
{
    const Source &s = *static_cast<Source *>(user);
    return s.file ? sf_count_t(s.file->size()) : s.size;
}

sf_count_t SourceSeek(sf_count_t offset, int whence, void *user)
{
    Source &s = *static_cast<Source *>(user);
    const sf_count_t base = whence == SEEK_CUR ? (s.file ? sf_count_t(s.file->pos()) : s.pos)
        : whence == SEEK_END                   ? SourceLength(user)
                                               : 0;
    // Offsets from a damaged header can be anything.
    if ((offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) || base + offset < 0)
        return -1;
    const sf_count_t to = base + offset;
    if (s.file)
        return s.file->seek(to) ? to : -1;
    s.pos = to;
    return to;
}

sf_count_t SourceRead(void *ptr, sf_count_t count, void *user)
{
    Source &s = *static_cast<Source *>(user);
    if (count <= 0)
        return 0;
    if (s.file) {
        const qint64 got = s.file->read(static_cast<char *>(ptr), count);
        return got < 0 ? 0 : sf_count_t(got);
    }
    if (s.pos >= s.size)
        return 0;
    const sf_count_t n = std::min(count, s.size - s.pos);
    std::memcpy(ptr, s.data + s.pos, size_t(n));
    s.pos += n;
    return n;
}

sf_count_t SourceWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t SourceTell(void *user)
{
    const Source &s = *static_cast<Source *>(user);
    return s.file ? sf_count_t(s.file->pos()) : s.pos;
}

// The library's own name of a container or an encoding.
QString LibraryName(int format)
{
    SF_FORMAT_INFO info {};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name)
        return QString();
    return QString::fromUtf8(info.name);
}

QString FormatText(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: // WAVE_FORMAT_EXTENSIBLE is still a WAV file to its users
        return QStringLiteral("WAV");
    case SF_FORMAT_RF64:
        return QStringLiteral("RF64");
    case SF_FORMAT_W64:
        return QStringLiteral("W64");
    case SF_FORMAT_AIFF:
        return QStringLiteral("AIFF");
    case SF_FORMAT_CAF:
        return QStringLiteral("CAF");
    case SF_FORMAT_FLAC:
        return QStringLiteral("FLAC");
    case SF_FORMAT_OGG:
        return QStringLiteral("Ogg");
    case SF_FORMAT_MPEG:
        return QStringLiteral("MP3");
    default:
        return LibraryName(format & SF_FORMAT_TYPEMASK);
    }
}

QString EncodingText(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return QStringLiteral("8-bit");
    case SF_FORMAT_PCM_16:
        return QStringLiteral("16-bit");
    case SF_FORMAT_PCM_24:
        return QStringLiteral("24-bit");
    case SF_FORMAT_PCM_32:
        return QStringLiteral("32-bit");
    case SF_FORMAT_FLOAT:
        return QStringLiteral("32-bit float");
    case SF_FORMAT_DOUBLE:
        return QStringLiteral("64-bit float");
    case SF_FORMAT_VORBIS:
        return QStringLiteral("Vorbis");
    case SF_FORMAT_OPUS:
        return QStringLiteral("Opus");
    case SF_FORMAT_MPEG_LAYER_III:
        return QStringLiteral("MP3");
    default:
        return LibraryName(format & SF_FORMAT_SUBMASK);
    }
}

// Kinds of source that are audio files libsndfile reads: one of these that it cannot read is
// damaged. Video, AAC, WavPack and the like are simply not its business.
bool AudioKind(const QString &kind)
{
    for (const char *audio : { "WAVE", "FLAC", "MP3", "VORBIS", "OPUS" }) {
        if (kind.compare(QLatin1StringView(audio), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

MediaHeader HeaderFrom(Source &source, const QString &kind)
{
    MediaHeader header;
    if (SourceLength(&source) == 0) {
        header.Problem = QStringLiteral("empty file");
        return header;
    }
    SF_VIRTUAL_IO io { SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell };
    SF_INFO info {};
    SNDFILE *file = sf_open_virtual(&io, SFM_READ, &info, &source);
    if (!file) {
        if (AudioKind(kind))
            header.Problem = QStringLiteral("not readable as audio");
        return header;
    }
    header.Format = FormatText(info.format);
    header.Encoding = EncodingText(info.format);
    header.SampleRate = info.samplerate > 0 ? info.samplerate : 0;
    header.Channels = info.channels > 0 ? info.channels : 0;
    // The library counts the frames a truncated file really holds, not what its header claims;
    // a stream of unknown length has none.
    if (header.SampleRate > 0 && info.frames > 0 && info.frames != SF_COUNT_MAX)
        header.Duration = double(info.frames) / header.SampleRate;
    sf_close(file);
    return header;
}

std::atomic<long long> ExistenceDelay { 0 };
std::atomic<long long> HeaderDelay { 0 };

void Delay(const std::atomic<long long> &ms)
{
    if (const long long wait = ms.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
}

} // namespace

MediaHeader ReadMediaHeader(const char *data, qsizetype size, const QString &kind)
{
    Source source;
    source.data = data;
    source.size = size;
    return HeaderFrom(source, kind);
}

MediaHeader ReadMediaHeader(const QString &path, const QString &kind)
{
    // A file there that cannot be opened: of an audio kind, it cannot be read as one.
    const auto unopened = [&](qint64 size) {
        MediaHeader header;
        if (size == 0)
            header.Problem = QStringLiteral("empty file");
        else if (AudioKind(kind))
            header.Problem = QStringLiteral("not readable as audio");
        return header;
    };
    // The kind of file is looked at before it is opened: opening a FIFO waits for a writer,
    // and opening a device may do something to it.
    QFile file;
#if defined(Q_OS_WIN)
    const QFileInfo info(path);
    if (!info.isFile())
        return MediaHeader();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return unopened(info.size());
#else
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return MediaHeader();
    // Not blocking, and looked at again once open, in case another file took its place.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return unopened(qint64(st.st_size));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return MediaHeader();
    }
#endif
    Source source;
    source.file = &file;
    return HeaderFrom(source, kind);
}

QString RateProblem(int fileRate, const QString &projectRate)
{
    bool ok = false;
    const double project = projectRate.toDouble(&ok);
    if (!ok || !(project > 0) || fileRate <= 0 || double(fileRate) == project)
        return QString();
    return QStringLiteral("%1 Hz in a %2 Hz project").arg(fileRate).arg(project, 0, 'g', 12);
}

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
    std::vector<File> queue; // files handed over, not yet taken by the thread
    std::vector<QString> owners; // the texts the files handed over are views of
    std::vector<QString> kinds; // the files' kinds, by their number
    std::vector<char> found; // answers, in the order the files were added
    std::vector<std::pair<size_t, MediaHeader>> headers; // read so far
    size_t headersWanted = 0; // files found so far, whose headers are to be read
    bool idle = false; // the thread waits for files
    bool closed = false; // no more files will come
    bool abandoned = false; // nobody waits for the answers any more
};

void MediaSurvey::SetDelaysForTesting(
    std::chrono::milliseconds existence, std::chrono::milliseconds header)
{
    ExistenceDelay = existence.count();
    HeaderDelay = header.count();
}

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

void MediaSurvey::add(const QString &file, const QString &kind)
{
    // The caller shares one text among the files of a kind, so the last kind is nearly always
    // the same text.
    if (m_lastKind < 0 || !m_kinds[size_t(m_lastKind)].isSharedWith(kind)) {
        const auto known = std::find(m_kinds.begin(), m_kinds.end(), kind);
        m_lastKind = int(known - m_kinds.begin());
        if (known == m_kinds.end())
            m_kinds.push_back(kind);
    }
    if (!file.isSharedWith(m_lastOwner)) {
        m_lastOwner = file;
        m_owners.push_back(file);
    }
    // The text kept shares the buffer, which therefore stays whatever becomes of `file`.
    m_pending.push_back({ QStringView(file), m_lastKind });
    ++m_count;
    // Handed over in batches, so that the lock is taken, and the thread woken, once for many
    // files: a project with a file per take has hundreds of thousands.
    if (m_pending.size() >= 4096)
        handOver();
}

// The threads that answer surveys. Each stays for the next survey once it is done with one:
// starting and ending a thread for every project costs more than a small project's whole
// survey, and in a batch on many workers the threads' stacks made and unmade queue the workers
// behind the process's memory map. A file on a share that no longer answers blocks the
// question in the kernel, where no timeout reaches it: the thread is left to finish or hang on
// its own (it touches nothing but the state it shares), and a survey that finds no thread
// waiting starts one.
struct MediaSurvey::Askers
{
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::shared_ptr<State>> surveys; // handed over, not yet taken
    int idle = 0; // threads waiting for a survey
};

// A thread waits this long for another survey before it ends.
constexpr std::chrono::seconds AskerIdleTime(5);

MediaSurvey::Askers &MediaSurvey::TheAskers()
{
    // Never destroyed: its threads may still wait on it while the process ends.
    static Askers *askers = new Askers;
    return *askers;
}

void MediaSurvey::StartAsking(std::shared_ptr<State> state)
{
    Askers &askers = TheAskers();
    {
        std::lock_guard<std::mutex> lock(askers.mutex);
        if (askers.idle > int(askers.surveys.size())) {
            askers.surveys.push_back(std::move(state));
            askers.wake.notify_one();
            return;
        }
    }
    std::thread([first = std::move(state)]() mutable {
        Ask(*first);
        first.reset();
        Askers &askers = TheAskers();
        std::unique_lock<std::mutex> lock(askers.mutex);
        for (;;) {
            ++askers.idle;
            const bool more = askers.wake.wait_for(
                lock, AskerIdleTime, [&] { return !askers.surveys.empty(); });
            --askers.idle;
            if (!more)
                return;
            std::shared_ptr<State> next = std::move(askers.surveys.back());
            askers.surveys.pop_back();
            lock.unlock();
            Ask(*next);
            next.reset();
            lock.lock();
        }
    }).detach();
}

void MediaSurvey::handOver()
{
    if (!m_state) {
        m_state = std::make_shared<State>();
        m_state->projectFolder = m_projectFolder;
        StartAsking(m_state);
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->kinds.insert(
        m_state->kinds.end(), m_kinds.begin() + qsizetype(m_kindsHanded), m_kinds.end());
    m_kindsHanded = m_kinds.size();
    if (m_state->queue.empty())
        m_state->queue.swap(m_pending);
    else
        m_state->queue.insert(m_state->queue.end(), std::make_move_iterator(m_pending.begin()),
            std::make_move_iterator(m_pending.end()));
    m_pending.clear();
    m_pending.reserve(4096);
    m_state->owners.insert(m_state->owners.end(), std::make_move_iterator(m_owners.begin()),
        std::make_move_iterator(m_owners.end()));
    m_owners.clear();
    if (m_state->idle)
        m_state->changed.notify_all();
}

void MediaSurvey::Ask(State &state)
{
    // A project that moved usually lost whole folders of media: one question about the folder
    // then answers for all its files.
    QHash<QString, bool> folders;
    std::vector<File> files;
    std::vector<QString> kinds;
    // Files found whose headers are still to be read: their place, path and kind.
    struct Unread
    {
        size_t index;
        QString path;
        int kind;
    };
    std::vector<Unread> unread;
    size_t nextUnread = 0;
    size_t asked = 0;
    QString lastNamedFolder;
    bool lastFolderThere = true;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.idle = true;
            state.changed.wait(lock, [&] {
                return !state.queue.empty() || state.closed || state.abandoned
                    || nextUnread < unread.size();
            });
            state.idle = false;
            if (state.abandoned)
                return;
            if (state.queue.empty() && nextUnread == unread.size())
                return; // closed, and everything answered
            files.swap(state.queue);
            kinds.insert(
                kinds.end(), state.kinds.begin() + qsizetype(kinds.size()), state.kinds.end());
        }
        if (files.empty()) {
            // Nothing waits to be asked about: one header.
            Unread &file = unread[nextUnread++];
            Delay(HeaderDelay);
            MediaHeader header = ReadMediaHeader(file.path, kinds[size_t(file.kind)]);
            const size_t index = file.index;
            file = Unread();
            std::lock_guard<std::mutex> lock(state.mutex);
            state.headers.emplace_back(index, std::move(header));
            state.changed.notify_all();
            continue;
        }
        std::vector<char> answers;
        answers.reserve(files.size());
        size_t wanted = 0;
        size_t published = 0; // answers of this batch already in the state
        auto lastPublished = std::chrono::steady_clock::now();
        // Answers go to the state every few hundred files, and whenever the questions are
        // slow, so that a slow share loses only the answers still to come at the bound.
        const auto publish = [&] {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.found.insert(state.found.end(), answers.begin() + qsizetype(published),
                answers.end());
            state.headersWanted += wanted;
            wanted = 0;
            published = answers.size();
            state.changed.notify_all();
        };
        for (File &file : files) {
            if (answers.size() - published >= 256)
                publish();
            Delay(ExistenceDelay);
            // Files of one folder come together, and a missing folder is the common case: the
            // folder as the project names it answers for them with no path made.
            const QStringView name(file.name);
            qsizetype cut = name.size();
            while (cut > 0 && !IsSlash(name[cut - 1]))
                --cut;
            const QStringView named = name.first(cut);
            if (cut >= 2 && lastNamedFolder == named && !lastFolderThere) {
                answers.push_back(false);
                continue;
            }
            const QString path = MediaPath(file.name.toString(), state.projectFolder);
            bool found = false;
            bool folderThere = false;
            if (!path.isEmpty()) {
                const qsizetype slash = std::max(
                    path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
                const QString folder = path.left(slash + 1);
                auto known = folders.find(folder);
                if (known == folders.end())
                    known = folders.insert(folder, folder.isEmpty() || QFileInfo(folder).isDir());
                folderThere = *known;
                found = *known && QFileInfo(path).isFile();
            }
            // A folder's name decides its path (the drive and share names at its start
            // included), once it holds two characters or more.
            if (cut >= 2) {
                if (lastNamedFolder != named)
                    lastNamedFolder = named.toString();
                lastFolderThere = folderThere;
            }
            if (found) {
                unread.push_back({ asked + answers.size(), path, file.kind });
                ++wanted;
            }
            answers.push_back(found);
            // Only a question to the file system can be slow.
            if (const auto now = std::chrono::steady_clock::now();
                now - lastPublished >= std::chrono::milliseconds(20)) {
                publish();
                lastPublished = now;
            }
        }
        publish();
        asked += answers.size();
        files.clear();
    }
}

MediaAnswers MediaSurvey::finish(std::chrono::milliseconds budget)
{
    MediaAnswers answers;
    answers.found.assign(m_count, false);
    if (m_count == 0)
        return answers;
    handOver();
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->closed = true;
    m_state->changed.notify_all();
    m_state->changed.wait_for(lock, budget, [&] {
        return m_state->found.size() == m_count
            && m_state->headers.size() == m_state->headersWanted;
    });
    size_t found = 0;
    for (size_t i = 0; i < m_state->found.size() && i < m_count; ++i) {
        answers.found[i] = m_state->found[i];
        found += m_state->found[i] ? 1 : 0;
    }
    answers.headers = m_state->headers;
    answers.unchecked = int(found - answers.headers.size());
    return answers;
}

} // namespace mixscribe
