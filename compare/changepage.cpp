// The change list rendered: as JSON for scripts, and as a page through a change template.

#include "sessioncompare.h"

#include "compiledtext.h"
#include "jsonwriter.h"
#include "projectreader.h"
#include "textsubst.h"

namespace mixscribe {

// These words go out both in the JSON and for ##CHANGE-SCOPE##, so renaming one changes what
// scripts and templates see. Project has no return of its own: it leaves the switch and shares the
// last line with a value outside the enum. Without a default, compilers that check switches can
// point out a new scope that has no word yet.
QLatin1StringView ScopeText(ChangeScope scope)
{
    switch (scope) {
    case ChangeScope::Project:
        break;
    case ChangeScope::Track:
        return QLatin1StringView("track");
    case ChangeScope::Fx:
        return QLatin1StringView("fx");
    case ChangeScope::Item:
        return QLatin1StringView("item");
    case ChangeScope::Receive:
        return QLatin1StringView("receive");
    case ChangeScope::HwOut:
        return QLatin1StringView("hwout");
    case ChangeScope::Envelope:
        return QLatin1StringView("envelope");
    case ChangeScope::Marker:
        return QLatin1StringView("marker");
    case ChangeScope::Region:
        return QLatin1StringView("region");
    case ChangeScope::Tempo:
        return QLatin1StringView("tempo");
    case ChangeScope::Media:
        return QLatin1StringView("media");
    case ChangeScope::Render:
        return QLatin1StringView("render");
    }
    return QLatin1StringView("project");
}

QLatin1StringView KindText(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Added:
        return QLatin1StringView("added");
    case ChangeKind::Removed:
        return QLatin1StringView("removed");
    case ChangeKind::Moved:
        return QLatin1StringView("moved");
    case ChangeKind::Changed:
        break;
    }
    return QLatin1StringView("changed");
}

// Old and New are written in their raw form, not as the display texts the page uses: a track that
// gets muted gives "false" and "true" here, where the page shows "Off" and "Mute".
QByteArray ChangesToJson(const QString &oldPath, const QString &newPath, const ChangeList &changes)
{
    JsonWriter w;
    // Only an estimate, 256 bytes for the frame and 200 for each change, so 10 changes reserve
    // 2256 bytes. A longer list still fits, at the price of a reallocation.
    w.out.reserve(256 + qsizetype(changes.size()) * 200);
    w.open('{');
    w.string("Old", oldPath);
    w.string("New", newPath);
    w.key("Changes");
    w.open('[');
    for (const Change &c : changes) {
        w.element();
        w.open('{');
        w.string("Scope", ScopeText(c.Scope));
        w.string("Change", KindText(c.Kind));
        // 0 stands for a change that belongs to no track, such as a marker or an effect on the
        // master. For a removed track this is its number in the old file.
        w.integer("Track", c.Track);
        w.string("TrackName", c.TrackName);
        w.string("Name", c.Name);
        w.string("CustomName", c.CustomName);
        w.string("Field", c.Field);
        w.string("Old", c.Old);
        w.string("New", c.New);
        w.close('}');
    }
    w.close(']');
    w.close('}');
    w.out += '\n';
    return w.out;
}

QLatin1StringView DefaultChangeTemplateName()
{
    return QLatin1StringView("default_changes.htm");
}

namespace {

struct ChangePageEntry
{
    // Held by reference, so the page has to outlive the entry.
    const ChangePage &page;
    ValueEscaping escaping;

    void appendText(QString &out, QStringView text) const { AppendValueText(out, text, escaping); }
};

struct ChangeEntry
{
    const ChangePageEntry &page;
    int number;
    const Change &change;
    // The heading of the change's group when the change is the first of it, else empty.
    const QString &group;
};

// What a group of changes is headed with: the track, or the part of the project.
QString GroupHeading(const Change &c)
{
    // The number is filled in first, so a "%1" inside a track's name is no longer looked at and
    // stays as written.
    if (c.Track > 0)
        return QStringLiteral("Track %1: %2").arg(c.Track).arg(c.TrackName);
    // Only changes with track number 0 get here, which is why an effect at this point is one on
    // the master.
    switch (c.Scope) {
    case ChangeScope::Fx:
        return QStringLiteral("Master");
    case ChangeScope::Marker:
        return QStringLiteral("Markers");
    case ChangeScope::Region:
        return QStringLiteral("Regions");
    case ChangeScope::Tempo:
        return QStringLiteral("Tempo map");
    case ChangeScope::Media:
        return QStringLiteral("Media files");
    case ChangeScope::Render:
        return QStringLiteral("Render settings");
    default:
        return QStringLiteral("Project");
    }
}

// A removed track is a group of its own even beside a track of the same number and name.
bool SameGroup(const Change &a, const Change &b)
{
    // A removed track carries its old number while the other tracks carry their new one, so equal
    // numbers say nothing about the two being the same track.
    const bool aGone = a.Scope == ChangeScope::Track && a.Kind == ChangeKind::Removed;
    const bool bGone = b.Scope == ChangeScope::Track && b.Kind == ChangeKind::Removed;
    if (aGone || bGone)
        return false;
    // Changes outside the tracks all have number 0 and an empty name, so there the headings
    // decide: a marker followed by a region starts a new group. For real tracks the test on the
    // number spares building two headings.
    return a.Track == b.Track && a.TrackName == b.TrackName
        && (a.Track > 0 || GroupHeading(a) == GroupHeading(b));
}

const TokenRow<ChangePageEntry> ChangePageRows[] = {
    { u"##OLD-FILE-NAME##",
        [](QString &o, const ChangePageEntry &e) { e.appendText(o, e.page.OldFile); } },
    { u"##NEW-FILE-NAME##",
        [](QString &o, const ChangePageEntry &e) { e.appendText(o, e.page.NewFile); } },
    { u"##CHANGE-COUNT##",
        [](QString &o, const ChangePageEntry &e) { AppendNumber(o, e.page.Changes.size()); } },
};

// Free text goes through the page's escaping. Numbers and the fixed scope and kind words are
// appended directly.
const TokenRow<ChangeEntry> ChangeRows[] = {
    { u"##CHANGE-NUM##", [](QString &o, const ChangeEntry &e) { AppendNumber(o, e.number); } },
    { u"##CHANGE-SCOPE##",
        [](QString &o, const ChangeEntry &e) { o.append(ScopeText(e.change.Scope)); } },
    { u"##CHANGE-KIND##",
        [](QString &o, const ChangeEntry &e) { o.append(KindText(e.change.Kind)); } },
    { u"##CHANGE-TRACK-NUM##",
        [](QString &o, const ChangeEntry &e) { AppendNumber(o, e.change.Track); } },
    { u"##CHANGE-TRACK-NAME##",
        [](QString &o, const ChangeEntry &e) { e.page.appendText(o, e.change.TrackName); } },
    { u"##CHANGE-NAME##",
        [](QString &o, const ChangeEntry &e) { e.page.appendText(o, e.change.Name); } },
    { u"##CHANGE-FIELD##",
        [](QString &o, const ChangeEntry &e) { e.page.appendText(o, e.change.Field); } },
    { u"##CHANGE-OLD##",
        [](QString &o, const ChangeEntry &e) { e.page.appendText(o, e.change.OldText); } },
    { u"##CHANGE-NEW##",
        [](QString &o, const ChangeEntry &e) { e.page.appendText(o, e.change.NewText); } },
    { u"##CHANGE-GROUP##",
        [](QString &o, const ChangeEntry &e) { e.page.appendText(o, e.group); } },
    { u"##CHANGE-CUSTOM-NAME##",
        [](QString &o, const ChangeEntry &e) { e.page.appendText(o, e.change.CustomName); } },
};

// Statics of one file are set up in the order of their definition, so the rows must stay above the
// tables made from them.
const TokenTable<ChangePageEntry> ChangePageTokens = TableOf(ChangePageRows);
const TokenTable<ChangeEntry> ChangeTokens = TableOf(ChangeRows);

const QStringView ChangeStart(u"<!-- CHANGE-START -->");
const QStringView ChangeEnd(u"<!-- CHANGE-END -->");

// Finished text is passed on in pieces of about this size, so a long list is never held whole.
constexpr qsizetype FlushSize = qsizetype(1) << 20;

// Works in two passes: the page tokens are filled in over the whole template, then the section
// between the markers is cut out and rendered once per change. The sink may already have received
// pieces when this returns something other than Done, so the caller has to discard them.
ExpandStatus ExpandChanges(const ChangePage &page, const QString &templateText,
    const QString &templatePath, const PageSink &sink)
{
    const ChangePageEntry pageEntry { page, EscapingForTemplate(templatePath) };
    QString document;
    document.reserve(templateText.size());
    if (!CompiledText<ChangePageEntry>(templateText, ChangePageTokens, pageEntry.escaping)
             .render(document, pageEntry, MaxHeldCharacters))
        return ExpandStatus::TooLarge;

    PagePassing passOn(sink);

    QString entryTemplate, tail;
    // Without a change section the page goes out as it is, with only its page tokens filled in.
    if (!CutSection(document, ChangeStart, ChangeEnd, entryTemplate, tail))
        return passOn(document);
    const CompiledText<ChangeEntry> compiled(entryTemplate, ChangeTokens, pageEntry.escaping);
    // The same buffer goes on being used: it starts with the text before the section, which leaves
    // with the first piece.
    QString &out = document;
    static const QString noGroup;
    for (size_t k = 0; k < page.Changes.size(); ++k) {
        const Change &change = page.Changes[k];
        const bool starts = k == 0 || !SameGroup(page.Changes[k - 1], change);
        // A named local, because ChangeEntry keeps only a reference to it during the render call.
        const QString group = starts ? GroupHeading(change) : QString();
        // The limit is a length for the whole buffer, the smaller of two: what it holds now plus
        // MaxHeldCharacters for this one change, and what the page has left. With 500 characters
        // held and 1000 passed on, that is the lesser of 500 + MaxHeldCharacters and
        // MaxPageCharacters - 1000.
        const qsizetype limit
            = std::min(out.size() + MaxHeldCharacters, MaxPageCharacters - passOn.passedOn());
        if (!compiled.render(out, ChangeEntry { pageEntry, int(k) + 1, change, group }, limit))
            return ExpandStatus::TooLarge;
        if (out.size() >= FlushSize) {
            const ExpandStatus status = passOn(out);
            if (status != ExpandStatus::Done)
                return status;
            // Truncating keeps the allocated memory for the next piece.
            out.truncate(0);
        }
    }
    // With no changes the loop is skipped, and the page is the text before the section followed by
    // the text after it.
    out.append(tail);
    return passOn(out);
}

} // namespace

// Collects the pieces into one string. On failure the part collected so far is dropped and a null
// string returned, which isEmpty() cannot tell from a page that came out empty.
QString ExpandChangeTemplate(
    const ChangePage &page, const QString &templateText, const QString &templatePath)
{
    QString result;
    const ExpandStatus status
        = ExpandChanges(page, templateText, templatePath, [&result](QStringView piece) {
              result.append(piece);
              return true;
          });
    return status == ExpandStatus::Done ? result : QString();
}

GenerateResult GenerateChangePage(const ChangePage &page, const QString &outputPath,
    const QString &templatePath, GeneratorHost &host)
{
    return GeneratePage(outputPath, templatePath, host,
        [&](const QString &templateText, const PageSink &sink, QString *) {
            return ExpandChanges(page, templateText, templatePath, sink);
        });
}

GenerateResult CompareFiles(const QString &oldPath, const QString &newPath,
    const QString &outputPath, const QString &templatePath, GeneratorHost &host)
{
    ProjectModel oldModel;
    ProjectModel newModel;
    // The pairs hold pointers because the elements of a braced list are constant copies, and the
    // models must be filled in place.
    for (const auto &[model, path] :
        { std::pair<ProjectModel *, const QString *> { &oldModel, &oldPath },
            std::pair<ProjectModel *, const QString *> { &newModel, &newPath } }) {
        const ReadResult read = ReadProject(*model, *path);
        // The first file that cannot be read ends the comparison with its own message, before any
        // page is generated. The old file is read first, so its error wins when both fail.
        if (!read.ok()) {
            GenerateResult result;
            result.status = GenerateResult::Failed;
            result.message = read.message();
            return result;
        }
    }
    ChangePage page { oldPath, newPath, CompareModels(oldModel, newModel) };
    return GenerateChangePage(page, outputPath, templatePath, host);
}

} // namespace mixscribe
