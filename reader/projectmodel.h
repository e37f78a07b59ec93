#pragma once

#include <QString>
#include <QtGlobal>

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
};

struct RouteRec
{
    QString Direction; // "R" receive, "S" send
    QString PeerTrack; // decimal text of the other track's 1-based number
    float Volume = 0;
    float Pan = 0;
    Flag Mute = FlagFalse;
};

/// The project model: header values, tracks in file order and per track its effects, items and
/// routes. Rows are indexed by 1-based track number (0 .. TrackRows); entries within a row by
/// 1-based number (0 .. the list's capacity). Entry 0 of everything belongs to no track.
///
/// Storage grows on demand up to the capacities and is never shrunk, so entries beyond a count
/// keep what an earlier reading left in them, exactly as fixed tables would; a small project
/// costs only what it uses.
class ProjectModel
{
public:
    static constexpr int MaxTracks = 500;
    static constexpr int TrackRows = 1000;
    static constexpr int MaxFx = 100;
    static constexpr int MaxItems = 500;
    static constexpr int MaxRoutes = 500;

    ProjectModel();

    ProjectInfoRec ProjectInfo;
    qint16 TrackCount = 0;

    /// Row t (0 .. TrackRows).
    TrackRec &Tracks(int t) { return m_rows[size_t(t)].track; }
    const TrackRec &Tracks(int t) const { return m_rows[size_t(t)].track; }

    /// Entry n (0 .. MaxFx) of row t; created empty when first reached.
    FxRec &Fx(int t, int n) { return At(m_rows[size_t(t)].fx, n); }
    const FxRec &Fx(int t, int n) const { return AtConst(m_rows[size_t(t)].fx, n); }
    ItemRec &Items(int t, int n) { return At(m_rows[size_t(t)].items, n); }
    const ItemRec &Items(int t, int n) const { return AtConst(m_rows[size_t(t)].items, n); }
    RouteRec &Routes(int t, int n) { return At(m_rows[size_t(t)].routes, n); }
    const RouteRec &Routes(int t, int n) const { return AtConst(m_rows[size_t(t)].routes, n); }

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

    std::vector<Row> m_rows;
};

/// The one process-wide model that the program's windows share. Worker functions take a model
/// explicitly so tests can use their own.
ProjectModel &Model();

} // namespace mixscribe
