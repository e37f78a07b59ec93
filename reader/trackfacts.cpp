// The facts of a track: its <TRACK block's lines, its effects, folders and receives.

#include "projectreading.h"

#include <cstdlib>
#include <limits>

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
        // The mix state, read from the lines directly in the track.
        { "TRACKID", &Reader::trackId },
        { "REC", &Reader::recording },
        { "MAINSEND", &Reader::masterSend },
        { "NCHAN", &Reader::channels },
        { "IPHASE", &Reader::phase },
        { "HWOUT", &Reader::hardwareOutput },
        { "AUTOMODE", &Reader::automationMode },
        { "FX", &Reader::fxEnabled },
        { "<FXCHAIN", &Reader::fxChain },
        { "PRESETNAME", &Reader::fxPreset },
        { "FXID", &Reader::fxId },
        { "<VOLENV2", &Reader::trackEnvelope, "Volume" },
        { "<VOLENV", &Reader::trackEnvelope, "Volume (Pre-FX)" },
        { "<VOLENV3", &Reader::trackEnvelope, "Trim Volume" },
        { "<PANENV2", &Reader::trackEnvelope, "Pan" },
        { "<PANENV", &Reader::trackEnvelope, "Pan (Pre-FX)" },
        { "<WIDTHENV2", &Reader::trackEnvelope, "Width" },
        { "<WIDTHENV", &Reader::trackEnvelope, "Width (Pre-FX)" },
        { "<MUTEENV", &Reader::trackEnvelope, "Mute" },
        { "<AUXVOLENV", &Reader::receiveEnvelope, "Receive Volume" },
        { "<AUXPANENV", &Reader::receiveEnvelope, "Receive Pan" },
        { "<AUXMUTEENV", &Reader::receiveEnvelope, "Receive Mute" },
        { "<PARMENV", &Reader::parameterEnvelope },
        { "ACT", &Reader::envelopeActive },
        { "ARM", &Reader::envelopeArmed },
        { "VIS", &Reader::envelopeVisible },
        { "PT", &Reader::envelopePoint },
    };
    return rows;
}

// Starts the next row of the track table. Rows count from 1, so TrackCount is both the number of
// tracks so far and the index of the current one.
bool Reader::newTrack(Bytes line)
{
    m_inHeader = false;
    m_inTrack = true;
    m_inNotes = false;
    m_masterFxDepth = 0;
    // Tested before the count rises, so a refused track leaves TrackCount and m_track as they
    // were.
    if (m_model.TrackCount >= ProjectModel::MaxTracks)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("the project has more than %1 tracks").arg(ProjectModel::MaxTracks));
    ++m_model.TrackCount;
    m_track = &m_model.Tracks(m_model.TrackCount);
    TrackRec &track = *m_track;
    // These counts must outlive the reset below, because receive() may already have put sends on
    // this row. If track 1 receives from track 3, row 3 has RouteCount 1 before its own block
    // starts, and its first receive must take entry 2.
    const qint16 fx = track.FxCount, items = track.ItemCount, routes = track.RouteCount;
    track = TrackRec();
    track.FxCount = fx;
    track.ItemCount = items;
    track.RouteCount = routes;
    // m_openFolders holds the numbers of the tracks whose folders are still open, innermost last.
    // If track 1 opened the only folder, track 2 gets Depth 1 and Parent 1; Parent 0 means no
    // folder.
    track.Depth = int(m_openFolders.size());
    track.Parent = m_openFolders.empty() ? 0 : m_openFolders.back();
    track.InGroup = track.Depth > 0 ? FlagTrue : FlagFalse;
    const Bytes guid = Token(line, 2);
    // Remembered so that trackId() fills in the GUID only when this line had none.
    m_trackLineGuid = IsGuid(guid);
    if (m_trackLineGuid)
        track.Guid = decode(guid);
    // Depth 1 means directly inside the track's block.
    m_trackDepth = 1;
    m_receives = 0;
    m_chainDepth = m_chainFx = m_chainFxDepth = 0;
    // Envelope indices start at 0, so -1 stands for none; effect numbers start at 1, so 0 does for
    // m_chainFx.
    m_envelope = -1;
    m_envelopeDepth = 0;
    return true;
}

void Reader::trackBlockCloses()
{
    if (m_trackDepth > 0)
        --m_trackDepth;
    else if (m_trackDepth < 0)
        ++m_trackDepth;
    // Past the track's end (a damaged file's early ">") depths are negative and grow in size as
    // blocks open, so a block is left when the depth comes nearer to 0 than the block's own.
    const int depth = std::abs(m_trackDepth);
    if (depth < m_envelopeDepth) {
        m_envelope = -1;
        m_envelopeDepth = 0;
    }
    if (depth < m_chainDepth)
        m_chainDepth = 0;
    if (depth < std::abs(m_chainFxDepth))
        m_chainFx = m_chainFxDepth = 0;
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
        // A negative third value gives the number of folders: -2 closes two, while 0 or 1 closes
        // one. The minimum keeps the unsigned subtraction below from wrapping when fewer folders
        // are open.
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
    // The name the user gave the effect, by kind: `<VST name file 0 custom id ...`,
    // `<JS path custom`, and after the plug-in's id or key `<AU|CLAP|LV2|DX name id custom ...`.
    // A JS line names no file: its second value, the custom name, stays its File too, as it
    // always has been, for the pages and scripts that read it there.
    const bool js = Is(line, "<JS");
    const bool vst = Is(line, "<VST");
    Bytes v[8];
    SplitValues(line, v, vst ? 8 : 4);
    fx.Name = decode(v[0]);
    fx.File = decode(v[1]);
    fx.CustomName = decode(v[js ? 1 : vst ? 3 : 2]);
    fx.Bypass = m_pendingBypass;
    fx.Offline = m_pendingOffline;
    // The entry may hold an earlier reading's effect.
    fx.Preset.clear();
    fx.Guid.clear();
    fx.Id.clear();
    if (vst) {
        // `<VST "VST: ReaEQ (Cockos)" reaeq.dll 0 "" 1919247729<5653...> ""`: the ID is the last
        // value that starts with a digit, up to its state; 0 names none.
        for (int n = 7; n >= 2; --n) {
            if (v[n].empty() || v[n].b[0] < '0' || v[n].b[0] > '9')
                continue;
            const char *e = v[n].b;
            while (e < v[n].e && *e != '<' && *e != '{')
                ++e;
            const Bytes id { v[n].b, e };
            if (!(id.size() == 1 && *id.b == '0'))
                fx.Id = decode(id);
            break;
        }
    }
}

bool Reader::trackName(Bytes line)
{
    values(line, &currentTrack().Name, nullptr);
    return true;
}

// Stops at the first value that cannot be read, so a bad volume leaves the pan untouched.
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

// Adds the effect to the current track and makes it the one that later preset and GUID lines
// belong to.
bool Reader::trackEffect(Bytes line)
{
    TrackRec &track = currentTrack();
    const int t = m_model.TrackCount;
    if (track.FxCount >= ProjectModel::MaxFx)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("track %1 has more than %2 effects").arg(t).arg(ProjectModel::MaxFx));
    ++track.FxCount;
    effect(m_model.Fx(t, track.FxCount), line);
    m_chainFx = track.FxCount;
    // The depth of the line itself, not of the block it opens: the lines that follow the block
    // stand at this same level.
    m_chainFxDepth = m_trackDepth;
    return true;
}

// Only a fallback: a GUID on the track's first line takes precedence.
bool Reader::trackId(Bytes line)
{
    if (m_trackDepth == 1 && !m_trackLineGuid)
        currentTrack().Guid = tokenText(line, 2);
    return true;
}

// `REC armed input monitor ...`
bool Reader::recording(Bytes line)
{
    // With the keyword as token 1, `REC 1 5 2` gives RecArm true, RecInput 5 and RecMonitor 2.
    if (m_trackDepth == 1) {
        TrackRec &track = currentTrack();
        track.RecArm = LenientOne(line, 2) ? FlagTrue : FlagFalse;
        track.RecInput = LenientInteger(Token(line, 3));
        track.RecMonitor = LenientInteger(Token(line, 4));
    }
    return true;
}

bool Reader::masterSend(Bytes line)
{
    if (m_trackDepth == 1)
        currentTrack().MasterSend = LenientOne(line, 2) ? FlagTrue : FlagFalse;
    return true;
}

bool Reader::channels(Bytes line)
{
    if (m_trackDepth == 1)
        currentTrack().Channels = LenientInteger(Token(line, 2));
    return true;
}

bool Reader::phase(Bytes line)
{
    // Any non-zero integer counts as inverted, not just 1.
    if (m_trackDepth == 1)
        currentTrack().PhaseInverted = LenientInteger(Token(line, 2)) != 0 ? FlagTrue : FlagFalse;
    return true;
}

// `HWOUT output mode volume pan mute ...`
bool Reader::hardwareOutput(Bytes line)
{
    if (m_trackDepth == 1) {
        // Each line appends an entry, so a track may have several hardware outputs.
        HwOutRec &out = currentTrack().HardwareOutputs.emplace_back();
        out.Output = LenientInteger(Token(line, 2));
        out.Mode = LenientInteger(Token(line, 3));
        out.Volume = LenientSingle(Token(line, 4));
        out.Pan = LenientSingle(Token(line, 5));
        out.Mute = LenientOne(line, 6) ? FlagTrue : FlagFalse;
    }
    return true;
}

bool Reader::automationMode(Bytes line)
{
    if (m_trackDepth == 1)
        currentTrack().AutomationMode = LenientInteger(Token(line, 2));
    return true;
}

bool Reader::fxEnabled(Bytes line)
{
    if (m_trackDepth == 1)
        currentTrack().FxEnabled = LenientInteger(Token(line, 2)) != 0;
    return true;
}

bool Reader::fxChain(Bytes)
{
    // The chain's line stands at depth 1, so its contents are at depth 2. parameterEnvelope()
    // relies on this value to recognise lines directly in the chain.
    if (m_trackDepth == 1)
        m_chainDepth = 2;
    return true;
}

// An effect's preset and GUID follow its block in the chain, before the next effect.
bool Reader::fxPreset(Bytes line)
{
    // Ignored without a current effect, and inside the effect's own block, which lies one level
    // deeper than m_chainFxDepth.
    if (m_chainFx > 0 && m_trackDepth == m_chainFxDepth)
        m_model.Fx(m_model.TrackCount, m_chainFx).Preset = decode(Value(line, 1));
    return true;
}

bool Reader::fxId(Bytes line)
{
    if (m_chainFx > 0 && m_trackDepth == m_chainFxDepth)
        m_model.Fx(m_model.TrackCount, m_chainFx).Guid = tokenText(line, 2);
    return true;
}

// Appends an envelope to the current track and makes it current. The returned pointer is good only
// until another envelope is added, since the vector may then move its elements; that is why
// m_envelope keeps an index.
EnvelopeRec *Reader::openEnvelope(const char *name)
{
    std::vector<EnvelopeRec> &envelopes = currentTrack().Envelopes;
    m_envelope = int(envelopes.size());
    // The opening line is handled before the depth rises, and the envelope's own lines stand one
    // level deeper.
    m_envelopeDepth = m_trackDepth + 1;
    EnvelopeRec &envelope = envelopes.emplace_back();
    envelope.Name = QString::fromLatin1(name);
    return &envelope;
}

bool Reader::trackEnvelope(Bytes, const char *name)
{
    if (m_trackDepth == 1)
        openEnvelope(name);
    return true;
}

// A receive's envelope follows its AUXRECV line.
bool Reader::receiveEnvelope(Bytes, const char *name)
{
    // The number of receives read so far in this track: after two AUXRECV lines the envelope
    // belongs to receive 2.
    if (m_trackDepth == 1)
        openEnvelope(name)->Receive = m_receives;
    return true;
}

// `<PARMENV 12:wet ...`: the parameter of the track's last effect.
bool Reader::parameterEnvelope(Bytes line)
{
    // Only directly in the track's chain; at other depths the block is passed over and no envelope
    // becomes current.
    if (m_chainDepth > 0 && m_trackDepth == m_chainDepth) {
        const int fx = currentTrack().FxCount;
        EnvelopeRec *envelope = openEnvelope("Parameter");
        envelope->Fx = fx;
        envelope->Parameter = LeadingDigits(Token(line, 2));
    }
    return true;
}

bool Reader::envelopeActive(Bytes line)
{
    if (EnvelopeRec *envelope = currentEnvelope())
        envelope->Active = LenientOne(line, 2) ? FlagTrue : FlagFalse;
    return true;
}

bool Reader::envelopeArmed(Bytes line)
{
    if (EnvelopeRec *envelope = currentEnvelope())
        envelope->Armed = LenientOne(line, 2) ? FlagTrue : FlagFalse;
    return true;
}

bool Reader::envelopeVisible(Bytes line)
{
    if (EnvelopeRec *envelope = currentEnvelope())
        envelope->Visible = LenientOne(line, 2) ? FlagTrue : FlagFalse;
    return true;
}

// Counts the points without keeping their values. The count stops at the largest int, since going
// past it would be undefined.
bool Reader::envelopePoint(Bytes)
{
    if (EnvelopeRec *envelope = currentEnvelope()) {
        if (envelope->Points < std::numeric_limits<int>::max())
            ++envelope->Points;
    }
    return true;
}

// Records a receive on the current track and the matching send on its source. `AUXRECV 2 ...` in
// track 5 means source track 3, as the file counts from 0: track 5 gets an R entry with peer 3,
// track 3 an S entry with peer 5.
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
    // Widened before adding, so the largest qint16, 32767, becomes 32768 instead of overflowing.
    const int p = int(source) + 1;
    route.Direction = QStringLiteral("R");
    route.PeerTrack = QString::number(p);
    route.Mode = LenientInteger(Token(line, 3));
    // Counted apart from RouteCount, which also includes sends placed here by other tracks. With
    // one such send present, the first receive is route 2 but receive 1.
    ++m_receives;
    if (!single(line, 4, true, &route.Volume) || !single(line, 5, true, &route.Pan)
        || !flagFromOne(line, 6, &route.Mute))
        return false;

    // The matching send goes onto the source track's row, which may not have been read yet:
    // counts survive the start of a track, so it stays at the head of that track's list.
    if (p < 0 || p > ProjectModel::TrackRows)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("a receive from track %1 lies outside the track table").arg(p));
    TrackRec &peer = m_model.Tracks(p);
    // The source track has its own limit. For a receive from the same track, the entry added above
    // already counts here.
    if (peer.RouteCount >= ProjectModel::MaxRoutes)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("track %1 has more than %2 sends and receives")
                .arg(p)
                .arg(ProjectModel::MaxRoutes));
    ++peer.RouteCount;
    // Copy first: for a receive from its own track, both entries live in one growing list.
    RouteRec send = m_model.Routes(t, r);
    // Mode, volume, pan and mute stay as copied; only the direction and the peer differ between
    // the two ends.
    send.Direction = QStringLiteral("S");
    send.PeerTrack = QString::number(t);
    m_model.Routes(p, peer.RouteCount) = std::move(send);
    return true;
}

// The project's <EXTENSIONS block holds what extensions keep in the project: among it, SWS's
// notes of each track, `<S&M_TRACKNOTES {GUID}` with a `|` line for each line of the text. The
// block may come before the tracks it speaks of, so the notes wait for the end of the reading.
bool Reader::extensionLine(Bytes line)
{
    const char c = *line.b;
    if (c == '<') {
        if (m_extensionDepth == 1 && m_projectExtensions && Is(line, "<S&M_TRACKNOTES")) {
            m_trackNotesGuid = tokenText(line, 2);
            QString &notes = m_trackNotesByGuid[m_trackNotesGuid.toLower()];
            notes.clear();
            m_trackNotes = &notes;
            textBlockChanged();
        }
        ++m_extensionDepth;
    } else if (Is(line, ">")) {
        if (--m_extensionDepth < 2 && m_trackNotes) {
            notesEnd(*m_trackNotes);
            m_trackNotes = nullptr;
            textBlockChanged();
        }
    } else if (m_trackNotes && m_extensionDepth == 2 && !noteLine(*m_trackNotes, line)) {
        return notesTooLong(QStringLiteral("track ") + m_trackNotesGuid);
    }
    return true;
}

// GUIDs are written in either letter case; notes for no track's GUID are dropped.
void Reader::settleTrackNotes()
{
    if (m_trackNotesByGuid.isEmpty())
        return;
    for (int t = 1; t <= m_model.TrackCount; ++t) {
        TrackRec &track = m_model.Tracks(t);
        if (track.Guid.isEmpty())
            continue;
        const auto found = m_trackNotesByGuid.constFind(track.Guid.toLower());
        if (found != m_trackNotesByGuid.constEnd())
            track.Notes = *found;
    }
}

} // namespace mixscribe::rpp
