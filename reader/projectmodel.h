#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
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
};

struct FxRec
{
    QString Kind;
    QString Name;
    QString File;
    Flag Bypass = FlagFalse;
};

struct ItemRec
{
    float Position = 0;
    float Length = 0;
    QString Name;
    float Pan = 0;
    Flag Mute = FlagFalse;
    float Volume = 0;
    qint16 Group = 0;
    /// Number of takes (an item without TAKE lines has one).
    int Takes = 0;
    /// The active take's source file as written in the project, and its kind ("WAVE", "MP3",
    /// "MIDI", ...); both empty when the take has no file.
    QString Source;
    QString SourceKind;
};

struct RouteRec
{
    QString Direction; // "R" receive, "S" send
    QString PeerTrack; // decimal text of the other track's 1-based number
    float Volume = 0;
    float Pan = 0;
    Flag Mute = FlagFalse;
};

struct MarkerRec
{
    qint32 Number = 0;
    float Position = 0;
    QString Name;
    QString Color; // "#rrggbb" or empty
};

struct RegionRec
{
    qint32 Number = 0;
    float Start = 0;
    float End = 0;
    QString Name;
    QString Color; // "#rrggbb" or empty
};

/// One distinct source file of the items' takes.
struct MediaRec
{
    QString File; // as written in the project
    QString Kind; // of its first use
    int Uses = 0; // takes that use it
    bool Found = false; // a file by that name existed when it was checked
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

    template<typename T>
    static T &At(std::vector<T> &list, int n)
    {
        if (size_t(n) >= list.size())
            list.resize(size_t(n) + 1);
        return list[size_t(n)];
    }
    template<typename T>
    static const T &AtConst(const std::vector<T> &list, int n)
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
