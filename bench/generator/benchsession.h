#pragma once

// A session as the reader would leave it, for the generator and page-load benchmarks: folders
// of eight tracks (the first a folder holding the other seven, the last of them a folder of one
// more level), five effects a track (one shared by every track and the master bus), a receive
// on every fifth track from the one before (with its mirrored send), items with a source each,
// every tenth item with three takes, items cut from ten recordings a track (the media list),
// a marker every 30 s and a region every 2 min, track and marker colours, the recordings of one
// track in twenty missing, and names with a character to escape now and then. How the mix
// plays: every ninth track armed (inputs of each kind), every 25th sent to a hardware output
// with its master send off, every 31st with its polarity flipped, a volume envelope on every
// third track and a parameter envelope on every fourth, a receive envelope on each receive,
// an effect offline on every seventh track and presets on every other one, the sends in each
// tap mode, a tempo change every minute (ramps and metre changes among them), and audio
// headers on the media files, one in fifteen with a rate that does not match. With
// `distinctFiles` every item has a file of its own instead (a media list of tracks x items).
// `markers` spreads that many markers evenly over the session instead of one every 30 s, and
// `tempoPoints` that many tempo changes instead of one a minute. Positions are set in double
// precision beside the singles, as the reader leaves them, and the ruler shows bars and beats.

#include "documentgenerator.h"
#include "projectmodel.h"

#include <QString>

#include <algorithm>

inline void BuildSession(mixscribe::ProjectModel &model, int tracks, int items,
    bool distinctFiles = false, int markers = 0, int tempoPoints = 0)
{
    using namespace mixscribe;
    model.ClearForReading();
    model.MasterFx.clear();
    model.Markers.clear();
    model.Regions.clear();
    model.Media.clear();
    model.TempoChanges.clear();
    model.MediaUnchecked = 0;
    ProjectInfoRec &info = model.ProjectInfo;
    info.ProjectFile = QStringLiteral("/home/studio/projects/album/song.rpp");
    info.Notes = QStringLiteral("|Mix notes<br>|Client: A & B<br>|Version 3");
    info.Version = QStringLiteral("0.1");
    info.SampleRate = QStringLiteral("48000");
    info.Tempo = 97.5f;
    info.TimeSigNum = 4;
    info.TimeSigDenom = 4;
    info.ReaperVersion = QStringLiteral("6.80/win64");
    info.SavedAt = 1766400000;
    info.MasterVolume = 0.8f;
    info.MasterPan = 0;
    info.TimeMode = 1;
    model.MasterFx.push_back(FxRec { QStringLiteral("VST"),
        QStringLiteral("VST3: Plug-in 1 (Maker)"), QStringLiteral("plugin1.vst3"), FlagFalse });
    model.MasterFx.push_back(FxRec { QStringLiteral("VST"), QStringLiteral("VST: Limiter <L2>"),
        QStringLiteral("limiter.dll"), FlagFalse });
    model.TrackCount = qint16(tracks);
    int parent = 0;
    int inner = 0;
    for (int t = 1; t <= tracks; ++t) {
        TrackRec &track = model.Tracks(t);
        const int place = (t - 1) % 8;
        track.Name = QStringLiteral("Track %1 <%2>").arg(t).arg(place == 0 ? "bus" : "mono");
        track.Volume = 0.5f + float(t % 7) * 0.25f;
        track.Pan = float((t % 11) - 5) / 5.0f;
        track.Mute = t % 13 == 0 ? FlagTrue : FlagFalse;
        track.Solo = t % 17 == 0 ? FlagTrue : FlagFalse;
        if (place == 0)
            parent = t;
        if (place == 6)
            inner = t;
        track.IsGroup = place == 0 || place == 6 ? FlagTrue : FlagFalse;
        track.Depth = place == 0 ? 0 : place == 7 ? 2 : 1;
        track.Parent = place == 0 ? 0 : place == 7 ? inner : parent;
        track.InGroup = track.Depth > 0 ? FlagTrue : FlagFalse;
        track.Color = t % 3 == 0
            ? QString()
            : QStringLiteral("#%1").arg(t * 2654435 % 0xffffff, 6, 16, QLatin1Char('0'));
        track.FxCount = 5;
        for (int n = 1; n <= 5; ++n) {
            FxRec &fx = model.Fx(t, n);
            fx.Kind = n == 5 ? QStringLiteral("JS") : QStringLiteral("VST");
            fx.Name = n == 1 ? QStringLiteral("VST3: Plug-in 1 (Maker)")
                             : QStringLiteral("VST3: Plug-in %1 (Maker)").arg(n + 4 * (t % 10));
            fx.File = QStringLiteral("plugin%1.vst3").arg(n);
            fx.Bypass = n == 3 ? FlagTrue : FlagFalse;
            fx.Offline = n == 4 && t % 7 == 0 ? FlagTrue : FlagFalse;
            fx.Preset = n == 1 && t % 2 == 0 ? QStringLiteral("Vocal & bus %1").arg(t) : QString();
        }
        static const qint32 inputs[] = { 0, 1024 + 2, 2048, 6112, 4096 + (62 << 5) + 1 };
        track.RecArm = t % 9 == 0 ? FlagTrue : FlagFalse;
        track.RecInput = t % 9 == 0 ? inputs[(t / 9) % 5] : -1;
        track.RecMonitor = t % 9 == 0 ? (t / 9) % 3 : 0;
        track.Channels = t % 50 == 0 ? 8 : 2;
        track.MasterSend = t % 25 == 0 ? FlagFalse : FlagTrue;
        track.PhaseInverted = t % 31 == 0 ? FlagTrue : FlagFalse;
        track.HardwareOutputs.clear();
        if (t % 25 == 0)
            track.HardwareOutputs.push_back(HwOutRec { 2, 0, 1.0f, 0.0f, FlagFalse });
        track.Envelopes.clear();
        if (t % 3 == 0) {
            EnvelopeRec volume { QStringLiteral("Volume") };
            volume.Points = 20 + t % 300;
            track.Envelopes.push_back(volume);
        }
        if (t % 4 == 0)
            track.Envelopes.push_back(EnvelopeRec { QStringLiteral("Parameter"), FlagTrue,
                t % 8 == 0 ? FlagTrue : FlagFalse, FlagTrue, 12, 2, 5, 0 });
        track.ItemCount = qint16(items);
        const size_t firstMedia = model.Media.size();
        for (int n = 1; n <= items; ++n) {
            ItemRec &item = model.Items(t, n);
            item.Position = float(n) * 12.5f;
            item.Length = 11.75f;
            item.ExactPosition = n * 12.5;
            item.ExactLength = 11.75;
            item.Name = n % 10 == 0 ? QStringLiteral("Take %1 & comp").arg(n)
                                    : QStringLiteral("Take %1.wav").arg(n);
            item.Volume = 1.0f - float(n % 5) * 0.1f;
            item.Pan = float((n % 9) - 4) / 4.0f;
            item.Mute = n % 23 == 0 ? FlagTrue : FlagFalse;
            item.Group = qint16(n % 4);
            item.Takes = n % 10 == 0 ? 3 : 1;
            item.SourceKind = QStringLiteral("WAVE");
            if (distinctFiles) {
                item.Source = QStringLiteral("Audio/track%1/take%2.wav").arg(t).arg(n);
                model.Media.push_back(MediaRec { item.Source, item.SourceKind, 1, t % 20 != 7 });
                continue;
            }
            // Items are cut from ten recordings a track.
            item.Source = QStringLiteral("Audio/track%1/take%2.wav").arg(t).arg(n % 10);
            item.SourceKind = QStringLiteral("WAVE");
            if (n <= 10) {
                MediaRec media { item.Source, item.SourceKind, 0, t % 20 != 7 };
                if (media.Found) {
                    const bool mismatch = (t * 10 + n) % 15 == 0;
                    MediaHeaderRec &header = media.EditHeader();
                    header.Format = QStringLiteral("WAV");
                    header.Encoding = QStringLiteral("24-bit");
                    header.SampleRate = mismatch ? 44100 : 48000;
                    header.Channels = n % 3 == 0 ? 2 : 1;
                    header.Duration = 125.0 + n;
                    if (mismatch)
                        header.Problem = QStringLiteral("44100 Hz in a 48000 Hz project");
                }
                model.Media.push_back(media);
            }
            ++model.Media[firstMedia + size_t((n - 1) % 10)].Uses;
        }
    }
    const float end = float(items) * 12.5f + 11.75f;
    int number = 1;
    const double markerStep = markers > 0 ? double(end) / markers : 30.0;
    for (double at = 0; at < end; at += markerStep, ++number) {
        model.Markers.push_back(
            MarkerRec { number, float(at), QStringLiteral("Cue %1 & note").arg(number),
                number % 2 ? QStringLiteral("#ff8800") : QString(), at });
    }
    number = 1;
    for (float at = 0; at < end; at += 120, ++number) {
        const float until = std::min(at + 110, end);
        model.Regions.push_back(RegionRec { number, at, until,
            QStringLiteral("Song %1").arg(number), QStringLiteral("#3366cc"), at, until });
    }
    const double tempoStep = tempoPoints > 0 ? double(end) / tempoPoints : 60.0;
    for (int change = 0; change * tempoStep < end; ++change) {
        const bool metre = change % 4 == 0;
        model.TempoChanges.push_back(TempoChangeRec { change * tempoStep, 97.5 + change % 5,
            change % 3 == 1 ? QStringLiteral("Ramp") : QStringLiteral("Jump"),
            metre ? 3 + change % 5 : 0, metre ? (change % 8 == 0 ? 8 : 4) : 0 });
    }
    for (int t = 2; t <= tracks; t += 5) {
        TrackRec &track = model.Tracks(t);
        const RouteRec receive { QStringLiteral("R"), QString::number(t - 1), 0.5f, 0.0f, FlagFalse,
            t % 4 };
        model.Routes(t, ++track.RouteCount) = receive;
        EnvelopeRec level { QStringLiteral("Receive Volume") };
        level.Points = 8;
        level.Receive = 1;
        level.Active = t % 3 == 0 ? FlagFalse : FlagTrue;
        track.Envelopes.push_back(level);
        RouteRec send = receive;
        send.Direction = QStringLiteral("S");
        send.PeerTrack = QString::number(t);
        TrackRec &source = model.Tracks(t - 1);
        model.Routes(t - 1, ++source.RouteCount) = send;
    }
}

// The benchmarks write fresh pages and show none: every question is answered yes.
class QuietHost : public mixscribe::GeneratorHost
{
public:
    bool ConfirmOverwrite(const QString &, const QString &, const QString &) override
    {
        return true;
    }
    void ShowDocument(const QString &) override { }
};
