// How a template is expanded: the project tokens over the whole text, the project-level
// sections around the track section, then one copy of the track block per track with its inner
// sections. Every section, inner or project-level, goes through the one expander below.

#include "compiledtext.h"
#include "conditionals.h"
#include "documentgenerator.h"
#include "tokentables.h"

#include <algorithm>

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

const QLatin1StringView SendDirection("S");
const QLatin1StringView ReceiveDirection("R");

enum class Section {
    Absent, // no start marker in the text searched
    Done, // expanded, or its unpaired start marker dropped
    TooLarge,
};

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
        if (!CompiledText<ProjectEntry>(templateText, ProjectTokens)
                 .render(document, ProjectEntry { m_values }, MaxHeldCharacters))
            return ExpandStatus::TooLarge;

        // The track section is found before the project-level sections are expanded, so that
        // nothing those bring in can open or close it.
        const qsizetype start = FindCaseInsensitive(document, TrackSection.start);
        const qsizetype afterStart = start < 0 ? -1 : start + TrackSection.start.size();
        const qsizetype end
            = start < 0 ? -1 : FindCaseInsensitive(document, TrackSection.end, afterStart);
        if (end < 0) {
            // No complete track section: an unpaired start marker only disappears, and the
            // project-level sections are looked for in all the rest.
            if (start >= 0)
                document.remove(start, TrackSection.start.size());
            if (!projectSections(document, nullptr))
                return ExpandStatus::TooLarge;
            return passOn(document);
        }
        const QString block = document.mid(afterStart, end - afterStart);
        QString tail = document.mid(end + TrackSection.end.size());
        document.truncate(start);
        if (!projectSections(document, &tail))
            return ExpandStatus::TooLarge;

        m_out.swap(document);
        m_out.reserve(std::max(m_out.size(), FlushSize) + FlushSize / 4);
        const int trackCount = TrackCountOf(m_model);
        for (int t = 1; t <= trackCount; ++t) {
            if (!track(block, t))
                return ExpandStatus::TooLarge;
            if (m_out.size() >= FlushSize) {
                const ExpandStatus status = passOn(m_out);
                if (status != ExpandStatus::Done)
                    return status;
                m_out.truncate(0);
            }
        }
        m_out.append(tail);
        return passOn(m_out);
    }

private:
    // Finished text is passed on in pieces of about this many characters, so that a large page
    // is never held whole.
    static constexpr qsizetype FlushSize = qsizetype(1) << 20;

    ExpandStatus passOn(QStringView text)
    {
        m_passedOn += text.size();
        if (m_passedOn > MaxPageCharacters)
            return ExpandStatus::TooLarge;
        if (text.isEmpty() || (*m_sink)(text))
            return ExpandStatus::Done;
        return ExpandStatus::Stopped;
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
        const CompiledText<Entry> compiled(entryTemplate, table);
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
    // its start marker.
    template<typename Entry, typename ForEach>
    bool projectSection(QString &head, QString *tail, const SectionMarkers &markers,
        const TokenTable<Entry> &table, const ForEach &forEach)
    {
        Section done = expandSection(head, 0, markers, table, MaxHeldCharacters, forEach);
        if (done == Section::Absent && tail)
            done = expandSection(*tail, 0, markers, table, MaxHeldCharacters, forEach);
        return done != Section::TooLarge;
    }

    bool projectSections(QString &head, QString *tail)
    {
        const PageValues &v = m_values;
        const auto masterFx = [&](const auto &take) {
            for (size_t n = 0; n < m_model.MasterFx.size(); ++n) {
                if (!take(FxEntry { v, int(n) + 1, m_model.MasterFx[n] }))
                    return;
            }
        };
        const auto markers = [&](const auto &take) {
            for (const MarkerRec &marker : m_model.Markers) {
                if (!take(MarkerEntry { v, marker }))
                    return;
            }
        };
        const auto regions = [&](const auto &take) {
            for (const RegionRec &region : m_model.Regions) {
                if (!take(RegionEntry { v, region }))
                    return;
            }
        };
        const auto media = [&](const auto &take) {
            for (size_t n = 0; n < m_model.Media.size(); ++n) {
                if (!take(MediaEntry { v, int(n) + 1, m_model.Media[n] }))
                    return;
            }
        };
        const auto plugins = [&](const auto &take) {
            const std::vector<PluginRec> &list = v.facts.plugins();
            for (size_t n = 0; n < list.size(); ++n) {
                if (!take(PluginEntry { v, int(n) + 1, list[n] }))
                    return;
            }
        };
        const auto tempo = [&](const auto &take) {
            for (size_t n = 0; n < m_model.TempoChanges.size(); ++n) {
                if (!take(TempoEntry { v, int(n) + 1, m_model.TempoChanges[n] }))
                    return;
            }
        };
        return projectSection(head, tail, MasterFxSection, FxTokens, masterFx)
            && projectSection(head, tail, MarkerSection, MarkerTokens, markers)
            && projectSection(head, tail, RegionSection, RegionTokens, regions)
            && projectSection(head, tail, MediaSection, MediaTokens, media)
            && projectSection(head, tail, PluginSection, PluginTokens, plugins)
            && projectSection(head, tail, TempoSection, TempoTokens, tempo);
    }

    bool track(const QString &block, int t)
    {
        const TrackRec &rec = m_model.Tracks(t);
        const QString resolved = ResolveConditionals(block, rec);
        // The track's copy is expanded in place at the end of the output.
        m_base = m_out.size();
        if (!CompiledText<TrackEntry>(resolved, TrackTokens)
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
};

} // namespace

ExpandStatus ExpandTemplate(const ProjectModel &model, const QString &templateText,
    const QString &outputPath, const QString &templatePath, const DisplayPreferences &prefs,
    const QDateTime &now, const PageSink &sink)
{
    return Expander(model, outputPath, templatePath, prefs, now).run(templateText, sink);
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
