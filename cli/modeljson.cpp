#include "modeljson.h"

#include "jsonwriter.h"

namespace mixscribe {

QByteArray ModelToJson(const ProjectModel &model)
{
    JsonWriter w;
    const auto text = [&](const char *k, const QString &v) {
        w.key(k);
        w.string(v);
    };
    const auto single = [&](const char *k, float v) {
        w.key(k);
        w.number(v);
    };
    const auto real = [&](const char *k, double v) {
        w.key(k);
        w.number(v);
    };
    const auto integer = [&](const char *k, qint64 v) {
        w.key(k);
        w.integer(v);
    };
    const auto flag = [&](const char *k, Flag v) {
        w.key(k);
        w.boolean(v == FlagTrue);
    };
    // A list of `count` objects, object n written by fields(n); `first` is the first n.
    const auto list = [&](const char *k, int count, const auto &fields, int first = 1) {
        w.key(k);
        w.open('[');
        for (int n = first; n < first + count; ++n) {
            w.element();
            w.open('{');
            fields(n);
            w.close('}');
        }
        w.close(']');
    };

    const auto effect = [&](const FxRec &fx) {
        text("Kind", fx.Kind);
        text("Name", fx.Name);
        text("File", fx.File);
        flag("Bypass", fx.Bypass);
        flag("Offline", fx.Offline);
        text("Preset", fx.Preset);
    };
    const auto size = [](const auto &v) { return int(v.size()); };

    w.open('{');
    const ProjectInfoRec &info = model.ProjectInfo;
    w.key("ProjectInfo");
    w.open('{');
    text("ProjectFile", info.ProjectFile);
    text("Notes", info.Notes);
    text("Version", info.Version);
    text("SampleRate", info.SampleRate);
    single("Tempo", info.Tempo);
    integer("TimeSigNum", info.TimeSigNum);
    integer("TimeSigDenom", info.TimeSigDenom);
    text("ReaperVersion", info.ReaperVersion);
    integer("SavedAt", info.SavedAt);
    single("MasterVolume", info.MasterVolume);
    single("MasterPan", info.MasterPan);
    w.close('}');
    integer("TrackCount", model.TrackCount);
    list("Tracks", model.TrackCount, [&](int t) {
        const TrackRec &track = model.Tracks(t);
        integer("Number", t);
        text("Name", track.Name);
        single("Volume", track.Volume);
        single("Pan", track.Pan);
        flag("Mute", track.Mute);
        flag("Solo", track.Solo);
        flag("IsGroup", track.IsGroup);
        flag("InGroup", track.InGroup);
        integer("Depth", track.Depth);
        integer("Parent", track.Parent);
        text("Color", track.Color);
        flag("RecArm", track.RecArm);
        integer("RecInput", track.RecInput);
        integer("RecMonitor", track.RecMonitor);
        flag("MasterSend", track.MasterSend);
        integer("Channels", track.Channels);
        flag("PhaseInverted", track.PhaseInverted);
        list(
            "HardwareOutputs", size(track.HardwareOutputs),
            [&](int n) {
                const HwOutRec &out = track.HardwareOutputs[size_t(n)];
                integer("Output", out.Output);
                integer("Mode", out.Mode);
                single("Volume", out.Volume);
                single("Pan", out.Pan);
                flag("Mute", out.Mute);
            },
            0);
        list(
            "Envelopes", size(track.Envelopes),
            [&](int n) {
                const EnvelopeRec &e = track.Envelopes[size_t(n)];
                text("Name", e.Name);
                flag("Active", e.Active);
                flag("Armed", e.Armed);
                flag("Visible", e.Visible);
                integer("Points", e.Points);
                integer("Fx", e.Fx);
                integer("Parameter", e.Parameter);
                integer("Receive", e.Receive);
            },
            0);
        list("Fx", track.FxCount, [&](int n) { effect(model.Fx(t, n)); });
        list("Items", track.ItemCount, [&](int n) {
            const ItemRec &item = model.Items(t, n);
            single("Position", item.Position);
            single("Length", item.Length);
            text("Name", item.Name);
            single("Pan", item.Pan);
            flag("Mute", item.Mute);
            single("Volume", item.Volume);
            integer("Group", item.Group);
            integer("Takes", item.Takes);
            text("Source", item.Source);
            text("SourceKind", item.SourceKind);
        });
        list("Routes", track.RouteCount, [&](int n) {
            const RouteRec &route = model.Routes(t, n);
            text("Direction", route.Direction);
            text("PeerTrack", route.PeerTrack);
            single("Volume", route.Volume);
            single("Pan", route.Pan);
            flag("Mute", route.Mute);
            integer("Mode", route.Mode);
        });
    });
    list(
        "MasterFx", size(model.MasterFx), [&](int n) { effect(model.MasterFx[size_t(n)]); }, 0);
    list(
        "Markers", size(model.Markers),
        [&](int n) {
            const MarkerRec &m = model.Markers[size_t(n)];
            integer("Number", m.Number);
            single("Position", m.Position);
            text("Name", m.Name);
            text("Color", m.Color);
        },
        0);
    list(
        "Regions", size(model.Regions),
        [&](int n) {
            const RegionRec &r = model.Regions[size_t(n)];
            integer("Number", r.Number);
            single("Start", r.Start);
            single("End", r.End);
            text("Name", r.Name);
            text("Color", r.Color);
        },
        0);
    list(
        "Media", size(model.Media),
        [&](int n) {
            const MediaRec &m = model.Media[size_t(n)];
            text("File", m.File);
            text("Kind", m.Kind);
            integer("Uses", m.Uses);
            w.key("Found");
            w.boolean(m.Found);
            const MediaHeaderRec &h = m.Header();
            text("Format", h.Format);
            text("Encoding", h.Encoding);
            integer("SampleRate", h.SampleRate);
            integer("Channels", h.Channels);
            w.key("Duration");
            w.real(h.Duration);
            text("Problem", h.Problem);
        },
        0);
    list(
        "TempoChanges", size(model.TempoChanges),
        [&](int n) {
            const TempoChangeRec &c = model.TempoChanges[size_t(n)];
            real("Position", c.Position);
            real("Tempo", c.Tempo);
            text("Shape", c.Shape);
            integer("TimeSigNum", c.TimeSigNum);
            integer("TimeSigDenom", c.TimeSigDenom);
        },
        0);
    w.close('}');
    w.out += '\n';
    return w.out;
}

} // namespace mixscribe
