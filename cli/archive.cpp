#include "archive.h"

#include "batch.h"
#include "catalogue.h"
#include "documentgenerator.h"
#include "jsonwriter.h"
#include "onthreads.h"
#include "textsubst.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mixscribe {

namespace {

const QLatin1StringView BackupsFolder("Backups");
const QLatin1StringView CatalogueName("index.htm");
const QLatin1StringView IndexName("index.json");
const QLatin1StringView CsvIndexName("index.csv");

bool IsProjectName(const QString &name)
{
    return name.size() > 4
        && (name.endsWith(QLatin1StringView(".rpp")) || name.endsWith(QLatin1StringView(".RPP")));
}

// The page of `project` (relative to the archive) relative to the catalogue's folder, with the
// suffix of the template's pages.
QString PageFor(const QString &project, const QString &suffix)
{
    const qsizetype slash = project.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : project.left(slash + 1);
    return folder + QFileInfo(project).completeBaseName() + suffix;
}

// ----- index.json and index.csv

// What the index says of one row: each field's name and value, in the names and order of --json
// where a fact is one of the model's. Both index.json and index.csv are made from it, so that a
// field added here is in both.
template<typename Fields> void DescribeIndexRow(Fields &f, const CatalogueRow &row)
{
    f.text("Project", row.Project);
    f.text("Page", row.Page);
    f.boolean("HasPage", row.HasPage);
    f.text("Template", row.Template);
    f.text("ReaperVersion", row.ReaperVersion);
    f.integer("SavedAt", row.SavedAt);
    f.number("LengthSeconds", row.LengthSeconds);
    f.number("Tempo", row.Tempo);
    f.integer("TimeSigNum", row.TimeSigNum);
    f.integer("TimeSigDenom", row.TimeSigDenom);
    f.integer("TrackCount", row.TrackCount);
    f.integer("MediaCount", row.MediaCount);
    f.integer("MissingMediaCount", row.MissingMediaCount);
    f.integer("MediaProblemCount", row.MediaProblemCount);
    f.integer("Errors", row.Errors);
    f.integer("Warnings", row.Warnings);
    f.text("Error", row.Error);
}

struct JsonIndexFields
{
    JsonWriter &w;
    void text(const char *name, const QString &s) { w.string(name, s); }
    void boolean(const char *name, bool b)
    {
        w.key(name);
        w.boolean(b);
    }
    void integer(const char *name, qint64 i) { w.integer(name, i); }
    template<typename Number> void number(const char *name, Number n)
    {
        w.key(name);
        w.number(n);
    }
};

// One row of index.json.
void AppendIndexRow(JsonWriter &w, const CatalogueRow &row)
{
    w.element();
    w.open('{');
    JsonIndexFields fields { w };
    DescribeIndexRow(fields, row);
    w.close('}');
}

// A line of index.csv: the names of the fields (the header), or the values of a row, the numbers
// in the texts of index.json.
struct CsvIndexFields
{
    QByteArray &out;
    bool header;
    QString cell;
    bool first = true;

    void put(const char *name, QStringView value)
    {
        if (!first)
            out += ',';
        first = false;
        cell.truncate(0);
        if (header)
            AppendCsvField(cell, QString::fromLatin1(name));
        else
            AppendCsvField(cell, value);
        out += cell.toUtf8();
    }
    void text(const char *name, const QString &s) { put(name, s); }
    void boolean(const char *name, bool b)
    {
        put(name, b ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void integer(const char *name, qint64 i) { put(name, QString::number(i)); }
    template<typename Number> void number(const char *name, Number n)
    {
        put(name, ShortestText(n));
    }
    void end() { out += "\r\n"; }
};

// index.csv for a spreadsheet: a header and a line per row, CR LF between them as RFC 4180 has
// it, no byte-order mark.
template<typename Take> void MakeCsvIndex(const std::vector<CatalogueRow> &rows, Take take)
{
    QByteArray out;
    CsvIndexFields header { out, true, {} };
    DescribeIndexRow(header, CatalogueRow());
    header.end();
    bool ok = true;
    for (size_t r = 0; r < rows.size() && ok; ++r) {
        CsvIndexFields line { out, false, {} };
        DescribeIndexRow(line, rows[r]);
        line.end();
        if (out.size() >= 1 << 18) {
            ok = take(out);
            out.truncate(0);
        }
    }
    if (ok)
        take(out);
}

enum class IndexState { Absent, Read, Foreign };

using FieldSetter = void (*)(CatalogueRow &, const QJsonValue &);

// The fields of a row other than "Project", by name.
const QHash<QString, FieldSetter> &RowFields()
{
    static const QHash<QString, FieldSetter> fields {
        { QStringLiteral("Page"),
            [](CatalogueRow &r, const QJsonValue &v) { r.Page = v.toString(); } },
        { QStringLiteral("HasPage"),
            [](CatalogueRow &r, const QJsonValue &v) { r.HasPage = v.toBool(); } },
        { QStringLiteral("Template"),
            [](CatalogueRow &r, const QJsonValue &v) { r.Template = v.toString(); } },
        { QStringLiteral("ReaperVersion"),
            [](CatalogueRow &r, const QJsonValue &v) { r.ReaperVersion = v.toString(); } },
        { QStringLiteral("SavedAt"),
            [](CatalogueRow &r, const QJsonValue &v) { r.SavedAt = v.toInteger(); } },
        { QStringLiteral("LengthSeconds"),
            [](CatalogueRow &r, const QJsonValue &v) { r.LengthSeconds = v.toDouble(); } },
        { QStringLiteral("Tempo"),
            [](CatalogueRow &r, const QJsonValue &v) { r.Tempo = float(v.toDouble()); } },
        { QStringLiteral("TimeSigNum"),
            [](CatalogueRow &r, const QJsonValue &v) { r.TimeSigNum = v.toInt(); } },
        { QStringLiteral("TimeSigDenom"),
            [](CatalogueRow &r, const QJsonValue &v) { r.TimeSigDenom = v.toInt(); } },
        { QStringLiteral("TrackCount"),
            [](CatalogueRow &r, const QJsonValue &v) { r.TrackCount = v.toInt(); } },
        { QStringLiteral("MediaCount"),
            [](CatalogueRow &r, const QJsonValue &v) { r.MediaCount = v.toInt(); } },
        { QStringLiteral("MissingMediaCount"),
            [](CatalogueRow &r, const QJsonValue &v) { r.MissingMediaCount = v.toInt(); } },
        { QStringLiteral("MediaProblemCount"),
            [](CatalogueRow &r, const QJsonValue &v) { r.MediaProblemCount = v.toInt(); } },
        { QStringLiteral("Errors"),
            [](CatalogueRow &r, const QJsonValue &v) { r.Errors = v.toInt(); } },
        { QStringLiteral("Warnings"),
            [](CatalogueRow &r, const QJsonValue &v) { r.Warnings = v.toInt(); } },
        { QStringLiteral("Error"),
            [](CatalogueRow &r, const QJsonValue &v) { r.Error = v.toString(); } },
    };
    return fields;
}

// One copy of each of the texts that most rows of an archive have in common (the template, the
// REAPER versions): the rows of a large archive are held to its end.
class SharedTexts
{
public:
    void share(QString &text)
    {
        const auto known = m_texts.constFind(text);
        if (known != m_texts.constEnd())
            text = *known;
        else
            m_texts.insert(text);
    }

private:
    QSet<QString> m_texts;
};

// The setter of the field named `name` (its UTF-8 bytes), or null.
FieldSetter PlainField(QByteArrayView name)
{
    static const std::vector<std::pair<QByteArray, FieldSetter>> plain = [] {
        std::vector<std::pair<QByteArray, FieldSetter>> fields;
        for (auto it = RowFields().constBegin(); it != RowFields().constEnd(); ++it)
            fields.emplace_back(it.key().toUtf8(), it.value());
        return fields;
    }();
    for (const auto &[known, set] : plain) {
        if (known == name)
            return set;
    }
    return nullptr;
}

// Takes a row into `rows`; false for an object without a "Project" text.
bool TakeRow(CatalogueRow &row, bool named, QHash<QString, CatalogueRow> *rows, SharedTexts &shared)
{
    if (!named)
        return false;
    shared.share(row.Template);
    shared.share(row.ReaperVersion);
    row.Read = row.Error.isEmpty();
    const QString key = row.Project;
    rows->insert(key, std::move(row));
    return true;
}

// The index as this program writes it, an array of objects of plain values, read in one pass:
// on a second run of a large archive reading it is much of the work. Gives false for anything
// else, which the general reader below then judges.
class IndexScanner
{
public:
    IndexScanner(const char *begin, const char *end) : m_p(begin), m_end(end) { }

    /// A part of the index cut before a row (or at its start, or up to its end, or the whole),
    /// which holds whole rows only, each followed by a comma unless the part is the last.
    bool part(std::vector<CatalogueRow> *rows, bool first, bool last)
    {
        if (first && !skip('['))
            return false;
        if (first && last && skip(']'))
            return atEnd();
        for (;;) {
            CatalogueRow row;
            bool named = false;
            if (!object(&row, &named) || !named)
                return false;
            rows->push_back(std::move(row));
            if (!skip(','))
                return last && skip(']') && atEnd();
            if (!last && atEnd())
                return true;
        }
    }

private:
    bool object(CatalogueRow *out, bool *named)
    {
        const QHash<QString, FieldSetter> &fields = RowFields();
        CatalogueRow &row = *out;
        if (!skip('{'))
            return false;
        if (!skip('}')) {
            do {
                // The names as this program writes them are looked up as they stand,
                // without a text made of each (seventeen a row).
                QByteArrayView plainKey;
                QString key;
                const bool plain = plainString(&plainKey);
                if ((!plain && !string(&key)) || !skip(':'))
                    return false;
                QJsonValue value;
                if (!scalar(&value))
                    return false;
                if (plain ? plainKey == QByteArrayView("Project")
                          : key == QLatin1StringView("Project")) {
                    *named = value.isString();
                    row.Project = value.toString();
                } else if (plain) {
                    if (const FieldSetter set = PlainField(plainKey))
                        set(row, value);
                } else if (const auto set = fields.constFind(key); set != fields.constEnd()) {
                    (*set)(row, value);
                }
            } while (skip(','));
            if (!skip('}'))
                return false;
        }
        return true;
    }

    void space()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool skip(char c)
    {
        space();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    bool atEnd()
    {
        space();
        return m_p == m_end;
    }
    // A text without escapes, as a view of its bytes; false, with nothing taken, for any other.
    bool plainString(QByteArrayView *out)
    {
        space();
        if (m_p == m_end || *m_p != '"')
            return false;
        const char *start = m_p + 1;
        const char *end = start;
        while (end < m_end && *end != '"' && *end != '\\' && uchar(*end) >= 0x20)
            ++end;
        if (end == m_end || *end != '"')
            return false;
        *out = QByteArrayView(start, end - start);
        m_p = end + 1;
        return true;
    }
    bool string(QString *out)
    {
        space();
        if (m_p == m_end || *m_p != '"')
            return false;
        const char *start = ++m_p;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\' && uchar(*m_p) >= 0x20)
            ++m_p;
        if (m_p < m_end && *m_p == '"') {
            *out = QString::fromUtf8(start, m_p - start);
            ++m_p;
            return true;
        }
        // Escapes are rarer (a quotation mark in a message, a control character in a name).
        *out = QString::fromUtf8(start, m_p - start);
        while (m_p < m_end && *m_p != '"') {
            if (uchar(*m_p) < 0x20)
                return false;
            if (*m_p != '\\') {
                const char *run = m_p;
                while (m_p < m_end && *m_p != '"' && *m_p != '\\' && uchar(*m_p) >= 0x20)
                    ++m_p;
                out->append(QString::fromUtf8(run, m_p - run));
                continue;
            }
            if (++m_p == m_end)
                return false;
            const char c = *m_p++;
            switch (c) {
            case '"':
            case '\\':
            case '/':
                out->append(QLatin1Char(c));
                break;
            case 'b':
                out->append(QChar(u'\b'));
                break;
            case 'f':
                out->append(QChar(u'\f'));
                break;
            case 'n':
                out->append(QChar(u'\n'));
                break;
            case 'r':
                out->append(QChar(u'\r'));
                break;
            case 't':
                out->append(QChar(u'\t'));
                break;
            case 'u': {
                unsigned code = 0;
                if (m_end - m_p < 4 || std::from_chars(m_p, m_p + 4, code, 16).ptr != m_p + 4)
                    return false;
                m_p += 4;
                // A character beyond the Basic Multilingual Plane comes as two escapes, each
                // half of its surrogate pair.
                out->append(QChar(char16_t(code)));
                break;
            }
            default:
                return false;
            }
        }
        if (m_p == m_end)
            return false;
        ++m_p;
        return true;
    }
    bool scalar(QJsonValue *value)
    {
        space();
        if (m_p == m_end)
            return false;
        if (*m_p == '"') {
            QString text;
            if (!string(&text))
                return false;
            *value = text;
            return true;
        }
        for (const auto &[word, v] : { std::pair<const char *, bool> { "true", true },
                 std::pair<const char *, bool> { "false", false } }) {
            const size_t n = std::strlen(word);
            if (size_t(m_end - m_p) >= n && std::memcmp(m_p, word, n) == 0) {
                m_p += n;
                *value = v;
                return true;
            }
        }
        double number = 0;
        const auto [end, error] = std::from_chars(m_p, m_end, number);
        if (error != std::errc() || end == m_p)
            return false;
        m_p = end;
        *value = number;
        return true;
    }

    const char *m_p;
    const char *m_end;
};

// The index as this program writes it, scanned; a large one in parts on threads, as on a
// second run of a large archive reading it was the longest of the steps that come one after
// another. The parts are cut where a line starts a row, " {": a line break never stands
// inside a JSON text, so such a line starts an object wherever it is, and the scanner takes
// nothing but whole rows of plain values, so parts that all scan are the whole index scanned,
// and an index with a part that does not scan would not scan whole either. False, with the
// rows left to the general reader, for an index that does not scan.
bool ScanIndex(const QByteArray &bytes, QHash<QString, CatalogueRow> *rows)
{
    constexpr qsizetype PartBytes = qsizetype(512) << 10;
    const qsizetype parts = std::clamp<qsizetype>(bytes.size() / PartBytes, 1, 8);
    std::vector<qsizetype> cuts { 0 };
    for (qsizetype t = 1; t < parts; ++t) {
        const qsizetype at = bytes.indexOf("\n {", std::max(cuts.back(), bytes.size() * t / parts));
        if (at < 0)
            break;
        cuts.push_back(at + 2);
    }
    cuts.push_back(bytes.size());
    const size_t count = cuts.size() - 1;
    std::vector<std::vector<CatalogueRow>> found(count);
    std::vector<char> scanned(count, 0);
    OnThreads(count, [&](size_t t) {
        IndexScanner scanner(bytes.constData() + cuts[t], bytes.constData() + cuts[t + 1]);
        scanned[t] = scanner.part(&found[t], t == 0, t + 1 == count);
    });
    if (std::find(scanned.begin(), scanned.end(), 0) != scanned.end())
        return false;
    SharedTexts shared;
    for (std::vector<CatalogueRow> &part : found) {
        for (CatalogueRow &row : part)
            TakeRow(row, true, rows, shared);
    }
    return true;
}

// The rows of an earlier run, by project, and the index's bytes. A file that is not such an
// index is Foreign: it is the user's, and neither read nor replaced without --force.
IndexState ReadIndex(const QString &path, QHash<QString, CatalogueRow> *rows, QByteArray *earlier)
{
    QFile file(path);
    if (!file.exists())
        return IndexState::Absent;
    if (!file.open(QIODevice::ReadOnly))
        return IndexState::Foreign;
    *earlier = file.readAll();
    const QByteArray &bytes = *earlier;
    if (ScanIndex(bytes, rows))
        return IndexState::Read;
    rows->clear();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return IndexState::Foreign;
    const QHash<QString, FieldSetter> &fields = RowFields();
    SharedTexts shared;
    for (const QJsonValue &value : doc.array()) {
        const QJsonObject o = value.toObject();
        CatalogueRow row;
        bool named = false;
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            const QString key = it.key();
            if (key == QLatin1StringView("Project")) {
                named = it.value().isString();
                row.Project = it.value().toString();
            } else if (const auto set = fields.constFind(key); set != fields.constEnd()) {
                (*set)(row, it.value());
            }
        }
        if (!TakeRow(row, named, rows, shared))
            return IndexState::Foreign;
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

// The time a file was last changed, in nanoseconds (file systems keep them): a page written in
// the same second as its project was saved is told apart. -1 for a file that is not there.
qint64 ModifiedNs(const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#else
    const QFileInfo info(path);
    return info.isFile() ? info.lastModified().toMSecsSinceEpoch() * 1000000 : -1;
#endif
}

// Fills the rows of the converted projects as the batch goes and keeps the progress line.
class ArchiveObserver : public BatchObserver
{
public:
    ArchiveObserver(std::vector<CatalogueRow> &rows, const std::vector<size_t> &rowOf,
        ProgressLine &progress, qsizetype skipped, const QString &templateUsed)
        : m_rows(rows)
        , m_rowOf(rowOf)
        , m_progress(progress)
        , m_done(skipped)
        , m_template(templateUsed)
    { }

    void converted(qsizetype k, const ProjectModel &model, const JobResult &result) override
    {
        if (!result.read)
            return;
        CatalogueRow &row = m_rows[m_rowOf[size_t(k)]];
        TakeCatalogueFacts(row, model);
        std::lock_guard<std::mutex> lock(m_sharedMutex);
        m_shared.share(row.ReaperVersion);
    }

    void finished(qsizetype k, const JobResult &result) override
    {
        CatalogueRow &row = m_rows[m_rowOf[size_t(k)]];
        row.Error = result.message;
        // A page not replaced this time is still the one an earlier run wrote, if any.
        row.HasPage = row.HasPage || result.written;
        if (result.written)
            row.Template = m_template;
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
    const QString m_template;
    ProgressLine &m_progress;
    qsizetype m_done;
    std::mutex m_sharedMutex; // converted() is called on the workers
    SharedTexts m_shared;
};

// The index as WriteIndex writes it, handed to `take` a quarter of a megabyte at a time; stops
// when `take` returns false.
template<typename Take> void MakeIndex(const std::vector<CatalogueRow> &rows, Take take)
{
    JsonWriter w;
    QByteArray &out = w.out;
    bool ok = true;
    w.open('[');
    for (size_t r = 0; r < rows.size() && ok; ++r) {
        AppendIndexRow(w, rows[r]);
        if (out.size() >= 1 << 18) {
            ok = take(out);
            out.truncate(0);
        }
    }
    w.close(']');
    out += '\n';
    if (ok)
        take(out);
}

// Whether the index of `rows` is byte for byte the one there (`earlier`): compared piece by piece
// as it is made, which stops at the first difference and costs a fraction of hashing both.
bool IndexIsAsBefore(const std::vector<CatalogueRow> &rows, const QByteArray &earlier)
{
    qsizetype at = 0;
    bool same = true;
    MakeIndex(rows, [&](const QByteArray &bytes) {
        same = earlier.size() - at >= bytes.size()
            && std::memcmp(earlier.constData() + at, bytes.constData(), size_t(bytes.size())) == 0;
        at += bytes.size();
        return same;
    });
    return same && at == earlier.size();
}

// An index (MakeIndex or MakeCsvIndex), written as it is made.
template<typename Make>
bool WriteIndex(const QString &path, const std::vector<CatalogueRow> &rows, Make make)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        make(rows, [&](const QByteArray &bytes) {
            ok = file.write(bytes) == bytes.size();
            return ok;
        });
    }
    if (ok && file.commit())
        return true;
    PrintError(QStringLiteral("%1: cannot write the catalogue's index: %2")
                   .arg(Native(path), file.errorString()));
    return false;
}

// The folders of the pages under `out`. Each is a wait for the disk, and an archive has
// thousands: they are shared among threads.
void MakeFolders(const QDir &out, const std::vector<QString> &folders)
{
    OnThreads(
        std::clamp<size_t>(folders.size() / 64, 1, 8), folders.size(), [&](size_t from, size_t to) {
            const QDir dir(out.path());
            for (size_t f = from; f < to; ++f)
                dir.mkpath(folders[f]);
        });
}

} // namespace

QStringList FindProjects(const QString &root)
{
    // Each folder is a wait for the file system, and an archive has a thousand: they are
    // shared among threads, each taking the next folder still to look into.
    const QDir base(root);
    std::mutex lock;
    std::condition_variable more;
    // Folders still to look into, relative to root ("" for root itself), and how many are
    // being looked into: the walk is over when none is left and none is being looked into.
    QStringList folders { QString() };
    int looking = 0;
    const auto walk = [&](QStringList &found) {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            more.wait(guard, [&] { return !folders.isEmpty() || looking == 0; });
            if (folders.isEmpty()) {
                more.notify_all();
                return;
            }
            const QString folder = folders.takeLast();
            ++looking;
            guard.unlock();
            QStringList inside;
            const QString path = folder.isEmpty() ? root : base.filePath(folder);
            // NoSymLinks: a link out of the archive is not followed, and one inside it only
            // leads to what is found at its own place anyway; no link can make the walk go
            // round.
            QDirIterator it(
                path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
            while (it.hasNext()) {
                it.next();
                const QFileInfo info = it.fileInfo();
                const QString name = info.fileName();
                const QString relative = folder.isEmpty() ? name : folder + u'/' + name;
                if (info.isDir()) {
                    if (name != BackupsFolder)
                        inside.append(relative);
                } else if (info.isFile() && IsProjectName(name)) {
                    found.append(relative);
                }
            }
            guard.lock();
            --looking;
            folders.append(inside);
            if (!inside.isEmpty() || looking == 0)
                more.notify_all();
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<QStringList> found(threads);
    OnThreads(threads, [&](size_t t) { walk(found[t]); });
    QStringList all = std::move(found[0]);
    for (unsigned t = 1; t < threads; ++t)
        all.append(found[t]);
    // The order of the threads' finds is chance's; the catalogue's is the paths'.
    all.sort();
    return all;
}

bool ConvertArchive(const CatalogueOptions &options)
{
    for (const QString &folder : { options.root, options.out }) {
        if (!QFileInfo(folder).isDir()) {
            PrintError(
                (QFileInfo::exists(folder) ? QStringLiteral("%1: this is a file, not a folder")
                                           : QStringLiteral("%1: no such folder"))
                    .arg(Native(folder)));
            return false;
        }
    }
    const QDir out(options.out);
    const QString cataloguePath = out.filePath(CatalogueName);
    const QString indexPath = out.filePath(IndexName);
    const QString csvIndexPath = out.filePath(CsvIndexName);

    const QDir root(options.root);
    const qint64 templateTime = ModifiedNs(options.templatePath);
    const QString templateUsed = QFileInfo(options.templatePath).absoluteFilePath();
    const QString pageSuffix = PageSuffixFor(options.templatePath);

    // The index of the run before is read while the tree is walked.
    QHash<QString, CatalogueRow> earlier;
    QByteArray earlierIndex;
    IndexState indexState = IndexState::Absent;
    std::thread indexReader([&] { indexState = ReadIndex(indexPath, &earlier, &earlierIndex); });
    const QStringList projects = FindProjects(options.root);
    // Whether each page is newer than its project and the template is a look at the dates of
    // both, at the page's place; on a second run that is all the work there is besides the
    // index, and it is done while the index is still being read, shared among threads. The
    // index then tells which of those pages are this program's, at that place.
    std::vector<QString> pageOf(size_t(projects.size()));
    std::vector<char> newer(size_t(projects.size()), 0);
    if (!options.force && templateTime >= 0 && QFileInfo::exists(indexPath)) {
        OnThreads(std::clamp<size_t>(size_t(projects.size()) / 500, 1, 8), size_t(projects.size()),
            [&](size_t from, size_t to) {
                for (size_t k = from; k < to; ++k) {
                    pageOf[k] = PageFor(projects[qsizetype(k)], pageSuffix);
                    const qint64 pageTime = ModifiedNs(out.filePath(pageOf[k]));
                    newer[k] = pageTime > templateTime
                        && pageTime > ModifiedNs(root.filePath(projects[qsizetype(k)]));
                }
            });
    }
    indexReader.join();
    // The catalogue's own files are replaced only when they are those of an earlier run (or
    // with --force): an index.htm, index.json or index.csv of the user's is never lost.
    if (!options.force) {
        const QString *foreign = indexState == IndexState::Foreign ? &indexPath : nullptr;
        if (!foreign && indexState == IndexState::Absent) {
            if (QFileInfo::exists(cataloguePath))
                foreign = &cataloguePath;
            else if (QFileInfo::exists(csvIndexPath))
                foreign = &csvIndexPath;
        }
        if (foreign) {
            PrintError(QStringLiteral("%1: already exists and was left alone, so nothing was "
                                      "converted; use --force to replace it")
                           .arg(Native(*foreign)));
            return false;
        }
    }
    if (indexState == IndexState::Foreign)
        earlier.clear();

    ProgressLine progress(!options.quiet);

    std::vector<CatalogueRow> rows(size_t(projects.size()));
    std::vector<size_t> rowOf;
    Batch batch;
    batch.templatePath = options.templatePath;
    batch.prefs = options.prefs;
    batch.fixedTime = options.fixedTime;
    batch.force = options.force;
    bool allConverted = true;
    qsizetype skipped = 0;
    QSet<QString> pageFolders;
    std::vector<QString> newFolders;
    for (qsizetype k = 0; k < projects.size(); ++k) {
        CatalogueRow &row = rows[size_t(k)];
        const QString &project = projects[k];
        const auto before = earlier.constFind(project);
        const bool ours = before != earlier.constEnd() && before->HasPage;
        if (newer[size_t(k)] && ours && before->Error.isEmpty() && before->Page == pageOf[size_t(k)]
            && before->Template == templateUsed) {
            row = *before;
            ++skipped;
            continue;
        }
        row.Project = project;
        row.Page = pageOf[size_t(k)].isNull() ? PageFor(project, pageSuffix) : pageOf[size_t(k)];
        const QString page = out.filePath(row.Page);
        row.HasPage = ours;
        if (ours)
            row.Template = before->Template;
        if (row.Page.compare(CatalogueName, Qt::CaseInsensitive) == 0
            || row.Page.compare(IndexName, Qt::CaseInsensitive) == 0
            || row.Page.compare(CsvIndexName, Qt::CaseInsensitive) == 0) {
            row.Error = QStringLiteral("%1: not converted: its page %2 would be the catalogue")
                            .arg(Native(root.filePath(project)), Native(page));
            row.HasPage = false;
            PrintError(row.Error);
            allConverted = false;
            ++skipped;
            continue;
        }
        const QString folder = FolderOf(row.Page);
        if (!folder.isEmpty() && !pageFolders.contains(folder)) {
            pageFolders.insert(folder);
            newFolders.push_back(folder);
        }
        Job job;
        job.project = root.filePath(project);
        job.output = page;
        job.mayReplace = ours;
        batch.jobs.append(job);
        rowOf.push_back(size_t(k));
    }

    pageFolders = QSet<QString>();
    MakeFolders(out, newFolders);
    progress.set(skipped, projects.size(), QString());
    progress.draw(true);
    if (!batch.jobs.isEmpty()) {
        ArchiveObserver observer(rows, rowOf, progress, skipped, templateUsed);
        allConverted = ConvertInParallel(batch, options.workers, &observer) && allConverted;
    }
    progress.clear();

    CatalogueInfo info;
    // The catalogue names the archive as a path that means the same wherever the page is
    // opened: "." or "../Sessions/" as typed would not.
    info.root = QDir::cleanPath(QFileInfo(options.root).absoluteFilePath());
    info.outputPath = cataloguePath;
    info.templatePath = options.catalogueTemplatePath;
    info.prefs = options.prefs;
    info.now = options.fixedTime.isValid() ? options.fixedTime : QDateTime::currentDateTime();
    // Whether the index stays as it was (on a run that changed nothing, it does) is worked out
    // while the catalogue is written.
    bool indexAsBefore = false;
    std::thread comparer;
    if (indexState == IndexState::Read)
        comparer = std::thread([&] { indexAsBefore = IndexIsAsBefore(rows, earlierIndex); });
    const GenerateResult written = WriteCatalogue(rows, info, true);
    if (comparer.joinable())
        comparer.join();
    if (!written.ok()) {
        PrintError(written.message);
        return false;
    }
    // index.csv holds what index.json does: when that stays, so does the table (one of an
    // earlier version, which wrote none, is made).
    const bool json = indexAsBefore
        || WriteIndex(indexPath, rows, [](const auto &r, const auto &take) { MakeIndex(r, take); });
    const bool csv = (indexAsBefore && QFileInfo::exists(csvIndexPath))
        || WriteIndex(
            csvIndexPath, rows, [](const auto &r, const auto &take) { MakeCsvIndex(r, take); });
    return json && csv && allConverted;
}

} // namespace mixscribe
