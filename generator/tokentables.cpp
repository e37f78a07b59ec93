/*
 * Ties each token of a template to a function that appends its value, in one table per kind of
 * entry: project, track, effect, item, route and so on. A function gets the output string and an
 * entry, which carries its record and, in values, what the whole page shares: the model, the
 * escaping, the number formats, the facts with the time map, and the findings. PageValues must
 * therefore be built before any entry that refers to it. Names, paths and other free text go
 * through values.appendText, while numbers and fixed words are appended as they stand. The row
 * arrays are private to the unnamed namespace and are handed out through the token tables at the
 * end.
 */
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
// Shown in a plugin's list of places for place 0, which is no track number.
const QLatin1StringView MasterPlace("Master");
const QLatin1StringView ArmedWord("Armed");
const QLatin1StringView InvertedWord("Inverted");
const QLatin1StringView OnWord("On");
const QLatin1StringView OffWord("Off");
const QLatin1StringView OfflineWord("Offline");
const QLatin1StringView BypassedWord("Bypassed");
// Compared with a route's Direction to tell receives from sends; it is not shown on the page.
const QLatin1StringView ReceiveDirection("R");

void AppendFlag(QString &out, Flag flag, QLatin1StringView word)
{
    // Only FlagTrue shows the word. Any other value appends nothing, so the token vanishes and a
    // template cannot tell "no" from "not known" by it.
    if (flag == FlagTrue)
        out.append(word);
}

// A count or a rate that is 0 where it is unknown shows nothing there.
void AppendKnownNumber(QString &out, qint64 n)
{
    if (n != 0)
        AppendNumber(out, n);
}

// Colours are "#rrggbb" or empty and go in as they stand: they hold nothing to escape.
void AppendColor(QString &out, const QString &color)
{
    out.append(color);
}

// The save time in the user's formats and in the time zone of the page's present (local time in
// the window, UTC for a page made reproducible on the command line).
void AppendSaved(QString &out, const PageValues &v)
{
    const qint64 savedAt = v.model.ProjectInfo.SavedAt;
    // 0 stands for no save time. Converted like the others it would show the first second of 1970.
    if (savedAt == 0)
        return;
    const QDateTime saved = QDateTime::fromSecsSinceEpoch(savedAt, v.now.timeZone());
    if (!saved.isValid())
        return;
    // The formats belong to the user and can put any character into the text, so date and time are
    // escaped like other free text.
    v.appendText(out, CurrentDateText(v.prefs, saved));
    out.append(QLatin1Char(' '));
    v.appendText(out, CurrentTimeText(v.prefs, saved));
}

// Positions in the forms of the project's time: each position token has a row per form.
enum class TimeForm { Beats, Clock, Timecode, Ruler };

// The form and the function that reads the position are template arguments, so each instance has
// the plain signature of a row function and needs no capture. AppendTime<TimeForm::Beats,
// ItemEntry, ItemStart>, for instance, shows an item's start in bars and beats. A new form needs a
// value in TimeForm, a case here and a row for each position that is to offer it.
template<TimeForm Form, typename Entry, double (*At)(const Entry &)>
void AppendTime(QString &o, const Entry &e)
{
    const TimeMap &time = e.values.facts.time();
    const double seconds = At(e);
    switch (Form) {
    case TimeForm::Beats:
        time.appendBeats(o, seconds);
        break;
    case TimeForm::Clock:
        time.appendClock(o, seconds);
        break;
    case TimeForm::Timecode:
        time.appendTimecode(o, seconds);
        break;
    case TimeForm::Ruler:
        time.appendRuler(o, seconds);
        break;
    }
}

// The functions capture nothing, so whatever a row shows must be reachable from the entry. TableOf
// takes the whole array, so adding a row needs no count kept elsewhere in step. Tokens are written
// in full with their ## marks.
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
            // NotesText is given the page's escaping and so returns text ready for the page;
            // sending it through appendText as well would escape it twice.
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
            // The separator goes before each name but the first, so one effect shows no separator
            // and an empty chain shows nothing. Names are escaped one by one, while the separator
            // goes in as it stands, because ListSeparatorText has already made it for the page's
            // escaping.
            bool first = true;
            for (const FxRec &fx : e.values.model.MasterFx) {
                if (!first)
                    o.append(e.values.separator);
                first = false;
                e.values.appendText(o, fx.Name);
            }
        } },
    { u"##SAVED##", [](QString &o, const ProjectEntry &e) { AppendSaved(o, e.values); } },
    { u"##TEMPO-CHANGE-COUNT##",
        [](QString &o, const ProjectEntry &e) {
            // Counts the changes in the model even when the tempo map is bypassed and TimeMap
            // leaves them out; ##TEMPO-MAP## tells the two cases apart.
            AppendNumber(o, qint64(e.values.model.TempoChanges.size()));
        } },
    { u"##MEDIA-PROBLEM-COUNT##",
        [](QString &o, const ProjectEntry &e) {
            AppendNumber(o, MediaProblemCount(e.values.model));
        } },
    { u"##MEDIA-UNCHECKED-COUNT##",
        [](QString &o, const ProjectEntry &e) { AppendNumber(o, e.values.model.MediaUnchecked); } },
    { u"##PROJECT-LENGTH-CLOCK##",
        [](QString &o, const ProjectEntry &e) {
            // A length has no place on the clock, so it goes through AppendLength, which does not
            // add the project's start time as appendClock does.
            TimeMap::AppendLength(o, e.values.facts.exactProjectLength());
        } },
    { u"##START-TEMPO##",
        [](QString &o, const ProjectEntry &e) {
            // The tempo and metre the time map has in force at position 0, which a tempo change
            // there or before can set. ##TEMPO## goes by the project's header record instead, so
            // the two can differ.
            o.append(e.values.facts.time().startTempoText());
        } },
    { u"##TEMPO-MAP##",
        [](QString &o, const ProjectEntry &e) {
            const ProjectModel &model = e.values.model;
            // A project without tempo changes shows nothing here, as there is no map to be active
            // or bypassed.
            if (!model.TempoChanges.empty())
                o.append(model.ProjectInfo.TempoMapActive ? ActiveWord : BypassedWord);
        } },
    { u"##START-TIME##",
        [](QString &o, const ProjectEntry &e) { e.values.facts.time().appendClock(o, 0); } },
    { u"##START-TC##",
        [](QString &o, const ProjectEntry &e) { e.values.facts.time().appendTimecode(o, 0); } },
    { u"##START-MEASURE##",
        [](QString &o, const ProjectEntry &e) {
            AppendNumber(o, e.values.facts.time().startMeasure());
        } },
    { u"##FRAME-RATE##",
        [](QString &o, const ProjectEntry &e) {
            o.append(e.values.facts.time().frameRateText());
        } },
    { u"##RULER##",
        [](QString &o, const ProjectEntry &e) { o.append(e.values.facts.time().rulerName()); } },
    { u"##TITLE##",
        [](QString &o, const ProjectEntry &e) {
            e.values.appendText(o, e.values.model.ProjectInfo.Title);
        } },
    { u"##AUTHOR##",
        [](QString &o, const ProjectEntry &e) {
            e.values.appendText(o, e.values.model.ProjectInfo.Author);
        } },
    { u"##RENDER-FILE##",
        [](QString &o, const ProjectEntry &e) {
            e.values.appendText(o, e.values.model.Render.File);
        } },
    { u"##RENDER-PATTERN##",
        [](QString &o, const ProjectEntry &e) {
            e.values.appendText(o, e.values.model.Render.Pattern);
        } },
    { u"##RENDER-FORMAT##",
        [](QString &o, const ProjectEntry &e) {
            e.values.appendText(o, RenderFormatText(e.values.model.Render));
        } },
    { u"##RENDER-RATE##",
        [](QString &o, const ProjectEntry &e) {
            o.append(RenderRateText(e.values.model.Render.SampleRate));
        } },
    { u"##RENDER-CHANNELS##",
        [](QString &o, const ProjectEntry &e) {
            // A channel count of 0 means it is not known, and the token stays empty.
            AppendKnownNumber(o, e.values.model.Render.Channels);
        } },
    { u"##RENDER-BOUNDS##",
        [](QString &o, const ProjectEntry &e) {
            e.values.appendText(o, e.values.model.Render.Bounds);
        } },
    { u"##CHECK-COUNT##",
        [](QString &o, const ProjectEntry &e) {
            // All three check counts read the findings that PageValues makes once for the page, so
            // they agree with each other.
            AppendNumber(o, e.values.findings.counts().total());
        } },
    { u"##CHECK-ERROR-COUNT##",
        [](QString &o, const ProjectEntry &e) {
            AppendNumber(o, e.values.findings.counts().errors);
        } },
    { u"##CHECK-WARNING-COUNT##",
        [](QString &o, const ProjectEntry &e) {
            AppendNumber(o, e.values.findings.counts().warnings);
        } },
};

// The numbers given to e.list are fixed by the switch in TrackEntry::list: 0 for effects, 1 for
// items, 2 for sends and 3 for receives. Change them only in both places. The lists come back
// already escaped and with their separators, so they are appended without appendText.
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
            // Tracks count from 1, so a parent of 0 or less is no track and leaves the token
            // empty. The upper bound keeps the index within the rows the model can hold.
            if (parent > 0 && parent <= ProjectModel::TrackRows)
                e.values.appendText(o, e.values.model.Tracks(parent).Name);
        } },
    { u"##TRACK-INPUT##",
        [](QString &o, const TrackEntry &e) {
            o.append(InputText(e.track.RecInput, e.track.Channels));
        } },
    { u"##TRACK-ARMED##",
        [](QString &o, const TrackEntry &e) { AppendFlag(o, e.track.RecArm, ArmedWord); } },
    { u"##TRACK-MONITOR##",
        [](QString &o, const TrackEntry &e) { o.append(MonitorText(e.track.RecMonitor)); } },
    { u"##TRACK-CHANNELS##",
        [](QString &o, const TrackEntry &e) { AppendNumber(o, e.track.Channels); } },
    { u"##TRACK-PHASE##",
        [](QString &o, const TrackEntry &e) {
            AppendFlag(o, e.track.PhaseInverted, InvertedWord);
        } },
    { u"##TRACK-MASTER-SEND##",
        [](QString &o, const TrackEntry &e) {
            // Shows a word either way, unlike the tokens that use AppendFlag: any value but
            // FlagTrue reads as Off.
            o.append(e.track.MasterSend == FlagTrue ? OnWord : OffWord);
        } },
    { u"##ENVELOPE-COUNT##",
        [](QString &o, const TrackEntry &e) {
            // Envelopes that EnvelopeShown turns down are left out, so the number can be lower
            // than the size of the track's envelope list.
            qint64 shown = 0;
            for (const EnvelopeRec &envelope : e.track.Envelopes)
                shown += EnvelopeShown(envelope) ? 1 : 0;
            AppendNumber(o, shown);
        } },
    { u"##HWOUT-COUNT##",
        [](QString &o, const TrackEntry &e) {
            AppendNumber(o, qint64(e.track.HardwareOutputs.size()));
        } },
    { u"##TRACK-NOTES##",
        [](QString &o, const TrackEntry &e) {
            // AppendNoteLines takes the escaping itself, as NotesText does for the project's
            // notes, so the raw notes are handed to it.
            AppendNoteLines(o, e.track.Notes, e.values.escaping);
        } },
    { u"##TRACK-AUTOMATION##",
        [](QString &o, const TrackEntry &e) {
            o.append(AutomationModeText(e.track.AutomationMode));
        } },
};

// The number, the names and the state of one effect. Bypass and offline are separate flags with
// separate tokens, so one effect can show both Active and Offline; a template that wants a single
// state has to place both tokens.
const TokenRow<FxEntry> FxRows[] = {
    { u"##FX-NUM##", [](QString &o, const FxEntry &e) { AppendNumber(o, e.number); } },
    { u"##FX-NAME##", [](QString &o, const FxEntry &e) { e.values.appendText(o, e.fx.Name); } },
    { u"##FX-DLL##", [](QString &o, const FxEntry &e) { e.values.appendText(o, e.fx.File); } },
    { u"##FX-TYPE##", [](QString &o, const FxEntry &e) { e.values.appendText(o, e.fx.Kind); } },
    { u"##FX-ACTIVE##",
        [](QString &o, const FxEntry &e) {
            // Tests for FlagFalse and not for "other than FlagTrue", so the word appears only
            // where the effect is known not to be bypassed.
            if (e.fx.Bypass == FlagFalse)
                o.append(ActiveWord);
        } },
    { u"##FX-OFFLINE##",
        [](QString &o, const FxEntry &e) { AppendFlag(o, e.fx.Offline, OfflineWord); } },
    { u"##FX-PRESET##", [](QString &o, const FxEntry &e) { e.values.appendText(o, e.fx.Preset); } },
    { u"##FX-CUSTOM-NAME##",
        [](QString &o, const FxEntry &e) { e.values.appendText(o, e.fx.CustomName); } },
};

double ItemStart(const ItemEntry &e)
{
    // The time forms go through PreciseSeconds with the exact value, while ##ITEM-POS## shows
    // Position as it is. Bars, milliseconds and frames are fine enough for a small difference
    // between the two to change the text.
    return PreciseSeconds(e.item.ExactPosition, e.item.Position);
}
double ItemLength(const ItemEntry &e)
{
    return PreciseSeconds(e.item.ExactLength, e.item.Length);
}
double ItemEnd(const ItemEntry &e)
{
    // Adds the two precise values, so the end agrees with the start and length shown in the same
    // forms.
    return ItemStart(e) + ItemLength(e);
}

// Positions come in two families. ##ITEM-POS##, ##ITEM-LEN## and ##ITEM-END## give plain seconds
// through AppendSeconds from Position and Length. The tokens ending in -BEATS, -CLOCK, -TC and
// -RULER go through the project's time map from ItemStart and ItemEnd, so the start time and the
// tempo map count only in these, each as its form needs.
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
            // Both values are widened before they are added, so the sum is formed in double and is
            // not rounded to a narrower type first.
            AppendSeconds(o, double(e.item.Position) + double(e.item.Length), e.values.numbers);
        } },
    { u"##ITEM-POS-BEATS##", AppendTime<TimeForm::Beats, ItemEntry, ItemStart> },
    { u"##ITEM-POS-CLOCK##", AppendTime<TimeForm::Clock, ItemEntry, ItemStart> },
    { u"##ITEM-POS-TC##", AppendTime<TimeForm::Timecode, ItemEntry, ItemStart> },
    { u"##ITEM-POS-RULER##", AppendTime<TimeForm::Ruler, ItemEntry, ItemStart> },
    { u"##ITEM-END-BEATS##", AppendTime<TimeForm::Beats, ItemEntry, ItemEnd> },
    { u"##ITEM-END-CLOCK##", AppendTime<TimeForm::Clock, ItemEntry, ItemEnd> },
    { u"##ITEM-END-TC##", AppendTime<TimeForm::Timecode, ItemEntry, ItemEnd> },
    { u"##ITEM-END-RULER##", AppendTime<TimeForm::Ruler, ItemEntry, ItemEnd> },
    { u"##ITEM-LEN-CLOCK##",
        [](QString &o, const ItemEntry &e) { TimeMap::AppendLength(o, ItemLength(e)); } },
    { u"##ITEM-NOTES##",
        [](QString &o, const ItemEntry &e) {
            AppendNoteLines(o, e.item.Notes(), e.values.escaping);
        } },
};

// Sends and receives show the same values under their own token names.
void RouteNum(QString &o, const RouteEntry &e)
{
    AppendNumber(o, e.number);
}
void RoutePeerNum(QString &o, const RouteEntry &e)
{
    // The peer is kept as text and shown as it stands. RoutePeerName looks the name up from the
    // same text, so number and name speak of the same track.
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
void RouteMode(QString &o, const RouteEntry &e)
{
    o.append(RouteModeText(e.route.Mode));
}

// Sends and receives differ only in the token names; both tables point at the same functions. A
// value added here needs a twin in ReceiveRows if receives are to show it too.
const TokenRow<RouteEntry> SendRows[] = {
    { u"##SEND-NUM##", RouteNum },
    { u"##SEND-TRACK-NUM##", RoutePeerNum },
    { u"##SEND-TRACK-NAME##", RoutePeerName },
    { u"##SEND-MUTE##", RouteMute },
    { u"##SEND-VOLUME##", RouteVolume },
    { u"##SEND-PAN##", RoutePan },
    { u"##SEND-MODE##", RouteMode },
};
const TokenRow<RouteEntry> ReceiveRows[] = {
    { u"##RCV-NUM##", RouteNum },
    { u"##RCV-TRACK-NUM##", RoutePeerNum },
    { u"##RCV-TRACK-NAME##", RoutePeerName },
    { u"##RCV-MUTE##", RouteMute },
    { u"##RCV-VOLUME##", RouteVolume },
    { u"##RCV-PAN##", RoutePan },
    { u"##RCV-MODE##", RouteMode },
};

double MarkerAt(const MarkerEntry &e)
{
    // Must read the position just as PageValues does for firstMarkerAt, because the chapter token
    // compares the two numbers directly.
    return PreciseSeconds(e.marker.ExactPosition, e.marker.Position);
}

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
    { u"##MARKER-POS-BEATS##", AppendTime<TimeForm::Beats, MarkerEntry, MarkerAt> },
    { u"##MARKER-POS-CLOCK##", AppendTime<TimeForm::Clock, MarkerEntry, MarkerAt> },
    { u"##MARKER-POS-TC##", AppendTime<TimeForm::Timecode, MarkerEntry, MarkerAt> },
    { u"##MARKER-POS-RULER##", AppendTime<TimeForm::Ruler, MarkerEntry, MarkerAt> },
    { u"##MARKER-POS-CHAPTER##",
        [](QString &o, const MarkerEntry &e) {
            const double at = MarkerAt(e);
            // The earliest marker is moved to 0 so that a chapter list begins at the start, and
            // the others keep their own time. Markers at 5 s and 65 s give 0 and 65, not 0 and 60.
            // Several markers that share the earliest position all show 0.
            AppendChapterTime(o, at <= e.values.firstMarkerAt ? 0.0 : at);
        } },
};

double RegionStart(const RegionEntry &e)
{
    // Feeds the time forms of a region's start, as RegionEnd does for its end; ##REGION-START##
    // and ##REGION-END## show the plain fields instead.
    return PreciseSeconds(e.region.ExactStart, e.region.Start);
}
double RegionEnd(const RegionEntry &e)
{
    return PreciseSeconds(e.region.ExactEnd, e.region.End);
}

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
            // Widened before the subtraction, so that the difference is formed in double.
            AppendSeconds(o, double(e.region.End) - double(e.region.Start), e.values.numbers);
        } },
    { u"##REGION-COLOR##",
        [](QString &o, const RegionEntry &e) { AppendColor(o, e.region.Color); } },
    { u"##REGION-START-BEATS##", AppendTime<TimeForm::Beats, RegionEntry, RegionStart> },
    { u"##REGION-START-CLOCK##", AppendTime<TimeForm::Clock, RegionEntry, RegionStart> },
    { u"##REGION-START-TC##", AppendTime<TimeForm::Timecode, RegionEntry, RegionStart> },
    { u"##REGION-START-RULER##", AppendTime<TimeForm::Ruler, RegionEntry, RegionStart> },
    { u"##REGION-END-BEATS##", AppendTime<TimeForm::Beats, RegionEntry, RegionEnd> },
    { u"##REGION-END-CLOCK##", AppendTime<TimeForm::Clock, RegionEntry, RegionEnd> },
    { u"##REGION-END-TC##", AppendTime<TimeForm::Timecode, RegionEntry, RegionEnd> },
    { u"##REGION-END-RULER##", AppendTime<TimeForm::Ruler, RegionEntry, RegionEnd> },
    { u"##REGION-LEN-CLOCK##",
        [](QString &o, const RegionEntry &e) {
            // Both ends are positions, so the start time would cancel out and AppendLength rightly
            // leaves it away. An end before the start would show with a minus sign.
            TimeMap::AppendLength(o, RegionEnd(e) - RegionStart(e));
        } },
};

// What was read from the file itself comes from Header(), while File, Kind, Uses and Found are
// fields of the media record. Where a header gave no rate, the rate and length tokens stay empty
// and do not show a zero that could be taken for a real value.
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
    { u"##MEDIA-FORMAT##",
        [](QString &o, const MediaEntry &e) { e.values.appendText(o, e.media.Header().Format); } },
    { u"##MEDIA-ENCODING##",
        [](QString &o, const MediaEntry &e) {
            e.values.appendText(o, e.media.Header().Encoding);
        } },
    { u"##MEDIA-RATE##",
        [](QString &o, const MediaEntry &e) {
            AppendKnownNumber(o, e.media.Header().SampleRate);
        } },
    { u"##MEDIA-CHANNELS##",
        [](QString &o, const MediaEntry &e) { AppendKnownNumber(o, e.media.Header().Channels); } },
    // A file whose header was not read has no length, which is not one of 0:00:00.
    { u"##MEDIA-LENGTH##",
        [](QString &o, const MediaEntry &e) {
            if (e.media.Header().SampleRate != 0)
                AppendSeconds(o, e.media.Header().Duration, e.values.numbers);
        } },
    { u"##MEDIA-PROBLEM##",
        [](QString &o, const MediaEntry &e) { e.values.appendText(o, e.media.Header().Problem); } },
    { u"##MEDIA-LENGTH-CLOCK##",
        [](QString &o, const MediaEntry &e) {
            // The same test as for ##MEDIA-LENGTH##, so both length tokens are empty for the same
            // files.
            if (e.media.Header().SampleRate != 0)
                TimeMap::AppendLength(o, e.media.Header().Duration);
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
            // Place 0 is the master and the others are track numbers: the places 0 and 3 show as
            // Master, the separator and 3. Only the separator depends on the page's escaping, so
            // nothing here goes through appendText.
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

// The receive (the AUXRECV line, counted among the track's receives) a receive envelope
// belongs to; null when there is none.
const RouteRec *EnvelopeReceive(const EnvelopeEntry &e)
{
    // An envelope that belongs to no receive has 0 or less here. The track's row is checked before
    // the model is asked for its routes, as Routes takes the row as an index.
    if (e.envelope.Receive <= 0 || !ValidTrackRow(e.trackNumber))
        return nullptr;
    const int count = RouteCountOf(e.track);
    int receives = 0;
    for (int n = 1; n <= count; ++n) {
        const RouteRec &route = e.values.model.Routes(e.trackNumber, n);
        // Sends and receives share the track's numbered routes, so the receives must be counted on
        // the way. The count goes up only where the direction matches, since the right side of &&
        // is otherwise not evaluated. With send, receive, send, receive and a wanted receive of 2,
        // route 4 is returned.
        if (route.Direction == ReceiveDirection && ++receives == e.envelope.Receive)
            return &route;
    }
    return nullptr;
}

const TokenRow<EnvelopeEntry> EnvelopeRows[] = {
    { u"##ENVELOPE-NUM##", [](QString &o, const EnvelopeEntry &e) { AppendNumber(o, e.number); } },
    { u"##ENVELOPE-NAME##",
        [](QString &o, const EnvelopeEntry &e) { e.values.appendText(o, e.envelope.Name); } },
    // What the envelope belongs to besides the track: the receive's source track or the
    // effect whose parameter it moves.
    { u"##ENVELOPE-OF##",
        [](QString &o, const EnvelopeEntry &e) {
            // A receive is looked for first, and the effect is considered only when none is found.
            // An envelope with neither, such as one that moves the track's own volume, leaves the
            // token empty.
            if (const RouteRec *receive = EnvelopeReceive(e)) {
                e.values.appendText(o, PeerTrackName(e.values.model, receive->PeerTrack));
                return;
            }
            const int fx = e.envelope.Fx;
            // Effects count from 1 and 0 means none. Both the number and the track's row must be
            // in range before they serve as indexes into the model.
            if (fx > 0 && fx <= FxCountOf(e.track) && ValidTrackRow(e.trackNumber))
                e.values.appendText(o, e.values.model.Fx(e.trackNumber, fx).Name);
        } },
    { u"##ENVELOPE-PARAM##",
        [](QString &o, const EnvelopeEntry &e) {
            // Parameter 0 is a real parameter, so only a negative number means none;
            // AppendKnownNumber would wrongly hide the first one.
            if (e.envelope.Parameter >= 0)
                AppendNumber(o, e.envelope.Parameter);
        } },
    { u"##ENVELOPE-STATE##",
        [](QString &o, const EnvelopeEntry &e) {
            // Shows a word in both cases, so an envelope whose flag is anything but FlagTrue reads
            // as Bypassed.
            o.append(e.envelope.Active == FlagTrue ? ActiveWord : BypassedWord);
        } },
    { u"##ENVELOPE-ARMED##",
        [](QString &o, const EnvelopeEntry &e) { AppendFlag(o, e.envelope.Armed, ArmedWord); } },
    { u"##ENVELOPE-POINTS##",
        [](QString &o, const EnvelopeEntry &e) { AppendNumber(o, e.envelope.Points); } },
};

// Mode, volume, pan and mute use the same helpers as the send and receive rows, so a hardware
// output reads like any other route. Only the destination differs: it is an output number put into
// words by HardwareOutputText and not a track.
const TokenRow<HwOutEntry> HwOutRows[] = {
    { u"##HWOUT-NUM##", [](QString &o, const HwOutEntry &e) { AppendNumber(o, e.number); } },
    { u"##HWOUT-OUTPUT##",
        [](QString &o, const HwOutEntry &e) { o.append(HardwareOutputText(e.output.Output)); } },
    { u"##HWOUT-MODE##",
        [](QString &o, const HwOutEntry &e) { o.append(RouteModeText(e.output.Mode)); } },
    { u"##HWOUT-VOLUME##",
        [](QString &o, const HwOutEntry &e) { AppendDb(o, e.output.Volume, e.values.numbers); } },
    { u"##HWOUT-PAN##", [](QString &o, const HwOutEntry &e) { AppendPan(o, e.output.Pan); } },
    { u"##HWOUT-MUTE##",
        [](QString &o, const HwOutEntry &e) { AppendFlag(o, e.output.Mute, MuteWord); } },
};

double TempoAt(const TempoEntry &e)
{
    // The same field TimeMap builds its points from, so in an active map a change is placed at its
    // own point.
    return e.change.Position;
}

// Tempo, shape and metre are those of the change itself, even when the map is bypassed. The beats
// of its position then follow the header's tempo and metre, because TimeMap takes no changes in
// while the map is off.
const TokenRow<TempoEntry> TempoRows[] = {
    { u"##TEMPO-NUM##", [](QString &o, const TempoEntry &e) { AppendNumber(o, e.number); } },
    { u"##TEMPO-POS##",
        [](QString &o, const TempoEntry &e) {
            AppendSeconds(o, e.change.Position, e.values.numbers);
        } },
    { u"##TEMPO-BPM##",
        [](QString &o, const TempoEntry &e) { o.append(TempoNumberText(e.change.Tempo)); } },
    { u"##TEMPO-SHAPE##",
        [](QString &o, const TempoEntry &e) { e.values.appendText(o, e.change.Shape); } },
    { u"##TEMPO-SIG##",
        [](QString &o, const TempoEntry &e) {
            // Both numbers must be above 0, the same condition by which TimeMap accepts a metre. A
            // change without one keeps the metre in force, and an empty token shows that nothing
            // new is set.
            if (e.change.TimeSigNum > 0 && e.change.TimeSigDenom > 0) {
                AppendNumber(o, e.change.TimeSigNum);
                o.append(QLatin1Char('/'));
                AppendNumber(o, e.change.TimeSigDenom);
            }
        } },
    { u"##TEMPO-POS-BEATS##", AppendTime<TimeForm::Beats, TempoEntry, TempoAt> },
    { u"##TEMPO-POS-CLOCK##", AppendTime<TimeForm::Clock, TempoEntry, TempoAt> },
    { u"##TEMPO-POS-TC##", AppendTime<TimeForm::Timecode, TempoEntry, TempoAt> },
    { u"##TEMPO-POS-RULER##", AppendTime<TimeForm::Ruler, TempoEntry, TempoAt> },
};

// Keys and values both come from the project and can hold any character, so both are escaped.
const TokenRow<MetadataEntry> MetadataRows[] = {
    { u"##METADATA-KEY##",
        [](QString &o, const MetadataEntry &e) { e.values.appendText(o, e.tag.Key); } },
    { u"##METADATA-VALUE##",
        [](QString &o, const MetadataEntry &e) { e.values.appendText(o, e.tag.Value); } },
};

const QLatin1StringView TrackNoteKind("Track");
const QLatin1StringView ItemNoteKind("Item");

// One table serves the notes of tracks and of items. The entry's item is null for a track's note,
// so each row that reads the item tests it first; for a track's note the item number and item name
// stay empty, while the track tokens are filled in both cases.
const TokenRow<NoteEntry> NoteRows[] = {
    { u"##NOTE-NUM##", [](QString &o, const NoteEntry &e) { AppendNumber(o, e.number); } },
    { u"##NOTE-KIND##",
        [](QString &o, const NoteEntry &e) { o.append(e.item ? ItemNoteKind : TrackNoteKind); } },
    { u"##NOTE-TRACK-NUM##",
        [](QString &o, const NoteEntry &e) { AppendNumber(o, e.trackNumber); } },
    { u"##NOTE-TRACK-NAME##",
        [](QString &o, const NoteEntry &e) { e.values.appendText(o, e.track.Name); } },
    { u"##NOTE-ITEM-NUM##",
        [](QString &o, const NoteEntry &e) {
            if (e.item)
                AppendNumber(o, e.itemNumber);
        } },
    { u"##NOTE-ITEM-NAME##",
        [](QString &o, const NoteEntry &e) {
            if (e.item)
                e.values.appendText(o, e.item->Name);
        } },
    { u"##NOTE-TEXT##",
        [](QString &o, const NoteEntry &e) {
            // An item's note is taken from the item and not from its track, although the entry
            // carries both.
            AppendNoteLines(o, e.item ? e.item->Notes() : e.track.Notes, e.values.escaping);
        } },
};

const TokenRow<CheckEntry> CheckRows[] = {
    { u"##CHECK-NUM##", [](QString &o, const CheckEntry &e) { AppendNumber(o, e.number); } },
    { u"##CHECK-SEVERITY##",
        [](QString &o, const CheckEntry &e) { o.append(SeverityText(e.finding.Level)); } },
    { u"##CHECK-ID##",
        [](QString &o, const CheckEntry &e) { e.values.appendText(o, e.finding.Id); } },
    { u"##CHECK-TRACK##",
        [](QString &o, const CheckEntry &e) {
            // A finding that concerns no single track has 0 here, which ValidTrackRow alone may
            // not rule out; the token then stays empty.
            if (ValidTrackRow(e.finding.Track) && e.finding.Track > 0)
                e.values.appendText(o, e.values.model.Tracks(e.finding.Track).Name);
        } },
    { u"##CHECK-SUBJECT##",
        [](QString &o, const CheckEntry &e) { e.values.appendText(o, e.finding.Subject); } },
    { u"##CHECK-TEXT##",
        [](QString &o, const CheckEntry &e) { e.values.appendText(o, e.finding.Text); } },
};

} // namespace

// Members are initialised in the order the class declares them, whatever the order of this list.
// Separator reads the member escaping, and findings reads facts, so the class must declare
// escaping before separator and facts before findings. Date and time are made once from the same
// now, so every place on the page shows the same moment.
PageValues::PageValues(const ProjectModel &model, const QString &outputPath,
    const QString &templatePath, const DisplayPreferences &prefs, const QDateTime &now)
    : model(model)
    , outputPath(outputPath)
    , templatePath(templatePath)
    , prefs(prefs)
    , escaping(EscapingForTemplate(templatePath))
    , numbers(NumberTexts::FromLocale())
    , separator(ListSeparatorText(prefs, escaping))
    , now(now)
    , date(CurrentDateText(prefs, now))
    , time(CurrentTimeText(prefs, now))
    , facts(model)
    , firstMarkerAt([&model] {
        // Without markers the result is 0. The first marker always replaces this starting value,
        // since otherwise markers that all lie after 0 would leave it at 0. The whole list is
        // searched, so the markers need not be sorted by position.
        double first = 0;
        for (size_t n = 0; n < model.Markers.size(); ++n) {
            const double at
                = PreciseSeconds(model.Markers[n].ExactPosition, model.Markers[n].Position);
            if (n == 0 || at < first)
                first = at;
        }
        return first;
    }())
    , findings(model, facts)
{ }

// Makes a list the first time a token asks for it and keeps it in the entry, so a template without
// list tokens pays nothing and one that repeats a token pays once. The index must be 0 to 3, as it
// is used for both arrays. The reference returned points into the entry and lasts no longer than
// it does.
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
        // Set only after the text is stored. A separate mark is needed because a list may rightly
        // be empty, and an empty string would look like one not made yet.
        listMade[which] = true;
    }
    return lists[which];
}

// These come after the row arrays because objects in one source file are initialised from top to
// bottom. Each table fits a single entry type, so the compiler refuses a track token table for an
// item.
const TokenTable<ProjectEntry> ProjectTokens = TableOf(ProjectRows);
const TokenTable<TrackEntry> TrackTokens = TableOf(TrackRows);
const TokenTable<FxEntry> FxTokens = TableOf(FxRows);
const TokenTable<ItemEntry> ItemTokens = TableOf(ItemRows);
// This table and the next have the same type, as both serve RouteEntry. The compiler cannot catch
// a mix-up here, so the caller must pair sends with this one and receives with the other.
const TokenTable<RouteEntry> SendTokens = TableOf(SendRows);
const TokenTable<RouteEntry> ReceiveTokens = TableOf(ReceiveRows);
const TokenTable<MarkerEntry> MarkerTokens = TableOf(MarkerRows);
const TokenTable<RegionEntry> RegionTokens = TableOf(RegionRows);
const TokenTable<MediaEntry> MediaTokens = TableOf(MediaRows);
const TokenTable<PluginEntry> PluginTokens = TableOf(PluginRows);
const TokenTable<EnvelopeEntry> EnvelopeTokens = TableOf(EnvelopeRows);
const TokenTable<HwOutEntry> HwOutTokens = TableOf(HwOutRows);
const TokenTable<TempoEntry> TempoTokens = TableOf(TempoRows);
const TokenTable<MetadataEntry> MetadataTokens = TableOf(MetadataRows);
const TokenTable<NoteEntry> NoteTokens = TableOf(NoteRows);
const TokenTable<CheckEntry> CheckTokens = TableOf(CheckRows);
// The section's text is the template's own; it has no tokens.
const TokenTable<NoCheckEntry> NoCheckTokens = { nullptr, 0 };

} // namespace mixscribe
