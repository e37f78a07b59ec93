#include "tokentables.h"

#include "documentgenerator.h"
#include "textsubst.h"

#include <QTimeZone>

namespace mixscribe {

namespace {

const QLatin1StringView MuteWord("Mute");
const QLatin1StringView SoloWord("Solo");
const QLatin1StringView IsGroupWord("Is Group");
const QLatin1StringView InGroupWord("In Group");
const QLatin1StringView ActiveWord("Active");
const QLatin1StringView FoundWord("Found");
const QLatin1StringView MissingWord("Missing");
const QLatin1StringView MasterPlace("Master");

void AppendNumber(QString &out, qint64 n)
{
    out.append(QString::number(n));
}

void AppendFlag(QString &out, Flag flag, QLatin1StringView word)
{
    if (flag == FlagTrue)
        out.append(word);
}

// Colours are "#rrggbb" or empty and go in as they stand: they hold nothing to escape.
void AppendColor(QString &out, const QString &color)
{
    out.append(color);
}

#define MIXSCRIBE_TABLE(Entry, rows)                                                               \
    TokenTable<Entry>                                                                              \
    {                                                                                              \
        rows, int(std::size(rows))                                                                 \
    }

// The save time in the user's formats and in the time zone of the page's present (local time in
// the window, UTC for a page made reproducible on the command line).
void AppendSaved(QString &out, const PageValues &v)
{
    const qint64 savedAt = v.model.ProjectInfo.SavedAt;
    if (savedAt == 0)
        return;
    const QDateTime saved = QDateTime::fromSecsSinceEpoch(savedAt, v.now.timeZone());
    if (!saved.isValid())
        return;
    v.appendText(out, CurrentDateText(v.prefs, saved));
    out.append(QLatin1Char(' '));
    v.appendText(out, CurrentTimeText(v.prefs, saved));
}

const TokenRow<ProjectEntry> ProjectRows[] = {
    { u"##FILE-NAME##",
        [](QString &o, const ProjectEntry &e) {
            e.values.appendText(o, e.values.model.ProjectInfo.ProjectFile);
        } },
    { u"##TEMPLATE-NAME##",
        [](QString &o, const ProjectEntry &e) { e.values.appendText(o, e.values.templatePath); } },
    { u"##OUTPUT-NAME##",
        [](QString &o, const ProjectEntry &e) { e.values.appendText(o, e.values.outputPath); } },
    { u"##VERSION##",
        [](QString &o, const ProjectEntry &e) {
            e.values.appendText(o, e.values.model.ProjectInfo.Version);
        } },
    { u"##TEMPO##",
        [](QString &o, const ProjectEntry &e) {
            o.append(TempoText(e.values.model.ProjectInfo));
        } },
    { u"##SAMPLE-RATE##",
        [](QString &o, const ProjectEntry &e) {
            e.values.appendText(o, e.values.model.ProjectInfo.SampleRate);
        } },
    { u"##NOTES##",
        [](QString &o, const ProjectEntry &e) {
            o.append(NotesText(e.values.model.ProjectInfo.Notes, e.values.escaping));
        } },
    { u"##DATE##",
        [](QString &o, const ProjectEntry &e) { e.values.appendText(o, e.values.date); } },
    { u"##TIME##",
        [](QString &o, const ProjectEntry &e) { e.values.appendText(o, e.values.time); } },
    { u"##REAPER-VERSION##",
        [](QString &o, const ProjectEntry &e) {
            e.values.appendText(o, e.values.model.ProjectInfo.ReaperVersion);
        } },
    { u"##PROJECT-LENGTH##",
        [](QString &o, const ProjectEntry &e) {
            AppendSeconds(o, e.values.facts.projectLength(), e.values.numbers);
        } },
    { u"##TRACK-COUNT##",
        [](QString &o, const ProjectEntry &e) { AppendNumber(o, TrackCountOf(e.values.model)); } },
    { u"##MARKER-COUNT##",
        [](QString &o, const ProjectEntry &e) {
            AppendNumber(o, qint64(e.values.model.Markers.size()));
        } },
    { u"##REGION-COUNT##",
        [](QString &o, const ProjectEntry &e) {
            AppendNumber(o, qint64(e.values.model.Regions.size()));
        } },
    { u"##MEDIA-COUNT##",
        [](QString &o, const ProjectEntry &e) {
            AppendNumber(o, qint64(e.values.model.Media.size()));
        } },
    { u"##MISSING-MEDIA-COUNT##",
        [](QString &o, const ProjectEntry &e) {
            AppendNumber(o, MissingMediaCount(e.values.model));
        } },
    { u"##PLUGIN-COUNT##",
        [](QString &o, const ProjectEntry &e) {
            AppendNumber(o, qint64(e.values.facts.plugins().size()));
        } },
    { u"##MASTER-VOLUME##",
        [](QString &o, const ProjectEntry &e) {
            AppendDb(o, e.values.model.ProjectInfo.MasterVolume, e.values.numbers);
        } },
    { u"##MASTER-PAN##",
        [](QString &o, const ProjectEntry &e) {
            AppendPan(o, e.values.model.ProjectInfo.MasterPan);
        } },
    { u"##MASTER-FX-LIST##",
        [](QString &o, const ProjectEntry &e) {
            bool first = true;
            for (const FxRec &fx : e.values.model.MasterFx) {
                if (!first)
                    o.append(e.values.separator);
                first = false;
                e.values.appendText(o, fx.Name);
            }
        } },
    { u"##SAVED##", [](QString &o, const ProjectEntry &e) { AppendSaved(o, e.values); } },
};

const TokenRow<TrackEntry> TrackRows[] = {
    { u"##TRACK-NUM##", [](QString &o, const TrackEntry &e) { AppendNumber(o, e.number); } },
    { u"##TRACK-NAME##",
        [](QString &o, const TrackEntry &e) { e.values.appendText(o, e.track.Name); } },
    { u"##VOLUME##",
        [](QString &o, const TrackEntry &e) { AppendDb(o, e.track.Volume, e.values.numbers); } },
    { u"##PAN##", [](QString &o, const TrackEntry &e) { AppendPan(o, e.track.Pan); } },
    { u"##MUTE##", [](QString &o, const TrackEntry &e) { AppendFlag(o, e.track.Mute, MuteWord); } },
    { u"##SOLO##", [](QString &o, const TrackEntry &e) { AppendFlag(o, e.track.Solo, SoloWord); } },
    { u"##FX-LIST##", [](QString &o, const TrackEntry &e) { o.append(e.list(0)); } },
    { u"##ITEM-LIST##", [](QString &o, const TrackEntry &e) { o.append(e.list(1)); } },
    { u"##SEND-LIST##", [](QString &o, const TrackEntry &e) { o.append(e.list(2)); } },
    { u"##RCV-LIST##", [](QString &o, const TrackEntry &e) { o.append(e.list(3)); } },
    { u"##IS-GROUP##",
        [](QString &o, const TrackEntry &e) { AppendFlag(o, e.track.IsGroup, IsGroupWord); } },
    { u"##IN-GROUP##",
        [](QString &o, const TrackEntry &e) { AppendFlag(o, e.track.InGroup, InGroupWord); } },
    { u"##TRACK-COLOR##", [](QString &o, const TrackEntry &e) { AppendColor(o, e.track.Color); } },
    { u"##TRACK-DEPTH##", [](QString &o, const TrackEntry &e) { AppendNumber(o, e.track.Depth); } },
    { u"##FOLDER-NAME##",
        [](QString &o, const TrackEntry &e) {
            const int parent = e.track.Parent;
            if (parent > 0 && parent <= ProjectModel::TrackRows)
                e.values.appendText(o, e.values.model.Tracks(parent).Name);
        } },
};

const TokenRow<FxEntry> FxRows[] = {
    { u"##FX-NUM##", [](QString &o, const FxEntry &e) { AppendNumber(o, e.number); } },
    { u"##FX-NAME##", [](QString &o, const FxEntry &e) { e.values.appendText(o, e.fx.Name); } },
    { u"##FX-DLL##", [](QString &o, const FxEntry &e) { e.values.appendText(o, e.fx.File); } },
    { u"##FX-TYPE##", [](QString &o, const FxEntry &e) { e.values.appendText(o, e.fx.Kind); } },
    { u"##FX-ACTIVE##",
        [](QString &o, const FxEntry &e) {
            if (e.fx.Bypass == FlagFalse)
                o.append(ActiveWord);
        } },
};

const TokenRow<ItemEntry> ItemRows[] = {
    { u"##ITEM-NUM##", [](QString &o, const ItemEntry &e) { AppendNumber(o, e.number); } },
    { u"##ITEM-NAME##",
        [](QString &o, const ItemEntry &e) { e.values.appendText(o, e.item.Name); } },
    { u"##ITEM-POS##",
        [](QString &o, const ItemEntry &e) {
            AppendSeconds(o, e.item.Position, e.values.numbers);
        } },
    { u"##ITEM-LEN##",
        [](QString &o, const ItemEntry &e) { AppendSeconds(o, e.item.Length, e.values.numbers); } },
    { u"##ITEM-GROUP##", [](QString &o, const ItemEntry &e) { AppendNumber(o, e.item.Group); } },
    { u"##ITEM-MUTE##",
        [](QString &o, const ItemEntry &e) { AppendFlag(o, e.item.Mute, MuteWord); } },
    { u"##ITEM-VOLUME##",
        [](QString &o, const ItemEntry &e) { AppendDb(o, e.item.Volume, e.values.numbers); } },
    { u"##ITEM-PAN##", [](QString &o, const ItemEntry &e) { AppendPan(o, e.item.Pan); } },
    { u"##ITEM-FILE##",
        [](QString &o, const ItemEntry &e) { e.values.appendText(o, e.item.Source); } },
    { u"##ITEM-TAKES##", [](QString &o, const ItemEntry &e) { AppendNumber(o, e.item.Takes); } },
    { u"##ITEM-END##",
        [](QString &o, const ItemEntry &e) {
            AppendSeconds(o, double(e.item.Position) + double(e.item.Length), e.values.numbers);
        } },
};

// Sends and receives show the same values under their own token names.
void RouteNum(QString &o, const RouteEntry &e)
{
    AppendNumber(o, e.number);
}
void RoutePeerNum(QString &o, const RouteEntry &e)
{
    e.values.appendText(o, e.route.PeerTrack);
}
void RoutePeerName(QString &o, const RouteEntry &e)
{
    e.values.appendText(o, PeerTrackName(e.values.model, e.route.PeerTrack));
}
void RouteMute(QString &o, const RouteEntry &e)
{
    AppendFlag(o, e.route.Mute, MuteWord);
}
void RouteVolume(QString &o, const RouteEntry &e)
{
    AppendDb(o, e.route.Volume, e.values.numbers);
}
void RoutePan(QString &o, const RouteEntry &e)
{
    AppendPan(o, e.route.Pan);
}

const TokenRow<RouteEntry> SendRows[] = {
    { u"##SEND-NUM##", RouteNum },
    { u"##SEND-TRACK-NUM##", RoutePeerNum },
    { u"##SEND-TRACK-NAME##", RoutePeerName },
    { u"##SEND-MUTE##", RouteMute },
    { u"##SEND-VOLUME##", RouteVolume },
    { u"##SEND-PAN##", RoutePan },
};
const TokenRow<RouteEntry> ReceiveRows[] = {
    { u"##RCV-NUM##", RouteNum },
    { u"##RCV-TRACK-NUM##", RoutePeerNum },
    { u"##RCV-TRACK-NAME##", RoutePeerName },
    { u"##RCV-MUTE##", RouteMute },
    { u"##RCV-VOLUME##", RouteVolume },
    { u"##RCV-PAN##", RoutePan },
};

const TokenRow<MarkerEntry> MarkerRows[] = {
    { u"##MARKER-NUM##",
        [](QString &o, const MarkerEntry &e) { AppendNumber(o, e.marker.Number); } },
    { u"##MARKER-NAME##",
        [](QString &o, const MarkerEntry &e) { e.values.appendText(o, e.marker.Name); } },
    { u"##MARKER-POS##",
        [](QString &o, const MarkerEntry &e) {
            AppendSeconds(o, e.marker.Position, e.values.numbers);
        } },
    { u"##MARKER-COLOR##",
        [](QString &o, const MarkerEntry &e) { AppendColor(o, e.marker.Color); } },
};

const TokenRow<RegionEntry> RegionRows[] = {
    { u"##REGION-NUM##",
        [](QString &o, const RegionEntry &e) { AppendNumber(o, e.region.Number); } },
    { u"##REGION-NAME##",
        [](QString &o, const RegionEntry &e) { e.values.appendText(o, e.region.Name); } },
    { u"##REGION-START##",
        [](QString &o, const RegionEntry &e) {
            AppendSeconds(o, e.region.Start, e.values.numbers);
        } },
    { u"##REGION-END##",
        [](QString &o, const RegionEntry &e) {
            AppendSeconds(o, e.region.End, e.values.numbers);
        } },
    { u"##REGION-LEN##",
        [](QString &o, const RegionEntry &e) {
            AppendSeconds(o, double(e.region.End) - double(e.region.Start), e.values.numbers);
        } },
    { u"##REGION-COLOR##",
        [](QString &o, const RegionEntry &e) { AppendColor(o, e.region.Color); } },
};

const TokenRow<MediaEntry> MediaRows[] = {
    { u"##MEDIA-NUM##", [](QString &o, const MediaEntry &e) { AppendNumber(o, e.number); } },
    { u"##MEDIA-FILE##",
        [](QString &o, const MediaEntry &e) { e.values.appendText(o, e.media.File); } },
    { u"##MEDIA-KIND##",
        [](QString &o, const MediaEntry &e) { e.values.appendText(o, e.media.Kind); } },
    { u"##MEDIA-USES##", [](QString &o, const MediaEntry &e) { AppendNumber(o, e.media.Uses); } },
    { u"##MEDIA-STATUS##",
        [](QString &o, const MediaEntry &e) {
            o.append(e.media.Found ? FoundWord : MissingWord);
        } },
};

const TokenRow<PluginEntry> PluginRows[] = {
    { u"##PLUGIN-NUM##", [](QString &o, const PluginEntry &e) { AppendNumber(o, e.number); } },
    { u"##PLUGIN-NAME##",
        [](QString &o, const PluginEntry &e) { e.values.appendText(o, e.plugin.Name); } },
    { u"##PLUGIN-TYPE##",
        [](QString &o, const PluginEntry &e) { e.values.appendText(o, e.plugin.Kind); } },
    { u"##PLUGIN-DLL##",
        [](QString &o, const PluginEntry &e) { e.values.appendText(o, e.plugin.File); } },
    { u"##PLUGIN-USES##",
        [](QString &o, const PluginEntry &e) { AppendNumber(o, e.plugin.Uses); } },
    { u"##PLUGIN-TRACKS##",
        [](QString &o, const PluginEntry &e) {
            bool first = true;
            for (const int place : e.plugin.Places) {
                if (!first)
                    o.append(e.values.separator);
                first = false;
                if (place == 0)
                    o.append(MasterPlace);
                else
                    AppendNumber(o, place);
            }
        } },
};

} // namespace

PageValues::PageValues(const ProjectModel &model, const QString &outputPath,
    const QString &templatePath, const DisplayPreferences &prefs, const QDateTime &now)
    : model(model)
    , outputPath(outputPath)
    , templatePath(templatePath)
    , prefs(prefs)
    , escaping(EscapingForTemplate(templatePath))
    , numbers(NumberTexts::FromLocale())
    , separator(ListSeparatorText(prefs))
    , now(now)
    , date(CurrentDateText(prefs, now))
    , time(CurrentTimeText(prefs, now))
    , facts(model)
{ }

const QString &TrackEntry::list(int which) const
{
    if (!listMade[which]) {
        const ProjectModel &model = values.model;
        switch (which) {
        case 0:
            lists[0] = FxListText(model, number, values.prefs, values.escaping);
            break;
        case 1:
            lists[1] = ItemListText(model, number, values.prefs, values.escaping);
            break;
        case 2:
            lists[2] = SendListText(model, number, values.prefs, values.escaping);
            break;
        default:
            lists[3] = ReceiveListText(model, number, values.prefs, values.escaping);
            break;
        }
        listMade[which] = true;
    }
    return lists[which];
}

const TokenTable<ProjectEntry> ProjectTokens = MIXSCRIBE_TABLE(ProjectEntry, ProjectRows);
const TokenTable<TrackEntry> TrackTokens = MIXSCRIBE_TABLE(TrackEntry, TrackRows);
const TokenTable<FxEntry> FxTokens = MIXSCRIBE_TABLE(FxEntry, FxRows);
const TokenTable<ItemEntry> ItemTokens = MIXSCRIBE_TABLE(ItemEntry, ItemRows);
const TokenTable<RouteEntry> SendTokens = MIXSCRIBE_TABLE(RouteEntry, SendRows);
const TokenTable<RouteEntry> ReceiveTokens = MIXSCRIBE_TABLE(RouteEntry, ReceiveRows);
const TokenTable<MarkerEntry> MarkerTokens = MIXSCRIBE_TABLE(MarkerEntry, MarkerRows);
const TokenTable<RegionEntry> RegionTokens = MIXSCRIBE_TABLE(RegionEntry, RegionRows);
const TokenTable<MediaEntry> MediaTokens = MIXSCRIBE_TABLE(MediaEntry, MediaRows);
const TokenTable<PluginEntry> PluginTokens = MIXSCRIBE_TABLE(PluginEntry, PluginRows);

} // namespace mixscribe
