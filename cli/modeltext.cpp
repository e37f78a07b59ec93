/*
 * Lists a project as UTF-8 text with one fact per line, in a fixed order: project and render
 * settings, then each track with all that belongs to it, then tempo changes, markers, regions and
 * media. The free functions turn single values into text and escape names and notes, so that a
 * line break inside them cannot split a line. The writer class walks the model, holding the time
 * map, the track paths built so far and the output. Its run() must size the path table before the
 * first track is written, since both track headings and route peers look names up in it.
 */
#include "modeltext.h"

#include "jsonwriter.h"
#include "sessionfacts.h"
#include "valueformats.h"

#include <QStringList>

namespace mixscribe {

namespace {

// The same text on every machine: a decimal point and a colon, whatever the locale.
const NumberTexts &PlainNumbers()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const NumberTexts texts { QStringLiteral("."), QStringLiteral(":") };
    return texts;
}

QString Gain(float gain)
{
    // The decibel text is followed by the raw factor in brackets, which tells two gains apart even
    // if their decibel texts are the same.
    QString out;
    AppendDb(out, gain, PlainNumbers());
    return out + QStringLiteral(" (") + ShortestText(gain) + QLatin1Char(')');
}

QString Pan(float pan)
{
    // As with gains, the stored value follows the readable one, so a change too small for the
    // readable form still shows.
    return FormatPan(pan) + QStringLiteral(" (") + ShortestText(pan) + QLatin1Char(')');
}

QString OnOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// A text on one line: line breaks and other control characters as escapes.
QString OneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Goes by UTF-16 units. Both halves of a surrogate pair lie far above the escaped ranges, so
    // characters outside the basic plane pass through whole.
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Backslashes are doubled to keep the escapes unambiguous: a typed backslash and n become
        // two backslashes and n, while a real line break becomes one backslash and n. A tab comes
        // out as \x09.
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            out += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

QString Quoted(const QString &text)
{
    // The quotes make an empty text visible as "" and show blanks at either end.
    return QLatin1Char('"') + OneLine(text) + QLatin1Char('"');
}

// "1 take", "3 takes".
QString Count(qint64 n, QLatin1StringView one)
{
    // Only fits words whose plural just adds an s. Zero takes the plural, as in "0 takes".
    return QString::number(n) + QLatin1Char(' ') + one + (n == 1 ? QString() : QStringLiteral("s"));
}

// Kind "VST" with name "VST: ReaComp" keeps the name alone, while kind "JS" with name "Gate" gives
// "JS: Gate". With the custom name Glue, a bypass and the preset Soft, the first becomes: "Glue"
// (VST: ReaComp), bypassed, preset "Soft".
QString EffectText(const FxRec &fx)
{
    // Plug-in names of most kinds already start with their kind ("VST: ReaComp", "VST3: ...").
    QString line = fx.Name.startsWith(fx.Kind) && !fx.Kind.isEmpty()
        ? OneLine(fx.Name)
        : OneLine(fx.Kind) + QStringLiteral(": ") + OneLine(fx.Name);
    // The name the user gave it comes first, as the page shows it.
    if (!fx.CustomName.isEmpty())
        line = Quoted(fx.CustomName) + QStringLiteral(" (") + line + QLatin1Char(')');
    // States are added only when set, so a line without them means the effect is neither bypassed
    // nor offline.
    if (fx.Bypass == FlagTrue)
        line += QStringLiteral(", bypassed");
    if (fx.Offline == FlagTrue)
        line += QStringLiteral(", offline");
    if (!fx.Preset.isEmpty())
        line += QStringLiteral(", preset ") + Quoted(fx.Preset);
    return line;
}

// Made for one pass over one model. It keeps a reference to the model, which must outlive it, and
// run() adds to the same buffer each time, so a second call would repeat the whole listing after
// the first.
class TextWriter
{
public:
    explicit TextWriter(const ProjectModel &model) : m(model), time(model) { }

    QByteArray run()
    {
        const ProjectInfoRec &info = m.ProjectInfo;
        line(QStringLiteral("Project format: ") + OneLine(info.Version));
        line(QStringLiteral("REAPER version: ") + OneLine(info.ReaperVersion));
        line(QStringLiteral("Sample rate: ") + OneLine(info.SampleRate));
        line(QStringLiteral("Tempo: ") + ShortestText(info.Tempo) + QStringLiteral(" BPM ")
            + QString::number(info.TimeSigNum) + QLatin1Char('/')
            + QString::number(info.TimeSigDenom));
        // The line before gives the tempo stored with the project; this one asks the time map.
        // TempoMapActive matters only when there are tempo changes, as an empty list reads "no
        // tempo map" whatever it says.
        line(QStringLiteral("Tempo at the start: ") + time.startTempoText()
            + (m.TempoChanges.empty()     ? QStringLiteral(", no tempo map")
                    : info.TempoMapActive ? QStringLiteral(", tempo map active")
                                          : QStringLiteral(", tempo map bypassed")));
        line(QStringLiteral("Start: ") + time.clockText(0)
            + QStringLiteral(", bar %1").arg(time.startMeasure()));
        line(QStringLiteral("Ruler: ") + time.rulerName() + QStringLiteral(", ")
            + time.frameRateText() + QStringLiteral(" fps"));
        line(QStringLiteral("Notes: ") + Quoted(info.Notes));
        line(QStringLiteral("Title: ") + Quoted(info.Title));
        line(QStringLiteral("Author: ") + Quoted(info.Author));
        line(QStringLiteral("Master volume: ") + Gain(info.MasterVolume));
        line(QStringLiteral("Master pan: ") + Pan(info.MasterPan));
        // The vector counts from 0 but the labels from 1, to match the numbering of track effects.
        for (size_t k = 0; k < m.MasterFx.size(); ++k)
            line(QStringLiteral("Master FX %1: ").arg(k + 1) + EffectText(m.MasterFx[k]));
        const RenderRec &render = m.Render;
        line(QStringLiteral("Render format: ") + OneLine(RenderFormatText(render)));
        line(QStringLiteral("Render sample rate: ") + RenderRateText(render.SampleRate));
        line(QStringLiteral("Render channels: %1").arg(render.Channels));
        line(QStringLiteral("Render bounds: ") + OneLine(render.Bounds));
        line(QStringLiteral("Render file: ") + Quoted(render.File));
        line(QStringLiteral("Render pattern: ") + Quoted(render.Pattern));
        for (const RenderRec::Tag &tag : render.Metadata)
            line(QStringLiteral("Render metadata ") + Quoted(tag.Key) + QStringLiteral(": ")
                + Quoted(tag.Value));

        const int count = TrackCountOf(m);
        // One slot more than there are tracks, so that a track number is its own index; slot 0
        // stays unused. This has to come before the loop, because path() does not grow the table.
        paths.resize(size_t(count) + 1);
        for (int t = 1; t <= count; ++t)
            track(t);

        for (size_t k = 0; k < m.TempoChanges.size(); ++k) {
            const TempoChangeRec &c = m.TempoChanges[k];
            QString text = QStringLiteral("Tempo change %1: at ").arg(k + 1)
                + time.clockAndBarText(c.Position) + QStringLiteral(", ") + ShortestText(c.Tempo)
                + QStringLiteral(" BPM, ") + OneLine(c.Shape);
            // A change with both numbers at 0 sets only the tempo, and no signature is shown.
            if (c.TimeSigNum > 0 || c.TimeSigDenom > 0)
                text += QStringLiteral(", %1/%2").arg(c.TimeSigNum).arg(c.TimeSigDenom);
            line(text);
        }
        // Markers and regions go by their own numbers, so removing one leaves the labels of the
        // others alone, whereas tempo changes are numbered by their place in the list.
        for (const MarkerRec &marker : m.Markers)
            line(QStringLiteral("Marker %1: at ").arg(marker.Number)
                + time.clockAndBarText(PreciseSeconds(marker.ExactPosition, marker.Position))
                + QStringLiteral(", ") + Quoted(marker.Name) + colour(marker.Color));
        for (const RegionRec &region : m.Regions)
            line(QStringLiteral("Region %1: ").arg(region.Number)
                + time.clockAndBarText(PreciseSeconds(region.ExactStart, region.Start))
                + QStringLiteral(" to ")
                + time.clockAndBarText(PreciseSeconds(region.ExactEnd, region.End))
                + QStringLiteral(", ") + Quoted(region.Name) + colour(region.Color));
        // Whether a file is there depends on where the project is read (a diff reads copies
        // in a temporary folder), so only what the project itself says is listed.
        for (const MediaRec &media : m.Media)
            line(QStringLiteral("Media: ") + Quoted(media.File) + QStringLiteral(", ")
                + OneLine(media.Kind) + QStringLiteral(", ")
                + Count(media.Uses, QLatin1StringView("use")));
        return out;
    }

private:
    static QString colour(const QString &color)
    {
        // An empty colour adds nothing, comma included, so callers can append the result without a
        // test.
        return color.isEmpty() ? QString() : QStringLiteral(", colour ") + color;
    }

    // All output passes through here, which gives each line its UTF-8 encoding and its ending. The
    // text must not contain a line break of its own.
    void line(const QString &text)
    {
        out += text.toUtf8();
        out += '\n';
    }

    // "Drums > Kick": the names of the folders the track lies in and its own. Parents come
    // before their tracks, so each path is its parent's and one more name.
    const QString &path(int t)
    {
        // The reference stays good through the recursive call below, since the table is not
        // resized after run() has set it up.
        QString &p = paths[size_t(t)];
        // A null string marks a path not built yet. A finished path is never null, because a track
        // without a name gets its number.
        if (p.isNull()) {
            // Paths are built on demand, as a route may name a track further down before its own
            // turn comes.
            const TrackRec &rec = m.Tracks(t);
            // A track without a name goes by its number, as REAPER shows it.
            const QString name = rec.Name.isEmpty() ? QString::number(t) : OneLine(rec.Name);
            // A parent counts only if its number is lower than the track's own, so each recursive
            // step goes down and must end. Track 3 "Kick" with parent 2 "Drums", itself without a
            // parent, gives "Drums > Kick"; a track naming itself or a later one as parent gets
            // just its own name.
            p = rec.Parent > 0 && rec.Parent < t ? path(rec.Parent) + QStringLiteral(" > ") + name
                                                 : name;
        }
        return p;
    }

    void track(int t)
    {
        const TrackRec &rec = m.Tracks(t);
        const QString at = QStringLiteral("Track ") + path(t);
        // A bare line first, so the track itself has an entry apart from its settings.
        line(at);
        // Each further line repeats the full path and can be understood without the lines around
        // it. In turn, renaming a folder changes all lines of the tracks inside it.
        const QString head = at + QStringLiteral(": ");
        line(head + QStringLiteral("Volume ") + Gain(rec.Volume));
        line(head + QStringLiteral("Pan ") + Pan(rec.Pan));
        // Here and below, a flag that is not FlagTrue reads as off.
        line(head + QStringLiteral("Mute ") + OnOff(rec.Mute == FlagTrue));
        line(head + QStringLiteral("Solo ") + OnOff(rec.Solo == FlagTrue));
        line(head + QStringLiteral("Folder ") + OnOff(rec.IsGroup == FlagTrue));
        line(head + QStringLiteral("Colour ")
            + (rec.Color.isEmpty() ? QStringLiteral("none") : rec.Color));
        line(head + QStringLiteral("Record arm ") + OnOff(rec.RecArm == FlagTrue)
            + QStringLiteral(", input ") + InputText(rec.RecInput, rec.Channels)
            + QStringLiteral(", monitor ") + MonitorText(rec.RecMonitor));
        line(head + QStringLiteral("Master send ") + OnOff(rec.MasterSend == FlagTrue));
        line(head + QStringLiteral("Channels %1").arg(rec.Channels));
        line(head + QStringLiteral("Polarity ")
            + (rec.PhaseInverted == FlagTrue ? QStringLiteral("inverted")
                                             : QStringLiteral("normal")));
        // Left out when empty, unlike the project notes, which are listed even as "".
        if (!rec.Notes.isEmpty())
            line(head + QStringLiteral("Notes ") + Quoted(rec.Notes));

        const int fxCount = FxCountOf(rec);
        // Effects, items and routes are counted from 1 in the model's accessors, so k serves as
        // both label and index.
        for (int k = 1; k <= fxCount; ++k)
            line(head + QStringLiteral("FX %1: ").arg(k) + EffectText(m.Fx(t, k)));
        const int itemCount = ItemCountOf(rec);
        for (int k = 1; k <= itemCount; ++k) {
            const ItemRec &item = m.Items(t, k);
            QString text = head + QStringLiteral("Item ") + Quoted(item.Name)
                + QStringLiteral(": at ")
                + time.clockAndBarText(PreciseSeconds(item.ExactPosition, item.Position))
                + QStringLiteral(", length ")
                + TimeMap::LengthText(PreciseSeconds(item.ExactLength, item.Length))
                + QStringLiteral(", volume ") + Gain(item.Volume) + QStringLiteral(", pan ")
                + Pan(item.Pan);
            // From here on the optional parts are appended only when there is something to say;
            // position, length, volume, pan and the number of takes are there for each item.
            if (item.Mute == FlagTrue)
                text += QStringLiteral(", muted");
            text += QStringLiteral(", ") + Count(item.Takes, QLatin1StringView("take"));
            if (!item.Source.isEmpty())
                text += QStringLiteral(", source ") + Quoted(item.Source);
            if (!item.Notes().isEmpty())
                text += QStringLiteral(", notes ") + Quoted(item.Notes());
            line(text);
        }
        // Sends, then receives, as the page lists them: each route is the receive of one track
        // and the send of the other.
        const int routeCount = RouteCountOf(rec);
        // Goes through the same routes twice, picking "S" first and "R" second, which groups them
        // by direction while keeping the model's order within each group.
        for (const auto &[direction, what] :
            { std::pair { QLatin1StringView("S"), QLatin1StringView("Send to ") },
                std::pair { QLatin1StringView("R"), QLatin1StringView("Receive from ") } }) {
            for (int k = 1; k <= routeCount; ++k) {
                const RouteRec &route = m.Routes(t, k);
                if (route.Direction != direction)
                    continue;
                bool ok = false;
                const int peer = route.PeerTrack.toInt(&ok);
                // Testing for a value above 0 first keeps a negative number from turning into a
                // huge unsigned one. With 4 tracks the table has 5 slots, so "4" gives that
                // track's path, while "0", "5" or a text that is no number goes to PeerTrackName.
                const QString other = ok && peer > 0 && size_t(peer) < paths.size()
                    ? path(peer)
                    : OneLine(PeerTrackName(m, route.PeerTrack));
                QString text = head + what + other + QStringLiteral(": volume ")
                    + Gain(route.Volume) + QStringLiteral(", pan ") + Pan(route.Pan)
                    + QStringLiteral(", ") + RouteModeText(route.Mode);
                if (route.Mute == FlagTrue)
                    text += QStringLiteral(", muted");
                line(text);
            }
        }
        for (const HwOutRec &hw : rec.HardwareOutputs) {
            QString text = head + QStringLiteral("Hardware output ") + HardwareOutputText(hw.Output)
                + QStringLiteral(": volume ") + Gain(hw.Volume) + QStringLiteral(", pan ")
                + Pan(hw.Pan) + QStringLiteral(", ") + RouteModeText(hw.Mode);
            if (hw.Mute == FlagTrue)
                text += QStringLiteral(", muted");
            line(text);
        }
        for (const EnvelopeRec &env : rec.Envelopes) {
            QString text = head + QStringLiteral("Envelope ") + OneLine(env.Name);
            // Effects and receives count from 1, so 0 means none, but parameter 0 is a real one
            // and only a negative number means none. Name "Ratio" with effect 2, parameter 0 and 3
            // points reads "Envelope Ratio of FX 2, parameter 0: 3 points, active".
            if (env.Fx > 0)
                text += QStringLiteral(" of FX %1").arg(env.Fx);
            if (env.Parameter >= 0)
                text += QStringLiteral(", parameter %1").arg(env.Parameter);
            if (env.Receive > 0)
                text += QStringLiteral(" of receive %1").arg(env.Receive);
            text += QStringLiteral(": ") + Count(env.Points, QLatin1StringView("point"))
                + QStringLiteral(", ")
                + (env.Active == FlagTrue ? QStringLiteral("active") : QStringLiteral("bypassed"));
            if (env.Armed == FlagTrue)
                text += QStringLiteral(", armed");
            line(text);
        }
    }

    const ProjectModel &m;
    const TimeMap time;
    // Indexed by track number and filled in by path() as names are asked for.
    std::vector<QString> paths;
    QByteArray out;
};

} // namespace

QByteArray ModelToText(const ProjectModel &model)
{
    // The writer lives only for this call, so nothing is carried over from one listing to the
    // next.
    return TextWriter(model).run();
}

} // namespace mixscribe
