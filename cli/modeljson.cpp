/*
 * Turns a project model into one JSON document by walking it front to back and feeding a single
 * writer. Small lambdas at the top cover the repeated patterns of a key with its value and of a
 * list of objects; after them comes one long sequence of calls, and the order of those calls is
 * the order of the keys in the output. The lambdas that write share the writer by reference, so an
 * object or array must be closed before its next sibling is started. Tracks and their effects,
 * items and routes are counted from 1 through the model's accessors, the plain vectors from 0, and
 * one list helper serves both.
 */
#include "modeljson.h"

#include "jsonwriter.h"

namespace mixscribe {

// The track, effect, item and route counts are used as loop bounds just as the model holds them,
// so they must agree with what its accessors can return.
QByteArray ModelToJson(const ProjectModel &model)
{
    JsonWriter w;
    // Keeps the value a float up to the writer. Widened to double first, a stored 0.1f would need
    // the digits 0.10000000149011612 instead of 0.1.
    const auto single = [&](const char *k, float v) {
        w.key(k);
        w.number(v);
    };
    // For fields whose digits must not pass through a float, which holds only about seven
    // significant ones.
    const auto real = [&](const char *k, double v) {
        w.key(k);
        w.number(v);
    };
    // Whatever differs from FlagTrue comes out as false, so a reader cannot tell an unset flag
    // from a cleared one.
    const auto flag = [&](const char *k, Flag v) {
        w.key(k);
        w.boolean(v == FlagTrue);
    };
    // A list of `count` objects, object n written by fields(n); `first` is the first n.
    const auto list = [&](const char *k, int count, const auto &fields, int first = 1) {
        // The key and the brackets are written even for a count of 0, so an empty list appears as
        // an empty array and not as a missing key.
        w.key(k);
        w.open('[');
        // With a count of 3, the default first runs n through 1, 2, 3 for the accessors; a first
        // of 0 gives 0, 1, 2 for a vector.
        for (int n = first; n < first + count; ++n) {
            // An array entry has no key, so this call stands where key() does for a named member.
            w.element();
            w.open('{');
            fields(n);
            w.close('}');
        }
        w.close(']');
    };

    // Writes fields only; the caller has already opened the object. Track effects and master
    // effects both go through here, which keeps their shape the same.
    const auto effect = [&](const FxRec &fx) {
        w.string("Kind", fx.Kind);
        w.string("Name", fx.Name);
        w.string("File", fx.File);
        w.string("CustomName", fx.CustomName);
        flag("Bypass", fx.Bypass);
        flag("Offline", fx.Offline);
        w.string("Preset", fx.Preset);
    };
    // Gives list() its int count. Calls that use it index a vector and so must also pass 0 as the
    // last argument; the default of 1 would skip the first entry and read past the last.
    const auto size = [](const auto &v) { return int(v.size()); };

    w.open('{');
    const ProjectInfoRec &info = model.ProjectInfo;
    w.key("ProjectInfo");
    w.open('{');
    w.string("ProjectFile", info.ProjectFile);
    w.string("Notes", info.Notes);
    w.string("Version", info.Version);
    w.string("SampleRate", info.SampleRate);
    single("Tempo", info.Tempo);
    w.integer("TimeSigNum", info.TimeSigNum);
    w.integer("TimeSigDenom", info.TimeSigDenom);
    w.string("ReaperVersion", info.ReaperVersion);
    w.integer("SavedAt", info.SavedAt);
    single("MasterVolume", info.MasterVolume);
    single("MasterPan", info.MasterPan);
    // A plain truth value, not a Flag, so it goes to the writer without the comparison in flag().
    w.key("TempoMapActive");
    w.boolean(info.TempoMapActive);
    real("StartTime", info.StartTime);
    w.integer("StartMeasure", info.StartMeasure);
    w.integer("TimeMode", info.TimeMode);
    w.integer("FrameBase", info.FrameBase);
    w.integer("FrameDrop", info.FrameDrop);
    w.string("Title", info.Title);
    w.string("Author", info.Author);
    w.key("MasterMute");
    w.boolean(info.MasterMute);
    w.close('}');
    w.integer("TrackCount", model.TrackCount);
    // Here t is both the published track number and the index for the Fx, Items and Routes calls
    // nested below.
    list("Tracks", model.TrackCount, [&](int t) {
        const TrackRec &track = model.Tracks(t);
        w.integer("Number", t);
        w.string("Name", track.Name);
        single("Volume", track.Volume);
        single("Pan", track.Pan);
        flag("Mute", track.Mute);
        flag("Solo", track.Solo);
        flag("IsGroup", track.IsGroup);
        flag("InGroup", track.InGroup);
        w.integer("Depth", track.Depth);
        // Refers to another track by its Number. The text listing accepts it as a parent only
        // above 0 and below the track's own number.
        w.integer("Parent", track.Parent);
        w.string("Color", track.Color);
        flag("RecArm", track.RecArm);
        w.integer("RecInput", track.RecInput);
        w.integer("RecMonitor", track.RecMonitor);
        flag("MasterSend", track.MasterSend);
        w.integer("Channels", track.Channels);
        flag("PhaseInverted", track.PhaseInverted);
        list(
            "HardwareOutputs", size(track.HardwareOutputs),
            [&](int n) {
                const HwOutRec &out = track.HardwareOutputs[size_t(n)];
                w.integer("Output", out.Output);
                w.integer("Mode", out.Mode);
                single("Volume", out.Volume);
                single("Pan", out.Pan);
                flag("Mute", out.Mute);
            },
            0);
        list(
            "Envelopes", size(track.Envelopes),
            [&](int n) {
                const EnvelopeRec &e = track.Envelopes[size_t(n)];
                w.string("Name", e.Name);
                flag("Active", e.Active);
                flag("Armed", e.Armed);
                flag("Visible", e.Visible);
                w.integer("Points", e.Points);
                // These three are written raw. The text listing treats Fx and Receive as set from
                // 1 up but Parameter from 0 up, so 0 is a real parameter yet no effect.
                w.integer("Fx", e.Fx);
                w.integer("Parameter", e.Parameter);
                w.integer("Receive", e.Receive);
            },
            0);
        w.string("Notes", track.Notes);
        list("Fx", track.FxCount, [&](int n) { effect(model.Fx(t, n)); });
        w.integer("AutomationMode", track.AutomationMode);
        w.key("FxEnabled");
        w.boolean(track.FxEnabled);
        list("Items", track.ItemCount, [&](int n) {
            const ItemRec &item = model.Items(t, n);
            // Position and Length are the single-precision values; the text listing also consults
            // ExactPosition and ExactLength.
            single("Position", item.Position);
            single("Length", item.Length);
            w.string("Name", item.Name);
            single("Pan", item.Pan);
            flag("Mute", item.Mute);
            single("Volume", item.Volume);
            w.integer("Group", item.Group);
            w.integer("Takes", item.Takes);
            w.string("Source", item.Source);
            w.string("SourceKind", item.SourceKind);
            w.string("Notes", item.Notes());
        });
        list("Routes", track.RouteCount, [&](int n) {
            const RouteRec &route = model.Routes(t, n);
            w.string("Direction", route.Direction);
            // Stays a string because it need not hold a number; the text listing parses it and has
            // a fallback when that fails.
            w.string("PeerTrack", route.PeerTrack);
            single("Volume", route.Volume);
            single("Pan", route.Pan);
            flag("Mute", route.Mute);
            w.integer("Mode", route.Mode);
        });
    });
    list(
        "MasterFx", size(model.MasterFx), [&](int n) { effect(model.MasterFx[size_t(n)]); }, 0);
    list(
        "Markers", size(model.Markers),
        [&](int n) {
            const MarkerRec &m = model.Markers[size_t(n)];
            w.integer("Number", m.Number);
            single("Position", m.Position);
            w.string("Name", m.Name);
            w.string("Color", m.Color);
        },
        0);
    list(
        "Regions", size(model.Regions),
        [&](int n) {
            const RegionRec &r = model.Regions[size_t(n)];
            w.integer("Number", r.Number);
            single("Start", r.Start);
            single("End", r.End);
            w.string("Name", r.Name);
            w.string("Color", r.Color);
        },
        0);
    list(
        "Media", size(model.Media),
        [&](int n) {
            const MediaRec &m = model.Media[size_t(n)];
            w.string("File", m.File);
            w.string("Kind", m.Kind);
            w.integer("Uses", m.Uses);
            w.key("Found");
            w.boolean(m.Found);
            // The header fields follow whatever Found says, so each media entry has the same keys.
            const MediaHeaderRec &h = m.Header();
            w.string("Format", h.Format);
            w.string("Encoding", h.Encoding);
            w.integer("SampleRate", h.SampleRate);
            w.integer("Channels", h.Channels);
            w.key("Duration");
            w.real(h.Duration);
            w.string("Problem", h.Problem);
        },
        0);
    list(
        "TempoChanges", size(model.TempoChanges),
        [&](int n) {
            const TempoChangeRec &c = model.TempoChanges[size_t(n)];
            real("Position", c.Position);
            real("Tempo", c.Tempo);
            w.string("Shape", c.Shape);
            w.integer("TimeSigNum", c.TimeSigNum);
            w.integer("TimeSigDenom", c.TimeSigDenom);
        },
        0);
    const RenderRec &render = model.Render;
    w.key("Render");
    w.open('{');
    w.string("File", render.File);
    w.string("Pattern", render.Pattern);
    w.string("Format", render.Format);
    w.integer("BitDepth", render.BitDepth);
    w.integer("SampleRate", render.SampleRate);
    w.integer("Channels", render.Channels);
    w.string("Bounds", render.Bounds);
    // Pairs go out as a list of Key and Value objects, which keeps their order and lets a key
    // occur twice.
    list(
        "Metadata", size(render.Metadata),
        [&](int n) {
            w.string("Key", render.Metadata[size_t(n)].Key);
            w.string("Value", render.Metadata[size_t(n)].Value);
        },
        0);
    w.close('}');
    w.close('}');
    // Added straight to the buffer once the root object is closed, so that the text ends with a
    // line break.
    w.out += '\n';
    return w.out;
}

} // namespace mixscribe
