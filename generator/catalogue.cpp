// The catalogue page: its token tables and its expansion, with the catalogue tokens over the
// whole template and one copy of the project section per row.

#include "catalogue.h"

#include "compiledtext.h"
#include "findings.h"
#include "onthreads.h"
#include "sessionfacts.h"
#include "textsubst.h"
#include "tokentables.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace mixscribe {

namespace {

// Expands a catalogue template into one page that lists projects, and writes it to disk. The
// page-wide tokens are replaced first over the whole template; then the project section is cut
// out, compiled once and rendered for the rows, and the text before it, the rows and the text
// after it go to a sink in that order. Token tables pair each token with a function that appends
// its value, reading shared settings that are prepared once and a row's own facts. Those facts
// must have been taken from the model beforehand. One expansion gathers the page in a string,
// while the writer encodes each piece into a save file.
const QLatin1StringView ReadWord("Read");
const QLatin1StringView FailedWord("Failed");
const QLatin1StringView PageWord("Page");
const QLatin1StringView NoPageWord("No-Page");
const Token ProjectStart = u"<!-- PROJECT-START -->";
const Token ProjectEnd = u"<!-- PROJECT-END -->";

// What every value of the catalogue may need, the same for the whole page.
struct CatalogueValues
{
    // Held by reference, as is info, so both must outlive the expansion. The object is built with
    // a brace list in ExpandCatalogue, so the order of the fields here has to match that list.
    const std::vector<CatalogueRow> &rows;
    const CatalogueInfo &info;
    ValueEscaping escaping;
    NumberTexts numbers;
    QString date;
    QString time;
    QTimeZone zone; // of the present, taken once: asking for it reads the system's settings
    // The formats of the page's values, taken once: the locale's default is behind a lock that
    // the threads of a large catalogue would queue for.
    QLocale locale;
    QLocale tempoLocale;
    QString timeSeparator;

    // Uses the escaping chosen for the template. Texts that come from a project, a path or a
    // locale go through here; numbers and the fixed status words are appended directly.
    void appendText(QString &out, QStringView text) const { AppendValueText(out, text, escaping); }
};

// The context of the page-wide tokens; it has no row, so a token that needs one belongs in
// ProjectRows.
struct CatalogueEntry
{
    const CatalogueValues &values;
};

// The offsets from UTC of the page's time zone by quarter of an hour (every change of a zone's
// offset falls on one): asking the zone costs more than all the rest of a row.
using OffsetCache = std::unordered_map<qint64, int>;

// The context of the tokens inside the project section, made afresh for each row and holding
// references only.
struct CatalogueRowEntry
{
    const CatalogueValues &values;
    const CatalogueRow &row;
    // Not const, because OffsetAt adds to it while rendering. The map has no lock, so two threads
    // must not share one; ExpandCatalogue gives each slice its own.
    OffsetCache &offsets;
};

// Returns the zone's offset from UTC, in seconds, at the given time, asking the zone only the
// first time a quarter of an hour turns up in this cache.
int OffsetAt(const CatalogueRowEntry &e, qint64 secs)
{
    // Rounds down for times before 1970 too, where plain division would round towards zero: -1
    // gives (-1 - 899) / 900 = -1, the quarter starting at -900, and not quarter 0. Without this,
    // the quarters on both sides of the epoch would share one entry.
    const qint64 quarter = secs >= 0 ? secs / 900 : (secs - 899) / 900;
    const auto known = e.offsets.find(quarter);
    if (known != e.offsets.end())
        return known->second;
    // Asks at the start of the quarter, so the cached answer doesn't depend on which row came
    // first.
    const int offset = QDateTime::fromSecsSinceEpoch(quarter * 900, e.values.zone).offsetFromUtc();
    e.offsets.emplace(quarter, offset);
    return offset;
}

// A fact of a project that was read; nothing for one that was not, whose facts are unknown.
template<typename Append> void Fact(const CatalogueRowEntry &e, Append append)
{
    // Leaves the value empty instead of writing 0, so that an unknown count can be told from a
    // real zero.
    if (e.row.Read)
        append();
}

// Sort keys for scripts and spreadsheets: plain numbers, '.' as the decimal point whatever the
// locale.
void AppendPlainNumber(QString &out, double value)
{
    // Ten significant digits, with no grouping: 3632.5 stays "3632.5". An infinity or NaN is
    // written as 0, so the column still holds a number.
    out.append(QString::number(std::isfinite(value) ? value : 0.0, 'g', 10));
}

// The file name without its folder and last extension: "a/b/Song.v2.rpp" gives "Song.v2".
QString NameOf(const QString &project)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole text.
    const QString file = project.mid(project.lastIndexOf(u'/') + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    // A dot at position 0 is part of the name and not the start of an extension: ".rpp" stays
    // ".rpp" instead of becoming empty.
    return dot <= 0 ? file : file.left(dot);
}

// Expanded over the whole template before the project section is cut out, so these tokens also
// work inside that section, with the same value in every row.
const TokenRow<CatalogueEntry> CatalogueRows[] = {
    { u"##ROOT##",
        [](QString &o, const CatalogueEntry &e) {
            e.values.appendText(o, QDir::toNativeSeparators(e.values.info.root));
        } },
    { u"##PROJECT-COUNT##",
        [](QString &o, const CatalogueEntry &e) {
            AppendNumber(o, qint64(e.values.rows.size()));
        } },
    { u"##FAILED-COUNT##",
        [](QString &o, const CatalogueEntry &e) {
            qint64 failed = 0;
            // A row counts as failed when it has an error text, the same test that
            // ##PROJECT-STATUS## makes, so the count agrees with the words in the rows. The Read
            // flag isn't consulted here.
            for (const CatalogueRow &row : e.values.rows)
                failed += row.Error.isEmpty() ? 0 : 1;
            AppendNumber(o, failed);
        } },
    { u"##DATE##",
        [](QString &o, const CatalogueEntry &e) { e.values.appendText(o, e.values.date); } },
    { u"##TIME##",
        [](QString &o, const CatalogueEntry &e) { e.values.appendText(o, e.values.time); } },
};

// Expanded only within the project section. The functions run on several threads at once, so they
// may only read the shared values and change nothing but their output and the row entry's offset
// cache.
const TokenRow<CatalogueRowEntry> ProjectRows[] = {
    { u"##PROJECT-NAME##",
        [](QString &o, const CatalogueRowEntry &e) {
            e.values.appendText(o, NameOf(e.row.Project));
        } },
    { u"##PROJECT-FILE##",
        [](QString &o, const CatalogueRowEntry &e) { e.values.appendText(o, e.row.Project); } },
    { u"##PROJECT-FOLDER##",
        [](QString &o, const CatalogueRowEntry &e) {
            e.values.appendText(o, FolderOf(e.row.Project));
        } },
    // A link: every character that a URL gives a meaning of its own ('#', '?', '%', a space)
    // is percent-encoded, the folders' '/' kept.
    { u"##PROJECT-PAGE##",
        [](QString &o, const CatalogueRowEntry &e) {
            // A path, not a link, in a text or a table for a spreadsheet or a script.
            const ValueEscaping escaping = e.values.escaping;
            if (escaping == ValueEscaping::None || escaping == ValueEscaping::Csv
                || escaping == ValueEscaping::Tsv || escaping == ValueEscaping::Json)
                o.append(e.row.Page);
            else
                e.values.appendText(o,
                    QString::fromLatin1(
                        QUrl::toPercentEncoding(e.row.Page, QByteArrayLiteral("/"))));
        } },
    { u"##PROJECT-STATUS##",
        [](QString &o, const CatalogueRowEntry &e) {
            o.append(e.row.Error.isEmpty() ? ReadWord : FailedWord);
        } },
    { u"##PAGE-STATUS##",
        [](QString &o, const CatalogueRowEntry &e) {
            o.append(e.row.HasPage ? PageWord : NoPageWord);
        } },
    { u"##REAPER-VERSION##",
        [](QString &o, const CatalogueRowEntry &e) {
            e.values.appendText(o, e.row.ReaperVersion);
        } },
    { u"##SAVED##",
        [](QString &o, const CatalogueRowEntry &e) {
            // Zero stands for no known save time: the value stays empty instead of showing a date
            // in 1970.
            if (e.row.SavedAt == 0)
                return;
            const CatalogueValues &v = e.values;
            // Any setting other than "Short" counts as long.
            const bool longTime = v.info.prefs.TimeFormat != QLatin1StringView("Short");
            // The long time format may name the zone, so it needs the zone's own date-time.
            const QDateTime saved = longTime ? QDateTime::fromSecsSinceEpoch(e.row.SavedAt, v.zone)
                                             : QDateTime::fromSecsSinceEpoch(e.row.SavedAt,
                                                 Qt::OffsetFromUTC, OffsetAt(e, e.row.SavedAt));
            if (!saved.isValid())
                return;
            // As CurrentDateText and CurrentTimeText give them, with the locale taken once.
            const bool shortDate = v.info.prefs.DateFormat == QLatin1StringView("Short");
            v.appendText(o,
                v.locale.toString(
                    saved.date(), shortDate ? QLocale::ShortFormat : QLocale::LongFormat));
            o.append(QLatin1Char(' '));
            // The short time is put together by hand as two-digit hours and minutes on the 24-hour
            // clock, which spares a locale format per row: five past nine becomes 09, the
            // separator, 05.
            if (!longTime) {
                const QTime time = saved.time();
                QString text;
                text.append(QLatin1Char(char('0' + time.hour() / 10)));
                text.append(QLatin1Char(char('0' + time.hour() % 10)));
                text.append(v.timeSeparator);
                text.append(QLatin1Char(char('0' + time.minute() / 10)));
                text.append(QLatin1Char(char('0' + time.minute() % 10)));
                v.appendText(o, text);
            } else {
                v.appendText(o, v.locale.toString(saved, v.locale.timeFormat(QLocale::LongFormat)));
            }
        } },
    { u"##SAVED-AT##",
        [](QString &o, const CatalogueRowEntry &e) {
            Fact(e, [&] { AppendNumber(o, e.row.SavedAt); });
        } },
    { u"##PROJECT-LENGTH##",
        [](QString &o, const CatalogueRowEntry &e) {
            Fact(e, [&] { AppendSeconds(o, e.row.LengthSeconds, e.values.numbers); });
        } },
    { u"##LENGTH-SECONDS##",
        [](QString &o, const CatalogueRowEntry &e) {
            Fact(e, [&] { AppendPlainNumber(o, e.row.LengthSeconds); });
        } },
    { u"##TEMPO##",
        [](QString &o, const CatalogueRowEntry &e) {
            // As TempoText gives it, with the locale taken once.
            Fact(e, [&] {
                // Up to seven significant digits, trailing zeros dropped, so the whole value reads
                // like "120 BPM 4/4". The locale sets the decimal point here, unlike in
                // ##TEMPO-BPM##.
                o.append(e.values.tempoLocale.toString(double(e.row.Tempo), 'g', 7));
                o.append(QLatin1StringView(" BPM "));
                o.append(QString::number(e.row.TimeSigNum));
                o.append(QLatin1Char('/'));
                o.append(QString::number(e.row.TimeSigDenom));
            });
        } },
    { u"##TEMPO-BPM##",
        [](QString &o, const CatalogueRowEntry &e) {
            Fact(e, [&] { AppendPlainNumber(o, double(e.row.Tempo)); });
        } },
    { u"##TRACK-COUNT##",
        [](QString &o, const CatalogueRowEntry &e) {
            Fact(e, [&] { AppendNumber(o, e.row.TrackCount); });
        } },
    { u"##MEDIA-COUNT##",
        [](QString &o, const CatalogueRowEntry &e) {
            Fact(e, [&] { AppendNumber(o, e.row.MediaCount); });
        } },
    { u"##MISSING-MEDIA-COUNT##",
        [](QString &o, const CatalogueRowEntry &e) {
            Fact(e, [&] { AppendNumber(o, e.row.MissingMediaCount); });
        } },
    { u"##MEDIA-PROBLEM-COUNT##",
        [](QString &o, const CatalogueRowEntry &e) {
            Fact(e, [&] { AppendNumber(o, e.row.MediaProblemCount); });
        } },
    { u"##ERROR##",
        [](QString &o, const CatalogueRowEntry &e) { e.values.appendText(o, e.row.Error); } },
    { u"##CHECK-ERROR-COUNT##",
        [](QString &o, const CatalogueRowEntry &e) {
            Fact(e, [&] { AppendNumber(o, e.row.Errors); });
        } },
    { u"##CHECK-WARNING-COUNT##",
        [](QString &o, const CatalogueRowEntry &e) {
            Fact(e, [&] { AppendNumber(o, e.row.Warnings); });
        } },
};

// The tables have to stay below the arrays they are made from, as objects in one source file are
// initialized in the order of their definitions.
const TokenTable<CatalogueEntry> CatalogueTokens = TableOf(CatalogueRows);
const TokenTable<CatalogueRowEntry> ProjectRowTokens = TableOf(ProjectRows);

// Builds a failed result whose message starts with the path in the platform's own separators.
GenerateResult Failure(const QString &path, const QString &what)
{
    GenerateResult result;
    result.status = GenerateResult::Failed;
    result.message = QDir::toNativeSeparators(path) + QStringLiteral(": ") + what;
    return result;
}

} // namespace

// The part before the last slash: "2023/Album/Song.rpp" gives "2023/Album", and a project without
// a slash gives an empty text.
QString FolderOf(const QString &project)
{
    const qsizetype slash = project.lastIndexOf(u'/');
    return slash < 0 ? QString() : project.left(slash);
}

// Copies what the catalogue needs out of the model, so the row keeps no reference to it. The
// project's path, its page and its error text aren't set here and stay as the caller left them.
void TakeCatalogueFacts(CatalogueRow &row, const ProjectModel &model)
{
    const ProjectInfoRec &info = model.ProjectInfo;
    // Opens the gate in Fact: until this is set, the tokens that go through Fact stay empty.
    row.Read = true;
    row.ReaperVersion = info.ReaperVersion;
    row.SavedAt = info.SavedAt;
    row.LengthSeconds = ProjectLengthSeconds(model);
    row.Tempo = info.Tempo;
    row.TimeSigNum = info.TimeSigNum;
    row.TimeSigDenom = info.TimeSigDenom;
    row.TrackCount = TrackCountOf(model);
    row.MediaCount = int(model.Media.size());
    row.MissingMediaCount = MissingMediaCount(model);
    row.MediaProblemCount = MediaProblemCount(model);
    const FindingCounts counts = CountProjectFindings(model, *RunPlugins());
    row.Errors = counts.errors;
    row.Warnings = counts.warnings;
}

ExpandStatus ExpandCatalogue(const std::vector<CatalogueRow> &rows, const QString &templateText,
    const CatalogueInfo &info, const PageSink &sink)
{
    QLocale tempoLocale;
    // Keeps a tempo of a thousand or more free of a thousands separator.
    tempoLocale.setNumberOptions(tempoLocale.numberOptions() | QLocale::OmitGroupSeparator);
    // Date, time and zone all derive from the one info.now, so they describe the same moment. The
    // remaining texts are read from the locale here, before any thread starts.
    const CatalogueValues values { rows, info, EscapingForTemplate(info.templatePath),
        NumberTexts::FromLocale(), CurrentDateText(info.prefs, info.now),
        CurrentTimeText(info.prefs, info.now), info.now.timeZone(), QLocale(), tempoLocale,
        TimeSeparatorText() };
    QString page;
    page.reserve(templateText.size());
    if (!CompiledText<CatalogueEntry>(templateText, CatalogueTokens, values.escaping)
             .render(page, CatalogueEntry { values }, MaxHeldCharacters))
        return ExpandStatus::TooLarge;

    PagePassing passOn(sink);
    QString entryTemplate, rest;
    // A template without the project section is a valid one: the page goes out with its page-wide
    // values and no rows.
    if (!CutSection(page, ProjectStart, ProjectEnd, entryTemplate, rest))
        return passOn(page);
    // From here on page holds just the text before the section; it must reach the sink ahead of
    // the rows, and rest after them.
    ExpandStatus status = passOn(page);
    if (status != ExpandStatus::Done)
        return status;

    // A catalogue of a large archive has tens of thousands of rows, each a few dates and
    // numbers in the locale's formats: they are made a few hundred at a time on each of a few
    // threads, and passed on in order, so that the page is never held whole.
    const CompiledText<CatalogueRowEntry> compiled(
        entryTemplate, ProjectRowTokens, values.escaping);
    constexpr size_t SliceRows = 500;
    // One slice for each full 500 rows, at least one and at most eight: 1200 rows give 2 slices,
    // so a round covers 1000 rows, and 10000 rows give 8 slices and rounds of 4000.
    const size_t slices = std::clamp<size_t>(rows.size() / SliceRows, 1, 8);
    std::vector<QString> texts(slices);
    std::vector<OffsetCache> offsets(slices);
    // Chars and not bools: vector<bool> packs its flags into shared bits, and threads writing
    // neighbouring flags would race. Here each slice writes its own element.
    std::vector<char> fits(slices, 1);
    for (size_t round = 0; round < rows.size(); round += slices * SliceRows) {
        const auto render = [&](size_t slice) {
            // Both ends are clamped to the row count, so a last round may leave slices empty: with
            // 1200 rows, the second round gives slice 0 rows 1000 to 1199, and slice 1 gets from =
            // to = 1200.
            const size_t from = std::min(rows.size(), round + slice * SliceRows);
            const size_t to = std::min(rows.size(), from + SliceRows);
            QString &text = texts[slice];
            // The text of the previous round has been passed on by now; the string is emptied and
            // used again.
            text.truncate(0);
            for (size_t r = from; r < to && fits[slice]; ++r)
                fits[slice] = compiled.render(
                    text, CatalogueRowEntry { values, rows[r], offsets[slice] }, MaxHeldCharacters);
        };
        OnThreads(slices, render);
        // Passing on happens on the calling thread after the round is rendered, in slice order,
        // which keeps the rows in the order of the list whichever thread finishes first.
        for (size_t slice = 0; slice < slices; ++slice) {
            if (!fits[slice])
                return ExpandStatus::TooLarge;
            status = passOn(texts[slice]);
            if (status != ExpandStatus::Done)
                return status;
        }
    }
    // With no rows the loop never runs, and the text after the section directly follows the text
    // before it.
    return passOn(rest);
}

// Gathers the whole page in memory through the sink version. Unless the status is Done, the part
// already gathered is dropped and a null string returned.
QString ExpandCatalogue(
    const std::vector<CatalogueRow> &rows, const QString &templateText, const CatalogueInfo &info)
{
    QString page;
    const ExpandStatus status
        = ExpandCatalogue(rows, templateText, info, [&page](QStringView piece) {
              page.append(piece);
              return true;
          });
    return status == ExpandStatus::Done ? page : QString();
}

// Writes the catalogue to info.outputPath. The existing-file test and the template come before the
// output is opened, so a refusal or an unreadable template leaves the disk as it was.
GenerateResult WriteCatalogue(
    const std::vector<CatalogueRow> &rows, const CatalogueInfo &info, bool replace)
{
    const QFileInfo outputInfo(info.outputPath);
    // An existing file without leave to replace it gives Cancelled, not Failed. A folder at that
    // path isn't a matter of replacing; it goes on and is reported when opening fails.
    if (outputInfo.exists() && !outputInfo.isDir() && !replace) {
        GenerateResult result;
        result.status = GenerateResult::Cancelled;
        result.message = QDir::toNativeSeparators(info.outputPath)
            + QStringLiteral(": the file already exists and was not replaced");
        return result;
    }
    QString templateText;
    const GenerateResult read = ReadTemplate(info.templatePath, &templateText);
    if (!read.ok())
        return read;
    // Writes to a temporary file that takes the output's place only on commit, so every return
    // before that leaves an earlier catalogue intact.
    QSaveFile file(info.outputPath);
    if (!file.open(QIODevice::WriteOnly))
        return Failure(
            info.outputPath, QStringLiteral("cannot write the page: ") + file.errorString());
    // One encoder serves all the pieces, as it keeps its state from one to the next.
    QStringEncoder encoder(PageEncoding);
    QByteArray bytes;
    QChar lastWritten;
    const ExpandStatus status = ExpandCatalogue(rows, templateText, info, [&](QStringView piece) {
        // Remembered across pieces, since PageEnd needs the last character of the page and no
        // piece is kept. Empty pieces are passed over, because back() requires at least one
        // character.
        if (!piece.isEmpty())
            lastWritten = piece.back();
        const qsizetype need = encoder.requiredSpace(piece.size());
        // The buffer only grows and is used again for each piece, so its size can exceed the text
        // in it; the write therefore uses size and not bytes.size().
        if (bytes.size() < need)
            bytes.resize(need);
        const qsizetype size = encoder.appendToBuffer(bytes.data(), piece) - bytes.constData();
        // A short write returns false, which stops the expansion, and the failure is reported
        // below with the file's own error.
        return file.write(bytes.constData(), size) == size;
    });
    // Handled apart from the other failures, because the file itself has no error to report here.
    if (status == ExpandStatus::TooLarge) {
        file.cancelWriting();
        return Failure(info.outputPath,
            QStringLiteral("cannot write the catalogue: it would exceed %1 million characters")
                .arg(MaxPageCharacters / 1000000));
    }
    const QByteArrayView end
        = PageEnd(EscapingForTemplate(info.templatePath), templateText, lastWritten);
    // The order matters: the end is written only after a complete expansion, and commit runs only
    // if that write succeeded in full.
    if (status != ExpandStatus::Done || file.write(end.data(), end.size()) != end.size()
        || !file.commit()) {
        // Taken before cancelWriting, which sets an error text of its own and would hide the real
        // reason.
        const QString reason = file.errorString();
        file.cancelWriting();
        return Failure(info.outputPath, QStringLiteral("cannot write the page: ") + reason);
    }
    return GenerateResult();
}

} // namespace mixscribe
