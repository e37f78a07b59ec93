#include "batch.h"

#include "commandlinehost.h"
#include "projectreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mixscribe {

void PrintError(const QString &text)
{
    PrintLine(stderr, text);
}

void PrintLine(std::FILE *to, const QString &text)
{
    QString shown;
    shown.reserve(text.size() + 1);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7f && c <= 0x9f))
            shown += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        else
            shown += ch;
    }
    shown += QLatin1Char('\n');
    const QByteArray bytes = shown.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

void BatchObserver::finished(qsizetype, const JobResult &result)
{
    if (!result.message.isEmpty())
        PrintError(result.message);
}

namespace {

// Pages written but not yet in place, at most: their hidden files are what a crash leaves
// behind.
constexpr int MaxPending = 256;

// Threads that wait for the disk: for the data of a group of pages (beside the thread that
// hands out the waits) and to free the old pages' blocks. One worker gives them a page at a
// time; beyond eight the disk answered no sooner.
int WaitingHelpers(int workers)
{
    return std::clamp(workers, 1, 8) - 1;
}

int Releasers(int workers)
{
    return std::clamp(workers, 1, 8);
}

void ClosePage(int fd)
{
#if defined(Q_OS_UNIX)
    ::close(fd);
#else
    (void)fd;
#endif
}

// Same file on disk, whatever the spelling of the two paths (a link to it, another hard link).
bool SameFile(const QString &a, const QString &b)
{
#if defined(Q_OS_UNIX)
    // One look at each file: a batch asks this three times a project.
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
#else
    const QFileInfo fa(a), fb(b);
    if (!fa.exists() || !fb.exists())
        return false;
    return fa.canonicalFilePath() == fb.canonicalFilePath();
#endif
}

QString OutputKey(const Job &job)
{
    return QDir::cleanPath(QFileInfo(job.output).absoluteFilePath());
}

// Threads that wait for the disk side by side with the one that calls run(): a page's wait is
// mostly one for the device, which answers many at once, so that the waits of a group overlap
// instead of following each other.
class DiskWaiters
{
public:
    explicit DiskWaiters(int helpers)
    {
        for (int h = 0; h < helpers; ++h)
            m_threads.emplace_back([this] { help(); });
    }
    ~DiskWaiters()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    DiskWaiters(const DiskWaiters &) = delete;
    DiskWaiters &operator=(const DiskWaiters &) = delete;

    /// Calls task(0) to task(count - 1), each once, here and on the helpers; returns when all
    /// of them have returned.
    void run(int count, const std::function<void(int)> &task)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_task = &task;
            m_count = count;
            m_next = 0;
            m_left = count;
            ++m_round;
        }
        if (count > 1)
            m_changed.notify_all();
        work();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_left == 0; });
        m_task = nullptr;
    }

private:
    void work()
    {
        for (;;) {
            int k;
            const std::function<void(int)> *task;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_task || m_next >= m_count)
                    return;
                k = m_next++;
                task = m_task;
            }
            (*task)(k);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_left == 0)
                m_done.notify_all();
        }
    }
    void help()
    {
        unsigned seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_round != seen; });
                if (m_stop)
                    return;
                seen = m_round;
            }
            work();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_done;
    const std::function<void(int)> *m_task = nullptr;
    int m_count = 0;
    int m_next = 0;
    int m_left = 0;
    unsigned m_round = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// Converts one project of the batch with `model`. `earlier` names the project whose page this
// run has already written to the same output file, if any. With a `group`, the page is left
// pending in it.
JobResult ConvertJob(const Batch &batch, const Job &job, ProjectModel &model,
    const QString *earlier, PageGroup *group = nullptr)
{
    JobResult result;
    // Two projects of one batch with the same base name would share a page; the second must not
    // replace what this very run wrote for the first, --force or not.
    if (earlier) {
        result.message = QStringLiteral("%1: not converted: its page %2 is the one just written "
                                        "for %3")
                             .arg(Native(job.project), Native(job.output), Native(*earlier));
        return result;
    }
    // --force replaces pages, never the inputs of the conversion.
    if (SameFile(job.output, job.project) || SameFile(job.output, batch.templatePath)) {
        result.message = QStringLiteral("%1: not written: it is the %2 of this conversion")
                             .arg(Native(job.output),
                                 SameFile(job.output, job.project) ? QStringLiteral("project file")
                                                                   : QStringLiteral("template"));
        return result;
    }
    const ReadResult read = ReadProject(model, job.project);
    if (!read.ok()) {
        result.message = read.message();
        return result;
    }
    result.read = true;
    CommandLineHost host(batch.force || job.mayReplace);
    const QDateTime now
        = batch.fixedTime.isValid() ? batch.fixedTime : QDateTime::currentDateTime();
    const GenerateResult generated
        = GenerateDocument(model, job.output, batch.templatePath, batch.prefs, host, now, group);
    switch (generated.status) {
    case GenerateResult::Written:
        result.written = true;
        break;
    case GenerateResult::Cancelled:
        result.message = QStringLiteral("%1: already exists and was left alone; use --force to "
                                        "replace it")
                             .arg(Native(job.output));
        break;
    case GenerateResult::Failed:
        result.message = generated.message;
        break;
    }
    return result;
}

} // namespace

bool ConvertInTurn(const Batch &batch)
{
    // The process-wide model, which is never destroyed: a large session is not freed entry by
    // entry just before the process ends (a few per cent of a whole conversion).
    ProjectModel &model = Model();
    QHash<QString, QString> writtenFor;
    bool allConverted = true;
    for (const Job &job : batch.jobs) {
        const QString key = OutputKey(job);
        const auto earlier = writtenFor.constFind(key);
        const JobResult result
            = ConvertJob(batch, job, model, earlier != writtenFor.constEnd() ? &*earlier : nullptr);
        if (result.written)
            writtenFor.insert(key, job.project);
        else
            allConverted = false;
        if (!result.message.isEmpty())
            PrintError(result.message);
    }
    return allConverted;
}

// Projects that share an output file go to one worker in their order, so the first of them
// that is written is the one kept; messages are given in the order of the projects as soon as
// those before them are done. The workers leave their pages pending (PageGroup): one thread
// takes all the pages that came while it waited the last time and waits, with its helpers, for
// each one's data, another then puts them in place, and a project counts as done once its page
// is in place; a few more free the old pages, which would otherwise be freed in the renames,
// one after the other. So the workers never wait for the disk, and no page takes an old one's
// place before it is on it.
bool ConvertInParallel(const Batch &batch, int workers, BatchObserver *observer)
{
    struct Printer : BatchObserver
    {
        void converted(qsizetype, const ProjectModel &, const JobResult &) override { }
    } printer;
    BatchObserver &watch = observer ? *observer : printer;

    const qsizetype count = batch.jobs.size();
    // Chain c is the projects chained[chainStart[c]] to chained[chainStart[c + 1] - 1], in
    // their order: a few numbers a project, as a batch of a whole archive has tens of thousands.
    std::vector<qsizetype> chainStart;
    std::vector<qsizetype> chained(static_cast<size_t>(count));
    {
        // The output files' full paths are needed only here.
        std::vector<qsizetype> chainOfJob(static_cast<size_t>(count));
        QHash<QString, qsizetype> chainOf;
        for (qsizetype k = 0; k < count; ++k) {
            const QString key = OutputKey(batch.jobs[k]);
            const auto found = chainOf.constFind(key);
            chainOfJob[size_t(k)]
                = found != chainOf.constEnd() ? *found : *chainOf.insert(key, chainOf.size());
        }
        chainStart.assign(size_t(chainOf.size()) + 1, 0);
        chainOf = QHash<QString, qsizetype>();
        for (const qsizetype c : chainOfJob)
            ++chainStart[size_t(c) + 1];
        for (size_t c = 1; c < chainStart.size(); ++c)
            chainStart[c] += chainStart[c - 1];
        std::vector<qsizetype> filled(chainStart.begin(), chainStart.end() - 1);
        for (qsizetype k = 0; k < count; ++k)
            chained[size_t(filled[size_t(chainOfJob[size_t(k)])]++)] = k;
    }
    const size_t chainCount = chainStart.size() - 1;

    struct Held
    {
        qsizetype k;
        JobResult result;
        int page; // its place in the group, or -1 when it left no page pending
    };
    std::vector<JobResult> results(static_cast<size_t>(count));
    std::vector<char> done(static_cast<size_t>(count), 0);
    std::mutex mutex;
    std::condition_variable finished;
    std::condition_variable queueChanged;
    std::vector<Held> queue;
    PageGroup queued;
    std::atomic<size_t> nextChain { 0 };
    const int started = int(std::min<size_t>(size_t(workers), chainCount));
    int working = started;
    int inFlight = 0; // projects handed over whose pages are not yet in place

    const auto work = [&] {
        ProjectModel model;
        PageGroup mine;
        for (size_t c = nextChain++; c < chainCount; c = nextChain++) {
            const QString *earlier = nullptr;
            for (qsizetype i = chainStart[c]; i < chainStart[c + 1]; ++i) {
                const qsizetype k = chained[size_t(i)];
                JobResult result = ConvertJob(batch, batch.jobs[k], model, earlier, &mine);
                if (result.written && !earlier)
                    earlier = &batch.jobs[k].project;
                watch.converted(k, model, result);
                std::unique_lock<std::mutex> lock(mutex);
                // Pages on the disk but not yet in place are bounded, should the disk fall
                // behind the workers.
                queueChanged.wait(lock, [&] { return inFlight < MaxPending; });
                ++inFlight;
                const int page = mine.size() > 0 ? queued.size() : -1;
                queued.take(mine);
                queue.push_back(Held { k, std::move(result), page });
                queueChanged.notify_all();
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        --working;
        queueChanged.notify_all();
    };
    // Two stages: one thread waits for the data of the pages that came while it waited the last
    // time, another puts the group before in place meanwhile.
    struct Stage
    {
        std::vector<Held> held;
        PageGroup group;
        std::vector<QString> messages;
    };
    std::vector<Stage> durable; // waiting for their renames
    bool syncing = true;
    std::condition_variable durableChanged;
    DiskWaiters waiters(WaitingHelpers(workers));
    const auto sync = [&] {
        for (;;) {
            Stage stage;
            {
                std::unique_lock<std::mutex> lock(mutex);
                queueChanged.wait(lock, [&] { return !queue.empty() || working == 0; });
                if (queue.empty())
                    break;
                stage.held.swap(queue);
                stage.group.take(queued);
                queueChanged.notify_all();
            }
            stage.messages.resize(size_t(stage.group.size()));
            waiters.run(stage.group.size(),
                [&](int k) { stage.messages[size_t(k)] = stage.group.makeDurable(k); });
            std::lock_guard<std::mutex> lock(mutex);
            durable.push_back(std::move(stage));
            durableChanged.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex);
        syncing = false;
        durableChanged.notify_all();
    };
    std::vector<int> released; // old pages replaced, still open
    std::condition_variable releasedChanged;
    bool placing = true;
    const auto place = [&] {
        for (;;) {
            std::vector<Stage> stages;
            {
                std::unique_lock<std::mutex> lock(mutex);
                durableChanged.wait(lock, [&] { return !durable.empty() || !syncing; });
                if (durable.empty()) {
                    placing = false;
                    releasedChanged.notify_all();
                    return;
                }
                stages.swap(durable);
            }
            std::vector<int> oldPages;
            for (Stage &stage : stages) {
                stage.group.putInPlace(stage.messages, &oldPages);
                for (Held &h : stage.held) {
                    if (h.page >= 0 && !stage.messages[size_t(h.page)].isEmpty()) {
                        h.result.written = false;
                        h.result.message = stage.messages[size_t(h.page)];
                    }
                }
            }
            std::lock_guard<std::mutex> lock(mutex);
            for (Stage &stage : stages) {
                for (Held &h : stage.held) {
                    results[size_t(h.k)] = std::move(h.result);
                    done[size_t(h.k)] = 1;
                    --inFlight;
                }
            }
            finished.notify_all();
            queueChanged.notify_all();
            // Should the freeing fall behind, no more files are held open than pages pending.
            if (released.size() > size_t(MaxPending)) {
                for (const int fd : oldPages)
                    ClosePage(fd);
            } else {
                released.insert(released.end(), oldPages.begin(), oldPages.end());
                releasedChanged.notify_all();
            }
        }
    };
    // The old pages are freed here, beside the renames rather than in them, one at a time on
    // each of a few threads: freeing a file's blocks waits for the disk (to discard them, on a
    // file system mounted so), and the disk answers several of these at once.
    const auto release = [&] {
        for (;;) {
            int fd;
            {
                std::unique_lock<std::mutex> lock(mutex);
                releasedChanged.wait(lock, [&] { return !released.empty() || !placing; });
                if (released.empty())
                    return;
                fd = released.back();
                released.pop_back();
            }
            ClosePage(fd);
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < started; ++w)
        threads.emplace_back(work);
    threads.emplace_back(sync);
    threads.emplace_back(place);
    for (int r = Releasers(workers); r > 0; --r)
        threads.emplace_back(release);

    bool allConverted = true;
    for (qsizetype k = 0; k < count; ++k) {
        JobResult result;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (finished.wait_for(lock, std::chrono::milliseconds(100),
                        [&] { return done[size_t(k)] != 0; })) {
                    result = std::move(results[size_t(k)]);
                    break;
                }
            }
            watch.waiting();
        }
        allConverted = allConverted && result.written;
        watch.finished(k, result);
    }
    for (std::thread &thread : threads)
        thread.join();
    return allConverted;
}

} // namespace mixscribe
