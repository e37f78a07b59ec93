#include "archive.h"

#include "batch.h"
#include "catalogue.h"
#include "documentgenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace mixscribe {

namespace {

const QLatin1StringView BackupsFolder("Backups");
const QLatin1StringView CatalogueName("index.htm");
const QLatin1StringView IndexName("index.json");

bool IsProjectName(const QString &name)
{
    return name.size() > 4
        && (name.endsWith(QLatin1StringView(".rpp")) || name.endsWith(QLatin1StringView(".RPP")));
}

// The page of `project` (relative to the archive) relative to the catalogue's folder.
QString PageFor(const QString &project)
{
    const qsizetype slash = project.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : project.left(slash + 1);
    return folder + QFileInfo(project).completeBaseName() + QStringLiteral(".htm");
}

// ----- index.json

void JsonString(QByteArray &out, const QString &s)
{
    out += '"';
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        } else {
            out += QString(ch).toUtf8();
        }
    }
    out += '"';
}

QByteArray JsonNumber(double value, bool single)
{
    char buf[64];
    const auto r = single ? std::to_chars(buf, buf + sizeof buf, float(value))
                          : std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, int(r.ptr - buf));
}

// The rows in the names and order of --json where a fact is one of the model's.
QByteArray IndexJson(const std::vector<CatalogueRow> &rows)
{
    QByteArray out = "[";
    bool first = true;
    for (const CatalogueRow &row : rows) {
        out += first ? "\n {" : ",\n {";
        first = false;
        bool firstField = true;
        const auto key = [&](const char *name) {
            out += firstField ? "\n  \"" : ",\n  \"";
            firstField = false;
            out += name;
            out += "\": ";
        };
        const auto text = [&](const char *name, const QString &v) {
            key(name);
            JsonString(out, v);
        };
        const auto integer = [&](const char *name, qint64 v) {
            key(name);
            out += QByteArray::number(v);
        };
        text("Project", row.Project);
        text("Page", row.Page);
        key("HasPage");
        out += row.HasPage ? "true" : "false";
        text("ReaperVersion", row.ReaperVersion);
        integer("SavedAt", row.SavedAt);
        key("LengthSeconds");
        out += JsonNumber(row.LengthSeconds, false);
        key("Tempo");
        out += JsonNumber(row.Tempo, true);
        integer("TimeSigNum", row.TimeSigNum);
        integer("TimeSigDenom", row.TimeSigDenom);
        integer("TrackCount", row.TrackCount);
        integer("MediaCount", row.MediaCount);
        integer("MissingMediaCount", row.MissingMediaCount);
        integer("MediaProblemCount", row.MediaProblemCount);
        text("Error", row.Error);
        out += "\n }";
    }
    out += first ? "]\n" : "\n]\n";
    return out;
}

enum class IndexState { Absent, Read, Foreign };

// The rows of an earlier run, by project. A file that is not such an index is Foreign: it is
// the user's, and neither read nor replaced without --force.
IndexState ReadIndex(const QString &path, QHash<QString, CatalogueRow> *rows)
{
    QFile file(path);
    if (!file.exists())
        return IndexState::Absent;
    if (!file.open(QIODevice::ReadOnly))
        return IndexState::Foreign;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return IndexState::Foreign;
    for (const QJsonValue &value : doc.array()) {
        const QJsonObject o = value.toObject();
        if (!o.value(QLatin1StringView("Project")).isString())
            return IndexState::Foreign;
        CatalogueRow row;
        row.Project = o.value(QLatin1StringView("Project")).toString();
        row.Page = o.value(QLatin1StringView("Page")).toString();
        row.HasPage = o.value(QLatin1StringView("HasPage")).toBool();
        row.ReaperVersion = o.value(QLatin1StringView("ReaperVersion")).toString();
        row.SavedAt = qint64(o.value(QLatin1StringView("SavedAt")).toDouble());
        row.LengthSeconds = o.value(QLatin1StringView("LengthSeconds")).toDouble();
        row.Tempo = float(o.value(QLatin1StringView("Tempo")).toDouble());
        row.TimeSigNum = o.value(QLatin1StringView("TimeSigNum")).toInt();
        row.TimeSigDenom = o.value(QLatin1StringView("TimeSigDenom")).toInt();
        row.TrackCount = o.value(QLatin1StringView("TrackCount")).toInt();
        row.MediaCount = o.value(QLatin1StringView("MediaCount")).toInt();
        row.MissingMediaCount = o.value(QLatin1StringView("MissingMediaCount")).toInt();
        row.MediaProblemCount = o.value(QLatin1StringView("MediaProblemCount")).toInt();
        row.Error = o.value(QLatin1StringView("Error")).toString();
        row.Read = row.Error.isEmpty();
        rows->insert(row.Project, row);
    }
    return IndexState::Read;
}

// ----- the progress line

// "done of found" and the folder being worked on, on one line of the terminal redrawn in place,
// at most ten times a second. Messages are printed above it.
class ProgressLine
{
public:
    explicit ProgressLine(bool wanted)
    {
#if defined(Q_OS_UNIX)
        m_on = wanted && ::isatty(STDERR_FILENO);
#else
        (void)wanted;
#endif
    }

    void set(qsizetype done, qsizetype found, const QString &folder)
    {
        m_done = done;
        m_found = found;
        m_folder = folder;
    }

    void draw(bool now = false)
    {
        if (!m_on)
            return;
        const auto time = std::chrono::steady_clock::now();
        if (!now && m_shown && time - m_last < std::chrono::milliseconds(100))
            return;
        m_last = time;
        QString line = QStringLiteral("%1 of %2 projects").arg(m_done).arg(m_found);
        if (!m_folder.isEmpty())
            line += QStringLiteral(": ") + Native(m_folder);
        // A folder's control characters must not drive the terminal, and a line wider than it
        // would wrap, leaving its first part behind at every redraw.
        for (QChar &c : line) {
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
                c = u'?';
        }
        const int width = columns();
        if (width > 4 && line.size() >= width)
            line = line.left(width - 4) + QStringLiteral("...");
        const QByteArray bytes = "\r\033[K" + line.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
        m_shown = true;
    }

    void clear()
    {
        if (!m_on || !m_shown)
            return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }

private:
    static int columns()
    {
#if defined(Q_OS_UNIX) && defined(TIOCGWINSZ)
        struct winsize size;
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col;
#endif
        return 80;
    }

    bool m_on = false;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last;
    qsizetype m_done = 0;
    qsizetype m_found = 0;
    QString m_folder;
};

QString FolderOf(const QString &project)
{
    const qsizetype slash = project.lastIndexOf(u'/');
    return slash < 0 ? QString() : project.left(slash);
}

// Fills the rows of the converted projects as the batch goes and keeps the progress line.
class ArchiveObserver : public BatchObserver
{
public:
    ArchiveObserver(std::vector<CatalogueRow> &rows, const std::vector<size_t> &rowOf,
        ProgressLine &progress, qsizetype skipped)
        : m_rows(rows), m_rowOf(rowOf), m_progress(progress), m_done(skipped)
    { }

    void converted(qsizetype k, const ProjectModel &model, const JobResult &result) override
    {
        if (result.read)
            TakeCatalogueFacts(m_rows[m_rowOf[size_t(k)]], model);
    }

    void finished(qsizetype k, const JobResult &result) override
    {
        CatalogueRow &row = m_rows[m_rowOf[size_t(k)]];
        row.Error = result.message;
        // A page not replaced this time is still the one an earlier run wrote, if any.
        row.HasPage = row.HasPage || result.written;
        ++m_done;
        if (!result.message.isEmpty()) {
            m_progress.clear();
            PrintError(result.message);
        }
        m_progress.set(m_done, qsizetype(m_rows.size()), FolderOf(row.Project));
        m_progress.draw();
    }

    void waiting() override { m_progress.draw(); }

private:
    std::vector<CatalogueRow> &m_rows;
    const std::vector<size_t> &m_rowOf;
    ProgressLine &m_progress;
    qsizetype m_done;
};

bool WriteIndex(const QString &path, const std::vector<CatalogueRow> &rows)
{
    QSaveFile file(path);
    const QByteArray bytes = IndexJson(rows);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    PrintError(QStringLiteral("%1: cannot write the catalogue's index: %2")
                   .arg(Native(path), file.errorString()));
    return false;
}

} // namespace

QStringList FindProjects(const QString &root)
{
    QStringList found;
    // Folders still to look into, relative to root ("" for root itself).
    QStringList folders { QString() };
    const QDir base(root);
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        const QString path = folder.isEmpty() ? root : base.filePath(folder);
        // NoSymLinks: a link out of the archive is not followed, and one inside it only leads
        // to what is found at its own place anyway; no link can make the walk go round.
        QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString name = info.fileName();
            const QString relative = folder.isEmpty() ? name : folder + u'/' + name;
            if (info.isDir()) {
                if (name != BackupsFolder)
                    folders.append(relative);
            } else if (info.isFile() && IsProjectName(name)) {
                found.append(relative);
            }
        }
    }
    found.sort();
    return found;
}

bool ConvertArchive(const CatalogueOptions &options)
{
    for (const QString &folder : { options.root, options.out }) {
        if (!QFileInfo(folder).isDir()) {
            PrintError(QStringLiteral("%1: no such folder").arg(Native(folder)));
            return false;
        }
    }
    const QDir out(options.out);
    const QString cataloguePath = out.filePath(CatalogueName);
    const QString indexPath = out.filePath(IndexName);

    // The catalogue's own files are replaced only when they are those of an earlier run (or
    // with --force): an index.htm or index.json of the user's is never lost.
    QHash<QString, CatalogueRow> earlier;
    const IndexState indexState = ReadIndex(indexPath, &earlier);
    if (!options.force) {
        const bool catalogueExists = QFileInfo::exists(cataloguePath);
        if (indexState == IndexState::Foreign || (catalogueExists && indexState == IndexState::Absent)) {
            PrintError(QStringLiteral("%1: already exists and was left alone; use --force to "
                                      "replace it")
                           .arg(Native(indexState == IndexState::Foreign ? indexPath
                                                                         : cataloguePath)));
            return false;
        }
    }
    if (indexState == IndexState::Foreign)
        earlier.clear();

    ProgressLine progress(!options.quiet);
    const QStringList projects = FindProjects(options.root);
    const QDir root(options.root);
    const QFileInfo templateInfo(options.templatePath);
    const QDateTime templateTime
        = templateInfo.isFile() ? templateInfo.lastModified() : QDateTime();

    std::vector<CatalogueRow> rows(size_t(projects.size()));
    std::vector<size_t> rowOf;
    Batch batch;
    batch.templatePath = options.templatePath;
    batch.prefs = options.prefs;
    batch.fixedTime = options.fixedTime;
    batch.force = options.force;
    bool allConverted = true;
    qsizetype skipped = 0;
    QHash<QString, QString> madeFolders;
    for (qsizetype k = 0; k < projects.size(); ++k) {
        CatalogueRow &row = rows[size_t(k)];
        const QString &project = projects[k];
        row.Project = project;
        row.Page = PageFor(project);
        const QString page = out.filePath(row.Page);
        const auto before = earlier.constFind(project);
        const bool ours = before != earlier.constEnd() && before->HasPage;
        // Re-running costs only a look at the dates of what did not change.
        if (!options.force && ours && before->Error.isEmpty() && before->Page == row.Page
            && templateTime.isValid()) {
            const QFileInfo pageInfo(page);
            if (pageInfo.isFile() && pageInfo.lastModified() > templateTime
                && pageInfo.lastModified() > QFileInfo(root.filePath(project)).lastModified()) {
                row = *before;
                ++skipped;
                continue;
            }
        }
        row.HasPage = ours;
        if (row.Page.compare(CatalogueName, Qt::CaseInsensitive) == 0) {
            row.Error = QStringLiteral("%1: not converted: its page %2 would be the catalogue")
                            .arg(Native(root.filePath(project)), Native(page));
            row.HasPage = false;
            PrintError(row.Error);
            allConverted = false;
            ++skipped;
            continue;
        }
        const QString folder = FolderOf(row.Page);
        if (!folder.isEmpty() && !madeFolders.contains(folder)) {
            out.mkpath(folder);
            madeFolders.insert(folder, folder);
        }
        Job job;
        job.project = root.filePath(project);
        job.output = page;
        job.mayReplace = ours;
        batch.jobs.append(job);
        rowOf.push_back(size_t(k));
    }

    progress.set(skipped, projects.size(), QString());
    progress.draw(true);
    if (!batch.jobs.isEmpty()) {
        ArchiveObserver observer(rows, rowOf, progress, skipped);
        allConverted = ConvertInParallel(batch, options.workers, &observer) && allConverted;
    }
    progress.clear();

    CatalogueInfo info;
    info.root = options.root;
    info.outputPath = cataloguePath;
    info.templatePath = options.catalogueTemplatePath;
    info.prefs = options.prefs;
    info.now = options.fixedTime.isValid() ? options.fixedTime : QDateTime::currentDateTime();
    const GenerateResult written = WriteCatalogue(rows, info, true);
    if (!written.ok()) {
        PrintError(written.message);
        return false;
    }
    return WriteIndex(indexPath, rows) && allConverted;
}

} // namespace mixscribe
