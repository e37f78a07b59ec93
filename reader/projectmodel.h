#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <deque>
#include <memory>
#include <vector>

namespace mixscribe {

// Flags are 16-bit values: -1 is true, 0 is false. Only exactly -1 counts as true.
using Flag = qint16;
constexpr Flag FlagTrue = -1;
constexpr Flag FlagFalse = 0;

struct ProjectInfoRec
{
    QString ProjectFile;
    QString Notes;
    QString Version;
    QString SampleRate;
    float Tempo = 0;
    qint16 TimeSigNum = 0;
    qint16 TimeSigDenom = 0;
    /// The second value of the project line as written: "6.80/win64", "5.40/OSX64", "4.52".
    QString ReaperVersion;
    /// The save time in Unix seconds (the project line's third value); 0 when unknown.
    qint64 SavedAt = 0;
    float MasterVolume = 0;
    float MasterPan = 0;
    /// The musical and clock time of the header. The tempo map counts unless its envelope is
    /// bypassed (`ACT 0`). StartTime is the clock at position 0 (PROJOFFS), StartMeasure what
    /// is added to the bar number there; TimeMode is the ruler's mode (-1 without a TIMEMODE
    /// line), FrameBase the frames per second it counts in and FrameDrop 1 (drop-frame) or 2
    /// (non-drop) for the NTSC rates, else 0.
    bool TempoMapActive = true;
    double StartTime = 0;
    qint32 StartMeasure = 0;
    qint32 TimeMode = -1;
    qint32 FrameBase = 30;
    qint32 FrameDrop = 0;
    /// The project's TITLE and AUTHOR lines; empty without them.
    QString Title;
    QString Author;
    /// A MASTER_VOLUME line was read: without one the master plays at unity, whatever
    /// MasterVolume says.
    bool MasterVolumeRead = false;
    /// The master is muted: bit 0 of MASTERMUTESOLO.
    bool MasterMute = false;
};

/// A track's output straight to the audio device (HWOUT).
struct HwOutRec
{
    qint32 Output = 0; // as REAPER codes it: channel, mono and loopback bits
    qint32 Mode = 0; // 0 post-fader, 1 pre-FX, 2 and 3 post-FX
    float Volume = 0;
    float Pan = 0;
    Flag Mute = FlagFalse;
};

/// An automation envelope of a track, of its receives or of an effect parameter.
struct EnvelopeRec
{
    QString Name; // "Volume", "Pan (Pre-FX)", "Receive Volume", "Parameter", ...
    Flag Active = FlagTrue;
    Flag Armed = FlagFalse;
    Flag Visible = FlagFalse;
    int Points = 0;
    int Fx = 0; // the effect (1-based) of a parameter envelope, else 0
    int Parameter = -1; // the parameter's number of a parameter envelope, else -1
    int Receive = 0; // the AUXRECV line (1-based) a receive envelope belongs to, else 0
};

struct TrackRec
{
    QString Name;
    float Pan = 0;
    Flag Mute = FlagFalse;
    Flag Solo = FlagFalse;
    float Volume = 0;
    qint16 FxCount = 0;
    qint16 ItemCount = 0;
    qint16 RouteCount = 0;
    Flag IsGroup = FlagFalse;
    Flag InGroup = FlagFalse;
    /// How many folders the track lies in: 0 at the top level.
    int Depth = 0;
    /// The innermost folder track holding this one; 0 at the top level.
    int Parent = 0;
    /// "#rrggbb" in lower case, empty for none.
    QString Color;
    /// The track's GUID as written ("{...}"): the <TRACK line's own, else its TRACKID line's;
    /// empty for none. Versions of one session are matched by it.
    QString Guid;
    /// Recording: REC token 2 is 1; the input as REAPER codes it (-1 for none); monitoring
    /// (0 off, 1 on, 2 auto).
    Flag RecArm = FlagFalse;
    qint32 RecInput = -1;
    qint32 RecMonitor = 0;
    /// MAINSEND token 2 is 1; a track without the line sends to the master.
    Flag MasterSend = FlagTrue;
    qint32 Channels = 2;
    Flag PhaseInverted = FlagFalse;
    std::vector<HwOutRec> HardwareOutputs;
    std::vector<EnvelopeRec> Envelopes;
    /// The track's SWS notes, lines joined by "\n"; empty for none.
    QString Notes;
    /// AUTOMODE directly in the track: 0 trim/read, 1 read, 2 touch, 3 write, 4 latch, 5 latch
    /// preview; 0 without the line.
    qint32 AutomationMode = 0;
    /// False when the track's whole effect chain is bypassed (`FX 0`).
    bool FxEnabled = true;
};

struct FxRec
{
    QString Kind;
    QString Name;
    QString File;
    Flag Bypass = FlagFalse;
    Flag Offline = FlagFalse;
    QString Preset; // the chain's PRESETNAME for this effect, empty for none
    QString Guid; // the chain's FXID line after the effect, empty for none
    /// The name its user gave the effect in the chain ("monoizer & house eq"); empty for none.
    QString CustomName;
    /// A VST's unique ID as the project names it (the number before its state, "1919247729"),
    /// which stays the same on every system; empty for other kinds and for none.
    QString Id;
};

/// A value held apart from its record, for facts that most records lack: a record without one
/// carries only a pointer. Copies copy the value.
template<typename T> class HeldApart
{
public:
    HeldApart() = default;
    HeldApart(const HeldApart &other)
        : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr)
    { }
    HeldApart(HeldApart &&) noexcept = default;
    HeldApart &operator=(const HeldApart &other)
    {
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    HeldApart &operator=(HeldApart &&) noexcept = default;

    bool has() const { return m_value != nullptr; }
    const T &get() const
    {
        static const T none;
        return m_value ? *m_value : none;
    }
    T &edit()
    {
        if (!m_value)
            m_value = std::make_unique<T>();
        return *m_value;
    }

private:
    std::unique_ptr<T> m_value;
};

// The small fields side by side: a session has a hundred thousand items, and the padding
// between them would cost as much as the notes' pointer.
struct ItemRec
{
    float Position = 0;
    float Length = 0;
    QString Name;
    float Pan = 0;
    float Volume = 0;
    Flag Mute = FlagFalse;
    qint16 Group = 0;
    /// Number of takes (an item without TAKE lines has one).
    int Takes = 0;
    /// The active take's source file as written in the project, and its kind ("WAVE", "MP3",
    /// "MIDI", ...); both empty when the take has no file.
    QString Source;
    QString SourceKind;
    /// The item's IGUID; null for none, and for a value that is no GUID. A value of 16 bytes,
    /// not a text: a session has tens of thousands of items, and a text each cost a tenth of
    /// the reading.
    QUuid Guid;
    /// Position and Length as the file writes them, for the time formats (the singles above
    /// stay what the older tokens show).
    double ExactPosition = 0;
    double ExactLength = 0;
    /// The item's notes, lines joined by "\n": read through Notes(), set through EditNotes().
    /// Held apart, since few of a session's items have any.
    HeldApart<QString> NotesText;

    const QString &Notes() const { return NotesText.get(); }
    QString &EditNotes() { return NotesText.edit(); }
};

struct RouteRec
{
    QString Direction; // "R" receive, "S" send
    QString PeerTrack; // decimal text of the other track's 1-based number
    float Volume = 0;
    float Pan = 0;
    Flag Mute = FlagFalse;
    qint32 Mode = 0; // token 3 of the AUXRECV line: 0 post-fader, 1 pre-FX, 2 and 3 post-FX
};

struct MarkerRec
{
    qint32 Number = 0;
    float Position = 0;
    QString Name;
    QString Color; // "#rrggbb" or empty
    double ExactPosition = 0; // Position as the file writes it
};

struct RegionRec
{
    qint32 Number = 0;
    float Start = 0;
    float End = 0;
    QString Name;
    QString Color; // "#rrggbb" or empty
    double ExactStart = 0; // Start and End as the file writes them
    double ExactEnd = 0;
};

/// What a media file's audio header tells; texts empty and numbers 0 where it tells nothing.
struct MediaHeaderRec
{
    QString Format; // "WAV", "AIFF", "FLAC", ...
    QString Encoding; // "24-bit", "32-bit float", "Vorbis", ...
    int SampleRate = 0;
    int Channels = 0;
    double Duration = 0; // seconds
    QString Problem; // "" when there is none: "empty file", "44100 Hz in a 48000 Hz project", ...
};

/// A MediaRec's header facts, held apart: most files of a large session are not there, and a
/// project that gives every take a file of its own has hundreds of thousands of records.
using MediaHeaderBox = HeldApart<MediaHeaderRec>;

/// How the project was last set to be rendered (the render dialog's settings).
struct RenderRec
{
    QString File; // RENDER_FILE: the output folder or file
    QString Pattern; // RENDER_PATTERN: the wildcard pattern of the file names
    QString Format; // "WAV", "FLAC", "MP3", ...; empty without a render configuration
    int BitDepth = 0; // WAV and FLAC: 8, 16, 24, 32 or 64; else 0
    int SampleRate = 0; // 0: the project's rate
    int Channels = 0;
    QString Bounds; // "Entire project", "Project regions", ...; empty without the line
    struct Tag
    {
        QString Key;
        QString Value;
    };
    std::vector<Tag> Metadata; // the render metadata, in file order
};

/// One distinct source file of the items' takes.
struct MediaRec
{
    QString File; // as written in the project
    QString Kind; // of its first use
    int Uses = 0; // takes that use it
    bool Found = false; // a file by that name existed when it was checked
    /// From the file's audio header, when it could be read: read through Header(), set through
    /// EditHeader().
    MediaHeaderBox HeaderFacts;

    /// Empty texts and 0 when the header was not read.
    const MediaHeaderRec &Header() const { return HeaderFacts.get(); }
    MediaHeaderRec &EditHeader() { return HeaderFacts.edit(); }
};

/// A position or length for the time formats: the double read beside a single (ExactPosition
/// beside Position, ...) where the single is that double rounded, else the single itself, so a
/// model whose singles were set without their doubles still shows its own positions.
inline double PreciseSeconds(double exact, float single)
{
    return float(exact) == single ? exact : double(single);
}

/// A point of the project's tempo map.
struct TempoChangeRec
{
    double Position = 0; // seconds
    double Tempo = 0; // beats per minute
    QString Shape; // "Jump" or "Ramp" (a ramp runs to the next change)
    qint32 TimeSigNum = 0; // the metre from here on, 0 when the point sets none
    qint32 TimeSigDenom = 0;
};

/// The project model: header values, tracks in file order and per track its effects, items and
/// routes. Rows are indexed by 1-based track number (0 .. TrackRows); entries within a row by
/// 1-based number (0 .. the list's capacity). Entry 0 of everything belongs to no track.
///
/// Storage grows on demand up to the capacities and is never shrunk, so entries beyond a count
/// keep what an earlier reading left in them, exactly as fixed tables would; a project costs
/// only what it uses.
class ProjectModel
{
public:
    // What the 16-bit counts can number.
    static constexpr int MaxTracks = 32767;
    static constexpr int TrackRows = 32767;
    static constexpr int MaxFx = 32767;
    static constexpr int MaxItems = 32767;
    static constexpr int MaxRoutes = 32767;

    ProjectModel();

    ProjectInfoRec ProjectInfo;
    qint16 TrackCount = 0;

    /// The master bus's effects, in chain order (index 0 is the first effect).
    std::vector<FxRec> MasterFx;
    /// In file order, each with its own number from the file.
    std::vector<MarkerRec> Markers;
    std::vector<RegionRec> Regions;
    /// The distinct source files of tracks 1 .. TrackCount, in order of first use.
    std::vector<MediaRec> Media;
    /// Media files that are there but whose header was still unread when the reading's
    /// bound ran out.
    int MediaUnchecked = 0;
    /// The header's tempo map, in file order.
    std::vector<TempoChangeRec> TempoChanges;
    RenderRec Render;

    /// Row t (0 .. TrackRows); created empty when first reached. References to rows stay
    /// valid while further rows are created.
    TrackRec &Tracks(int t) { return row(t).track; }
    const TrackRec &Tracks(int t) const { return rowConst(t).track; }

    /// Entry n (0 .. MaxFx) of row t; created empty when first reached.
    FxRec &Fx(int t, int n) { return At(row(t).fx, n); }
    const FxRec &Fx(int t, int n) const { return AtConst(rowConst(t).fx, n); }
    ItemRec &Items(int t, int n) { return At(row(t).items, n); }
    const ItemRec &Items(int t, int n) const { return AtConst(rowConst(t).items, n); }
    RouteRec &Routes(int t, int n) { return At(row(t).routes, n); }
    const RouteRec &Routes(int t, int n) const { return AtConst(rowConst(t).routes, n); }

    /// Start of a reading: header cleared, TrackCount 0, the counts of every row 0. The
    /// records themselves are kept; the counts hide them.
    void ClearForReading();

private:
    struct Row
    {
        TrackRec track;
        std::vector<FxRec> fx;
        std::vector<ItemRec> items;
        std::vector<RouteRec> routes;
    };

    template<typename T> static T &At(std::vector<T> &list, int n)
    {
        if (size_t(n) >= list.size())
            list.resize(size_t(n) + 1);
        return list[size_t(n)];
    }
    template<typename T> static const T &AtConst(const std::vector<T> &list, int n)
    {
        static const T empty;
        return size_t(n) < list.size() ? list[size_t(n)] : empty;
    }

    Row &row(int t)
    {
        if (size_t(t) >= m_rows.size())
            m_rows.resize(size_t(t) + 1);
        return m_rows[size_t(t)];
    }
    const Row &rowConst(int t) const
    {
        static const Row empty;
        return size_t(t) < m_rows.size() ? m_rows[size_t(t)] : empty;
    }

    // A deque, so that a row reached late (the send of a receive from a far track) does not
    // move the rows already handed out.
    std::deque<Row> m_rows;
};

/// The one process-wide model that the program's windows share, made on first use and left to
/// the system at exit. Worker functions take a model explicitly so tests can use their own.
ProjectModel &Model();

} // namespace mixscribe
