// The facts of a track: its <TRACK block's lines, its effects, folders and receives.

#include "projectreading.h"

namespace mixscribe::rpp {

FactTable Reader::TrackFacts()
{
    static constexpr LineFact rows[] = {
        { "NAME", &Reader::trackName },
        { "VOLPAN", &Reader::trackVolPan },
        { "AUXRECV", &Reader::receive },
        { "MUTESOLO", &Reader::muteSolo },
        { "PEAKCOL", &Reader::peakColor },
        { "<VST", &Reader::trackEffect },
        { "<DX", &Reader::trackEffect },
        { "<JS", &Reader::trackEffect },
        { "<AU", &Reader::trackEffect },
        { "<CLAP", &Reader::trackEffect },
        { "<LV2", &Reader::trackEffect },
    };
    return rows;
}

bool Reader::newTrack()
{
    m_inHeader = false;
    m_inTrack = true;
    m_inNotes = false;
    m_masterFxDepth = 0;
    if (m_model.TrackCount >= ProjectModel::MaxTracks)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("the project has more than %1 tracks").arg(ProjectModel::MaxTracks));
    ++m_model.TrackCount;
    m_track = &m_model.Tracks(m_model.TrackCount);
    TrackRec &track = *m_track;
    const qint16 fx = track.FxCount, items = track.ItemCount, routes = track.RouteCount;
    track = TrackRec();
    track.FxCount = fx;
    track.ItemCount = items;
    track.RouteCount = routes;
    track.Depth = int(m_openFolders.size());
    track.Parent = m_openFolders.empty() ? 0 : m_openFolders.back();
    track.InGroup = track.Depth > 0 ? FlagTrue : FlagFalse;
    return true;
}

// `ISBUS 1 1` opens a folder with the current track; `ISBUS 2 -n` closes n folders (one for any
// other third value). A track's own depth and parent were settled at its first line.
bool Reader::folderLine(Bytes line)
{
    qint16 v = 0;
    if (!integer(line, 2, false, &v))
        return false;
    currentTrack().IsGroup = v == 1 ? FlagTrue : FlagFalse;
    if (v == 1) {
        m_openFolders.push_back(m_model.TrackCount);
    } else if (v == 2) {
        const qint64 n = LenientInteger(Token(line, 3));
        const size_t closes = std::min(size_t(n < 0 ? -n : 1), m_openFolders.size());
        m_openFolders.resize(m_openFolders.size() - closes);
    }
    return true;
}

void Reader::effect(FxRec &fx, Bytes line)
{
    const Bytes kind = Token(line, 1);
    fx.Kind = decode({ kind.b + 1, kind.e });
    values(line, &fx.Name, &fx.File);
    fx.Bypass = m_pendingBypass;
}

bool Reader::trackName(Bytes line)
{
    values(line, &currentTrack().Name, nullptr);
    return true;
}

bool Reader::trackVolPan(Bytes line)
{
    TrackRec &track = currentTrack();
    return single(line, 2, true, &track.Volume) && single(line, 3, true, &track.Pan);
}

bool Reader::muteSolo(Bytes line)
{
    TrackRec &track = currentTrack();
    return flagFromOne(line, 2, &track.Mute) && flagFromOne(line, 3, &track.Solo);
}

bool Reader::peakColor(Bytes line)
{
    currentTrack().Color = ColorText(LenientInteger(Token(line, 2)), m_rgbColors);
    return true;
}

bool Reader::trackEffect(Bytes line)
{
    TrackRec &track = currentTrack();
    const int t = m_model.TrackCount;
    if (track.FxCount >= ProjectModel::MaxFx)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("track %1 has more than %2 effects").arg(t).arg(ProjectModel::MaxFx));
    ++track.FxCount;
    effect(m_model.Fx(t, track.FxCount), line);
    return true;
}

bool Reader::receive(Bytes line)
{
    const int t = m_model.TrackCount;
    TrackRec &track = currentTrack();
    if (track.RouteCount >= ProjectModel::MaxRoutes)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("track %1 has more than %2 sends and receives")
                .arg(t)
                .arg(ProjectModel::MaxRoutes));
    ++track.RouteCount;
    const int r = track.RouteCount;
    RouteRec &route = m_model.Routes(t, r);
    qint16 source = 0;
    if (!integer(line, 2, false, &source))
        return false;
    const int p = int(source) + 1;
    route.Direction = QStringLiteral("R");
    route.PeerTrack = QString::number(p);
    if (!single(line, 4, true, &route.Volume) || !single(line, 5, true, &route.Pan)
        || !flagFromOne(line, 6, &route.Mute))
        return false;

    // The matching send goes onto the source track's row, which may not have been read yet:
    // counts survive the start of a track, so it stays at the head of that track's list.
    if (p < 0 || p > ProjectModel::TrackRows)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("a receive from track %1 lies outside the track table").arg(p));
    TrackRec &peer = m_model.Tracks(p);
    if (peer.RouteCount >= ProjectModel::MaxRoutes)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("track %1 has more than %2 sends and receives")
                .arg(p)
                .arg(ProjectModel::MaxRoutes));
    ++peer.RouteCount;
    // Copy first: for a receive from its own track, both entries live in one growing list.
    RouteRec send = m_model.Routes(t, r);
    send.Direction = QStringLiteral("S");
    send.PeerTrack = QString::number(t);
    m_model.Routes(p, peer.RouteCount) = std::move(send);
    return true;
}

} // namespace mixscribe::rpp
