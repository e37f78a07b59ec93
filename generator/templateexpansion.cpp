// How a template is expanded: the project tokens over the whole text, the project-level
// sections around the track section, then one copy of the track block per track with its inner
// sections. Every section, inner or project-level, goes through the one expander below.

#include "compiledtext.h"
#include "conditionals.h"
#include "documentgenerator.h"
#include "tokentables.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace mixscribe {

namespace {

struct SectionMarkers
{
    Token start;
    Token end;
};

const SectionMarkers TrackSection { u"<!-- TRACK-START -->", u"<!-- TRACK-END -->" };

const SectionMarkers FxSection { u"<!-- FX-START -->", u"<!-- FX-END -->" };
const SectionMarkers ItemSection { u"<!-- ITEM-START -->", u"<!-- ITEM-END -->" };
const SectionMarkers SendSection { u"<!-- SEND-START -->", u"<!-- SEND-END -->" };
const SectionMarkers ReceiveSection { u"<!-- RECEIVE-START -->", u"<!-- RECEIVE-END -->" };
const SectionMarkers EnvelopeSection { u"<!-- ENVELOPE-START -->", u"<!-- ENVELOPE-END -->" };
const SectionMarkers HwOutSection { u"<!-- HWOUT-START -->", u"<!-- HWOUT-END -->" };

const SectionMarkers MasterFxSection { u"<!-- MASTER-FX-START -->", u"<!-- MASTER-FX-END -->" };
const SectionMarkers MarkerSection { u"<!-- MARKER-START -->", u"<!-- MARKER-END -->" };
const SectionMarkers RegionSection { u"<!-- REGION-START -->", u"<!-- REGION-END -->" };
const SectionMarkers MediaSection { u"<!-- MEDIA-START -->", u"<!-- MEDIA-END -->" };
const SectionMarkers PluginSection { u"<!-- PLUGIN-START -->", u"<!-- PLUGIN-END -->" };
const SectionMarkers TempoSection { u"<!-- TEMPO-START -->", u"<!-- TEMPO-END -->" };
const SectionMarkers MetadataSection { u"<!-- METADATA-START -->", u"<!-- METADATA-END -->" };
const SectionMarkers NoteSection { u"<!-- NOTE-START -->", u"<!-- NOTE-END -->" };
const SectionMarkers CheckSection { u"<!-- CHECK-START -->", u"<!-- CHECK-END -->" };
// Shown once when there are no findings, never otherwise: the template's own words for it.
const SectionMarkers NoCheckSection { u"<!-- CHECK-NONE-START -->", u"<!-- CHECK-NONE-END -->" };

const QLatin1StringView SendDirection("S");
const QLatin1StringView ReceiveDirection("R");

enum class Section {
    Absent, // no start marker in the text searched
    Done, // expanded, or its unpaired start marker dropped
    TooLarge,
};

// A stretch of the page around the track section: text held in memory, or a project-level
// section whose entries are written straight to the output when the page is (`entries` set,
// `text` empty). Such a section is only left unwritten where nothing found later could lie
// inside its entries or run across its edges (see Streamable), so searching the text parts
// alone finds what searching the whole expanded text would.
struct Part
{
    QString text;
    std::function<bool()> entries;
};
using Parts = std::vector<Part>;

// A character that may continue a section marker ("<!-- NAME-START -->") found case-insensitively:
// letters (some outside ASCII fold to ASCII ones), '-', ' ', '!', '>', and '#', where a token's
// value begins.
bool MarkerChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || u == u' ' || u == u'!' || u == u'>' || u == u'#' || u >= 0x80
        || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Whether the entries of a section can be written without being searched: their text then
// holds no section marker and starts none that the text after it could finish, and none that
// the text before it began continues. A marker starts with '<', which escaped values never hold:
// it can only come from the entry template (or the list separator), where every '<' must be
// followed there by a character that no marker has next ('!') and that no value stands for
// ('#'). Tokens whose values are not escaped text must keep to that too.
bool Streamable(const QString &entryTemplate, const PageValues &values)
{
    // The list separator ("<BR>") goes between escaped values as it is.
    const QString &separator = values.separator;
    if (values.escaping != ValueEscaping::Html || separator.contains(QLatin1StringView("<!"))
        || separator.endsWith(u'<') || entryTemplate.isEmpty())
        return false;
    if (entryTemplate.front() != u'<' && MarkerChar(entryTemplate.front()))
        return false;
    return !entryTemplate.endsWith(u'<') && !entryTemplate.contains(QLatin1StringView("<!"))
        && !entryTemplate.contains(QLatin1StringView("<#"));
}

class Expander
{
public:
    Expander(const ProjectModel &model, const QString &outputPath, const QString &templatePath,
        const DisplayPreferences &prefs, const QDateTime &now)
        : m_model(model), m_values(model, outputPath, templatePath, prefs, now)
    { }

    // Expands the template, handing the page to `sink` in pieces, in order. Stops early when
    // the sink returns false.
    ExpandStatus run(const QString &templateText, const PageSink &sink)
    {
        m_sink = &sink;
        QString document;
        document.reserve(templateText.size());
        if (!CompiledText<ProjectEntry>(templateText, ProjectTokens, m_values.escaping)
                 .render(document, ProjectEntry { m_values }, MaxHeldCharacters))
            return tooLarge(QStringLiteral("the template with its project tokens"));

        // The track section is found before the project-level sections are expanded, so that
        // nothing those bring in can open or close it.
        QString block, rest;
        Parts head, tail;
        if (!CutSection(document, TrackSection.start, TrackSection.end, block, rest)) {
            // No complete track section: the project-level sections are looked for in all the
            // rest.
            head.push_back({ std::move(document), {} });
            if (!projectSections(head, nullptr))
                return m_status;
            m_out.reserve(FlushSize + FlushSize / 4);
            if (!write(head))
                return m_status;
            return passOn(m_out);
        }
        tail.push_back({ std::move(rest), {} });
        head.push_back({ std::move(document), {} });
        if (!projectSections(head, &tail))
            return m_status;

        m_out.reserve(FlushSize + FlushSize / 4);
        if (!write(head))
            return m_status;
        const int trackCount = TrackCountOf(m_model);
        for (int t = 1; t <= trackCount; ++t) {
            if (!track(block, t)) {
                // The track's own bound, unless the page's came first.
                const bool page = MaxPageCharacters - m_passedOn < m_base + MaxHeldCharacters;
                return tooLarge(page ? QString() : QStringLiteral("one track (track %1)").arg(t));
            }
            if (!flush())
                return m_status;
        }
        if (!write(tail))
            return m_status;
        return passOn(m_out);
    }

    // What grew beyond its bound when run() gave TooLarge.
    QString tooLargePart() const { return m_tooLargePart; }

private:
    // Finished text is passed on in pieces of about this many characters, so that a large page
    // is never held whole.
    static constexpr qsizetype FlushSize = qsizetype(1) << 20;

    ExpandStatus tooLarge(const QString &part)
    {
        m_tooLargePart = part;
        return m_status = ExpandStatus::TooLarge;
    }

    ExpandStatus passOn(QStringView text)
    {
        m_passedOn += text.size();
        if (m_passedOn > MaxPageCharacters)
            return tooLarge(QString());
        if (text.isEmpty() || (*m_sink)(text))
            return ExpandStatus::Done;
        return m_status = ExpandStatus::Stopped;
    }

    // Passes the output on once it has grown to a piece's size.
    bool flush()
    {
        if (m_holding || m_out.size() < FlushSize)
            return true;
        if (passOn(m_out) != ExpandStatus::Done)
            return false;
        m_out.truncate(0);
        return true;
    }

    // Appends the parts to the output, writing the sections left unwritten.
    bool write(Parts &parts)
    {
        for (Part &part : parts) {
            if (part.entries) {
                if (!part.entries())
                    return false;
            } else {
                m_out.append(part.text);
                part.text = QString();
                if (!flush())
                    return false;
            }
        }
        return true;
    }

    // The end the track's copy may grow to: within its own bound and that of the page.
    qsizetype trackLimit() const
    {
        return std::min(m_base + MaxHeldCharacters, MaxPageCharacters - m_passedOn);
    }

    // Expands the first section of its kind in `text` from `from` on: the text before its start
    // marker, one rendering of the entry template per entry, and the text after its end marker.
    // `forEach(take)` calls `take(entry)` for each entry in order and stops when it returns
    // false. An unpaired start marker is dropped and the section has no entries.
    template<typename Entry, typename ForEach>
    Section expandSection(QString &text, qsizetype from, const SectionMarkers &markers,
        const TokenTable<Entry> &table, qsizetype limit, const ForEach &forEach)
    {
        const qsizetype start = FindCaseInsensitive(text, markers.start, from);
        if (start < 0)
            return Section::Absent;
        const qsizetype afterStart = start + markers.start.size();
        const qsizetype end = FindCaseInsensitive(text, markers.end, afterStart);
        if (end < 0) {
            text.remove(start, markers.start.size());
            return Section::Done;
        }
        const QString entryTemplate = text.mid(afterStart, end - afterStart);
        m_rest = QStringView(text).mid(end + markers.end.size()).toString();
        text.truncate(start);
        const CompiledText<Entry> compiled(entryTemplate, table, m_values.escaping);
        bool fits = true;
        forEach([&](const Entry &entry) {
            fits = compiled.render(text, entry, limit);
            return fits;
        });
        if (!fits || text.size() + m_rest.size() > limit)
            return Section::TooLarge;
        text.append(m_rest);
        return Section::Done;
    }

    // Each project-level kind is expanded once, in the first of the head and the tail that holds
    // its start marker. Its entries are written with the page where nothing can be looked for
    // in them (Streamable), each within the bound of held text; elsewhere they are expanded in
    // place, and the text around them is held, within that bound, as before.
    template<typename Entry, typename ForEach>
    bool projectSection(Parts &head, Parts *tail, const SectionMarkers &markers,
        const TokenTable<Entry> &table, const QString &what, const ForEach &forEach)
    {
        Section done = partsSection(head, markers, table, what, forEach);
        if (done == Section::Absent && tail)
            done = partsSection(*tail, markers, table, what, forEach);
        return done != Section::TooLarge;
    }

    template<typename Entry, typename ForEach>
    Section partsSection(Parts &parts, const SectionMarkers &markers,
        const TokenTable<Entry> &table, const QString &what, const ForEach &forEach)
    {
        size_t first = 0;
        qsizetype start = -1;
        for (; first < parts.size(); ++first) {
            if (!parts[first].entries
                && (start = FindCaseInsensitive(parts[first].text, markers.start)) >= 0)
                break;
        }
        if (start < 0)
            return Section::Absent;
        const qsizetype afterStart = start + markers.start.size();
        size_t last = first;
        qsizetype end = FindCaseInsensitive(parts[first].text, markers.end, afterStart);
        for (size_t p = first + 1; end < 0 && p < parts.size(); ++p) {
            if (!parts[p].entries && FindCaseInsensitive(parts[p].text, markers.end) >= 0) {
                last = p;
                end = 0;
            }
        }
        if (end < 0) {
            parts[first].text.remove(start, markers.start.size());
            return Section::Done;
        }
        if (last > first) {
            // The section holds sections written with the page: they become text again.
            QString &text = parts[first].text;
            for (size_t p = first + 1; p <= last; ++p) {
                if (parts[p].entries) {
                    std::swap(text, m_out);
                    const bool fits = renderHeld(parts[p]);
                    std::swap(text, m_out);
                    if (!fits)
                        return heldTooLarge(what);
                } else {
                    if (text.size() + parts[p].text.size() > MaxHeldCharacters)
                        return heldTooLarge(what);
                    text.append(parts[p].text);
                }
            }
            parts.erase(parts.begin() + qsizetype(first) + 1, parts.begin() + qsizetype(last) + 1);
        }

        QString &text = parts[first].text;
        end = FindCaseInsensitive(text, markers.end, afterStart);
        const QString entryTemplate = text.mid(afterStart, end - afterStart);
        bool any = false;
        forEach([&](const Entry &) { return !(any = true); });
        if (!any || !Streamable(entryTemplate, m_values)) {
            const Section done
                = expandSection(text, start, markers, table, MaxHeldCharacters, forEach);
            return done == Section::TooLarge ? heldTooLarge(what) : done;
        }
        Part rest { text.mid(end + markers.end.size()), {} };
        text.truncate(start);
        // The compiled text refers to its source, which must live as long as it does.
        struct Compiled
        {
            Compiled(const QString &text, const TokenTable<Entry> &table, ValueEscaping escaping)
                : source(text), compiled(source, table, escaping)
            { }
            const QString source;
            const CompiledText<Entry> compiled;
        };
        const auto held = std::make_shared<const Compiled>(entryTemplate, table, m_values.escaping);
        Part entries { QString(),
            [this, held, forEach, what] {
                const CompiledText<Entry> *compiled = &held->compiled;
                bool ok = true;
                int n = 0;
                forEach([&](const Entry &entry) {
                    ++n;
                    const qsizetype limit = m_holding ? MaxHeldCharacters
                                                      : std::min(m_out.size() + MaxHeldCharacters,
                                                          MaxPageCharacters - m_passedOn);
                    if (!compiled->render(m_out, entry, limit)) {
                        const bool page = !m_holding && limit < m_out.size() + MaxHeldCharacters;
                        tooLarge(page
                                ? QString()
                                : QStringLiteral("one entry of %1 (entry %2)").arg(what).arg(n));
                        return ok = false;
                    }
                    return ok = flush();
                });
                return ok;
            } };
        parts.insert(parts.begin() + qsizetype(first) + 1, std::move(entries));
        parts.insert(parts.begin() + qsizetype(first) + 2, std::move(rest));
        return Section::Done;
    }

    // Renders a section written with the page into m_out, held there, not passed on.
    bool renderHeld(const Part &part)
    {
        m_holding = true;
        const bool fits = part.entries();
        m_holding = false;
        return fits;
    }

    Section heldTooLarge(const QString &what)
    {
        tooLarge(QStringLiteral("the text held around %1").arg(what));
        return Section::TooLarge;
    }

    bool projectSections(Parts &head, Parts *tail)
    {
        const auto masterFx = [this](const auto &take) {
            for (size_t n = 0; n < m_model.MasterFx.size(); ++n) {
                if (!take(FxEntry { m_values, int(n) + 1, m_model.MasterFx[n] }))
                    return;
            }
        };
        const auto markers = [this](const auto &take) {
            for (const MarkerRec &marker : m_model.Markers) {
                if (!take(MarkerEntry { m_values, marker }))
                    return;
            }
        };
        const auto regions = [this](const auto &take) {
            for (const RegionRec &region : m_model.Regions) {
                if (!take(RegionEntry { m_values, region }))
                    return;
            }
        };
        const auto media = [this](const auto &take) {
            for (size_t n = 0; n < m_model.Media.size(); ++n) {
                if (!take(MediaEntry { m_values, int(n) + 1, m_model.Media[n] }))
                    return;
            }
        };
        const auto plugins = [this](const auto &take) {
            const std::vector<PluginRec> &list = m_values.facts.plugins();
            for (size_t n = 0; n < list.size(); ++n) {
                if (!take(PluginEntry { m_values, int(n) + 1, list[n] }))
                    return;
            }
        };
        const auto tempo = [&](const auto &take) {
            for (size_t n = 0; n < m_model.TempoChanges.size(); ++n) {
                if (!take(TempoEntry { m_values, int(n) + 1, m_model.TempoChanges[n] }))
                    return;
            }
        };
        const auto metadata = [this](const auto &take) {
            for (const RenderRec::Tag &tag : m_model.Render.Metadata) {
                if (!take(MetadataEntry { m_values, tag }))
                    return;
            }
        };
        // The notes of the tracks and their items, in track order, each track's own first.
        const auto notes = [this](const auto &take) {
            const int tracks = TrackCountOf(m_model);
            int number = 0;
            for (int t = 1; t <= tracks; ++t) {
                const TrackRec &track = m_model.Tracks(t);
                if (!track.Notes.isEmpty()
                    && !take(NoteEntry { m_values, ++number, t, track, 0, nullptr }))
                    return;
                const int items = ItemCountOf(track);
                for (int n = 1; n <= items; ++n) {
                    const ItemRec &item = m_model.Items(t, n);
                    if (!item.Notes().isEmpty()
                        && !take(NoteEntry { m_values, ++number, t, track, n, &item }))
                        return;
                }
            }
        };
        const auto checks = [&](const auto &take) {
            const std::vector<Finding> &list = m_values.findings.list();
            for (size_t n = 0; n < list.size(); ++n) {
                if (!take(CheckEntry { m_values, int(n) + 1, list[n] }))
                    return;
            }
        };
        const auto noChecks = [&](const auto &take) {
            if (m_values.findings.list().empty())
                take(NoCheckEntry { m_values });
        };
        return projectSection(head, tail, MasterFxSection, FxTokens,
                   QStringLiteral("the master effects"), masterFx)
            && projectSection(
                head, tail, MarkerSection, MarkerTokens, QStringLiteral("the markers"), markers)
            && projectSection(
                head, tail, RegionSection, RegionTokens, QStringLiteral("the regions"), regions)
            && projectSection(
                head, tail, MediaSection, MediaTokens, QStringLiteral("the media list"), media)
            && projectSection(head, tail, PluginSection, PluginTokens,
                QStringLiteral("the plug-in list"), plugins)
            && projectSection(
                head, tail, TempoSection, TempoTokens, QStringLiteral("the tempo map"), tempo)
            && projectSection(head, tail, MetadataSection, MetadataTokens,
                QStringLiteral("the render metadata"), metadata)
            && projectSection(
                head, tail, NoteSection, NoteTokens, QStringLiteral("the notes"), notes)
            && projectSection(
                head, tail, CheckSection, CheckTokens, QStringLiteral("the findings"), checks)
            && projectSection(head, tail, NoCheckSection, NoCheckTokens,
                QStringLiteral("the text for no findings"), noChecks);
    }

    bool track(const QString &block, int t)
    {
        const TrackRec &rec = m_model.Tracks(t);
        const QString resolved = ResolveConditionals(block, rec);
        // The track's copy is expanded in place at the end of the output.
        m_base = m_out.size();
        if (!CompiledText<TrackEntry>(resolved, TrackTokens, m_values.escaping)
                 .render(m_out, TrackEntry { m_values, t, rec }, trackLimit()))
            return false;

        const PageValues &v = m_values;
        const auto fx = [&](const auto &take) {
            const int count = FxCountOf(rec);
            for (int n = 1; n <= count; ++n) {
                if (!take(FxEntry { v, n, m_model.Fx(t, n) }))
                    return;
            }
        };
        const auto items = [&](const auto &take) {
            const int count = ItemCountOf(rec);
            for (int n = 1; n <= count; ++n) {
                if (!take(ItemEntry { v, n, m_model.Items(t, n) }))
                    return;
            }
        };
        const auto routes = [&](QLatin1StringView direction) {
            return [&, direction](const auto &take) {
                const int count = RouteCountOf(rec);
                for (int n = 1; n <= count; ++n) {
                    const RouteRec &route = m_model.Routes(t, n);
                    if (route.Direction == direction && !take(RouteEntry { v, n, route }))
                        return;
                }
            };
        };
        const auto envelopes = [&](const auto &take) {
            int shown = 0;
            for (const EnvelopeRec &envelope : rec.Envelopes) {
                if (EnvelopeShown(envelope)
                    && !take(EnvelopeEntry { v, ++shown, t, rec, envelope }))
                    return;
            }
        };
        const auto hwOuts = [&](const auto &take) {
            for (size_t n = 0; n < rec.HardwareOutputs.size(); ++n) {
                if (!take(HwOutEntry { v, int(n) + 1, rec.HardwareOutputs[n] }))
                    return;
            }
        };
        const auto inner
            = [&](const SectionMarkers &markers, const auto &table, const auto &forEach) {
                  return expandSection(m_out, m_base, markers, table, trackLimit(), forEach)
                      != Section::TooLarge;
              };
        return inner(FxSection, FxTokens, fx) && inner(ItemSection, ItemTokens, items)
            && inner(SendSection, SendTokens, routes(SendDirection))
            && inner(ReceiveSection, ReceiveTokens, routes(ReceiveDirection))
            && inner(EnvelopeSection, EnvelopeTokens, envelopes)
            && inner(HwOutSection, HwOutTokens, hwOuts);
    }

    const ProjectModel &m_model;
    const PageValues m_values;
    const PageSink *m_sink = nullptr;
    qsizetype m_passedOn = 0;
    // Finished output not yet passed on, followed by the copy of the track being expanded
    // (from m_base on); kept across tracks so its storage is reused.
    QString m_out;
    qsizetype m_base = 0;
    // The text after the section being expanded.
    QString m_rest;
    ExpandStatus m_status = ExpandStatus::Done;
    QString m_tooLargePart;
    bool m_holding = false; // output is held, not passed on (renderHeld)
};

} // namespace

ExpandStatus ExpandTemplate(const ProjectModel &model, const QString &templateText,
    const QString &outputPath, const QString &templatePath, const DisplayPreferences &prefs,
    const QDateTime &now, const PageSink &sink, QString *tooLargePart)
{
    Expander expander(model, outputPath, templatePath, prefs, now);
    const ExpandStatus status = expander.run(templateText, sink);
    if (tooLargePart)
        *tooLargePart = expander.tooLargePart();
    return status;
}

QString ExpandTemplate(const ProjectModel &model, const QString &templateText,
    const QString &outputPath, const QString &templatePath, const DisplayPreferences &prefs,
    const QDateTime &now)
{
    QString page;
    const ExpandStatus status = ExpandTemplate(
        model, templateText, outputPath, templatePath, prefs, now, [&page](QStringView piece) {
            page.append(piece);
            return true;
        });
    return status == ExpandStatus::Done ? page : QString();
}

} // namespace mixscribe
