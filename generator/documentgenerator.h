#pragma once

#include "projectmodel.h"
#include "valueformats.h"

#include <QDateTime>
#include <QString>
#include <QStringConverter>
#include <QStringView>

#include <functional>
#include <vector>

namespace mixscribe {

/// The process-wide preferences of the running program (set by the settings store and the
/// preferences dialog, read by each conversion).
DisplayPreferences &Preferences();

/// Where the generator needs its caller: the window answers with a message box and its view,
/// the command line with its options, tests with a fake. The generator itself never opens a
/// window.
class GeneratorHost
{
public:
    virtual ~GeneratorHost() = default;
    /// The output file exists. Return true to replace it; false ends the conversion with
    /// nothing read, written or shown. `title` and `text` are the question to put to a user.
    virtual bool ConfirmOverwrite(
        const QString &outputPath, const QString &title, const QString &text)
        = 0;
    /// The page at `path` has been written; show it.
    virtual void ShowDocument(const QString &path) = 0;
};

/// The question put before an existing file is replaced, worded the same wherever the program
/// asks it (the generator's host, the window's own copies of a page).
struct OverwriteQuestion
{
    QString title;
    QString text;
};
OverwriteQuestion OverwriteQuestionFor(const QString &path);

struct [[nodiscard]] GenerateResult
{
    enum Status { Written, Cancelled, Failed };
    Status status = Written;
    /// For Failed: "<file>: <what>" naming the template or output file and the reason.
    QString message;

    bool ok() const { return status == Written; }
};

/// Templates are read, and pages written, in UTF-8 on every platform: the default template
/// declares it, and a page must not contradict its own charset. A UTF-8 byte-order mark at the
/// start of a template is dropped.
constexpr QStringConverter::Encoding PageEncoding = QStringConverter::Utf8;

/// The second half of a conversion; `model` is only read.
/// 1. When `outputPath` names an existing file (hidden ones too), asks host.ConfirmOverwrite; a
///    refusal gives Cancelled with nothing read, written or shown.
/// 2. Reads the whole template (PageEncoding); a template that cannot be read,
///    or an empty one, gives Failed naming the template, with nothing written or shown.
/// 3. Expands it (see ExpandTemplate) and writes the page and its PageEnd (PageEncoding, no
///    byte-order mark) through a
///    save file: any failure, a page beyond MaxPageCharacters included, gives
///    Failed naming the output file and the reason, and leaves an existing file as it was. A
///    device or pipe is written in place.
/// 4. Calls host.ShowDocument(outputPath) and gives Written.
/// `now` is the date and time the page shows.
GenerateResult GenerateDocument(const ProjectModel &model, const QString &outputPath,
    const QString &templatePath, const DisplayPreferences &prefs, GeneratorHost &host,
    const QDateTime &now = QDateTime::currentDateTime());

enum class ExpandStatus {
    Done,
    Stopped, // the sink returned false
    TooLarge, // the page or a part held in memory would exceed its bound
};

/// Receives the expanded page in pieces, in order; returns false to stop the expansion.
using PageSink = std::function<bool(QStringView piece)>;

/// Turns a template's text into a page, handing it to the sink in pieces; on TooLarge it names
/// the part that grew too large in `tooLargePart` (empty for the page as a whole).
using PageExpansion = std::function<ExpandStatus(
    const QString &templateText, const PageSink &sink, QString *tooLargePart)>;

/// Pages written in full to hidden new files beside their output files but not yet in their
/// place. Making each page durable on its own costs a wait for the disk per page; a group
/// starts the write-back of all its pages as they are written and waits once for them all.
/// Pages still pending when the group is destroyed are discarded, their files removed.
class PageGroup
{
public:
    PageGroup() = default;
    PageGroup(const PageGroup &) = delete;
    PageGroup &operator=(const PageGroup &) = delete;
    PageGroup(PageGroup &&other) noexcept : m_pages(std::move(other.m_pages))
    {
        other.m_pages.clear();
    }
    ~PageGroup();

    /// Pages waiting for commit().
    int size() const { return int(m_pages.size()); }

    /// Moves the pending pages of `other` to the end of this group.
    void take(PageGroup &other)
    {
        m_pages.insert(m_pages.end(), other.m_pages.begin(), other.m_pages.end());
        other.m_pages.clear();
    }

    /// Makes every pending page durable and only then puts each in place of its output file,
    /// so that a crash leaves either the old page or the new one, never an empty one. Gives one
    /// message per page in the order they were added: "" when it is in place, else "<output
    /// file>: cannot write the page: <reason>" with the old file left as it was. The group is
    /// empty afterwards.
    std::vector<QString> commit();

    /// commit() in its two steps, for a caller that overlaps the second with the first of the
    /// next group: makeDurable() waits for every page's data and gives the messages; then
    /// putInPlace() renames the pages without a message and removes the others. With `oldPages`,
    /// each replaced old page is held open there, for the caller to close: its blocks are freed
    /// then, not in the rename.
    std::vector<QString> makeDurable();
    void putInPlace(std::vector<QString> &messages, std::vector<int> *oldPages);
    /// makeDurable() for the page at `k` alone, its message. Each wait is mostly one for the
    /// device, which answers several at once: different pages of a group may be made durable on
    /// different threads at the same time.
    QString makeDurable(int k) const;

private:
    friend GenerateResult GeneratePage(
        const QString &, const QString &, GeneratorHost &, const PageExpansion &, PageGroup *);
    struct Pending
    {
        QString output; // as the messages name it
        QString target; // what is replaced: the output, or what a link there points to
        QString file; // the hidden new file, empty while it has no name
        int fd; // an unnamed new file's, else -1
    };
    std::vector<Pending> m_pages;
};

/// GenerateDocument, with the page of a regular output file left pending in `group` (when not
/// null and the platform can sync a file): Written then means written in full to its new file,
/// and host.ShowDocument is not called; the page is in place once group->commit() said so.
GenerateResult GenerateDocument(const ProjectModel &model, const QString &outputPath,
    const QString &templatePath, const DisplayPreferences &prefs, GeneratorHost &host,
    const QDateTime &now, PageGroup *group);

/// Reads a whole template as GenerateDocument does (PageEncoding, no byte-order mark). A
/// template that cannot be read, a folder, one beyond MaxHeldCharacters bytes and an empty one
/// give Failed naming the template.
GenerateResult ReadTemplate(const QString &templatePath, QString *text);

/// The largest page the generator writes, in characters. Values from the project are expanded
/// again by later tokens, so a small project can ask for a page of any size; beyond this the
/// conversion fails instead.
constexpr qsizetype MaxPageCharacters = 1000000000;
/// The largest text held in memory at once: the template after the project tokens, one track's
/// copy of the track section, one entry of a project-level section, the text around a
/// project-level section that is expanded in place.
constexpr qsizetype MaxHeldCharacters = 64000000;

/// Hands a page to a sink piece by piece; TooLarge once the pieces add up to more than
/// MaxPageCharacters, Stopped when the sink says so.
class PagePassing
{
public:
    explicit PagePassing(const PageSink &sink) : m_sink(sink) { }

    ExpandStatus operator()(QStringView piece)
    {
        m_passedOn += piece.size();
        if (m_passedOn > MaxPageCharacters)
            return ExpandStatus::TooLarge;
        return piece.isEmpty() || m_sink(piece) ? ExpandStatus::Done : ExpandStatus::Stopped;
    }
    // The characters handed on so far.
    qsizetype passedOn() const { return m_passedOn; }

private:
    const PageSink &m_sink;
    qsizetype m_passedOn = 0;
};

/// Expands `templateText` as the overload below does, handing the page to `sink` in pieces of
/// about a million characters. On TooLarge, `tooLargePart` (when given) names what grew beyond
/// MaxHeldCharacters ("one track (track 3)", "one entry of the media list (entry 12)", ...), or
/// is empty when it was the page as a whole.
ExpandStatus ExpandTemplate(const ProjectModel &model, const QString &templateText,
    const QString &outputPath, const QString &templatePath, const DisplayPreferences &prefs,
    const QDateTime &now, const PageSink &sink, QString *tooLargePart = nullptr);

/// The page that `templateText` expands to against `model`, without the line break that
/// GenerateDocument adds at the end. Values from the project and the paths are written as
/// EscapingForTemplate(templatePath) says. Reads nothing and writes nothing.
/// Returns a null string when the page would exceed MaxPageCharacters or MaxHeldCharacters.
QString ExpandTemplate(const ProjectModel &model, const QString &templateText,
    const QString &outputPath, const QString &templatePath, const DisplayPreferences &prefs,
    const QDateTime &now);

/// GenerateDocument's steps 1 to 4 with another expansion in step 3: for pages made from other
/// data than one project (the changes between two versions of a session). With `group`, the
/// page is left pending there as GenerateDocument's overload with a group does it.
GenerateResult GeneratePage(const QString &outputPath, const QString &templatePath,
    GeneratorHost &host, const PageExpansion &expand, PageGroup *group = nullptr);

/// How values are written for this template path, by the end of its name (any letter case):
/// ".txt" raw, ".csv", ".tsv", ".md" and ".json" in their data formats, anything else HTML.
ValueEscaping EscapingForTemplate(const QString &templatePath);

/// The suffix of the pages a batch names after their projects: ".htm", or for a data format
/// the template's own (".csv", ".md" ...), in lower case.
QString PageSuffixFor(const QString &templatePath);

/// What a page ends with after its expanded text: one CR LF, but a page in a data format ends its
/// last line as the template ends its lines (CR LF where the template holds one, else LF), and
/// only where the text does not end a line already, so that no empty row follows.
QByteArrayView PageEnd(ValueEscaping escaping, const QString &templateText, QChar lastWritten);

} // namespace mixscribe
