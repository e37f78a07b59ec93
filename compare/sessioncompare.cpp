// Two versions of one session, matched entry by entry. Everything is matched through hash
// tables keyed by a GUID or a name, never entry against entry, so the cost grows linearly with
// the tracks, effects and items of the two models.

#include "sessioncompare.h"

#include "jsonwriter.h"
#include "sessionfacts.h"
#include "valueformats.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <type_traits>

namespace mixscribe {

namespace {

// A number compares as the model holds it: two readings of one text give the same bits, and
// bits that differ are written differently ("-0" and "0").
template<typename Number> bool SameBits(Number a, Number b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const QString &NoGuid(int)
{
    static const QString none;
    return none;
}

// Tracks and effects keep their GUIDs as written, items as values (none is the null one).
bool IsNoGuid(const QString &guid)
{
    return guid.isEmpty();
}
bool IsNoGuid(const QUuid &guid)
{
    return guid.isNull();
}

// Which entry of an old list goes with which of the new one (indices from 0).
struct Matching
{
    std::vector<int> newOf; // per old entry: its new entry, or -1
    std::vector<int> oldOf; // per new entry: its old entry, or -1
    std::vector<char> kept; // per new entry: matched and in the longest run kept in order

    int matchOfOld(int i) const
    {
        return i >= 0 && size_t(i) < newOf.size() ? newOf[size_t(i)] : -1;
    }
    bool moved(int j) const { return oldOf[size_t(j)] >= 0 && !kept[size_t(j)]; }
};

void MarkKeptRun(Matching &m);

// Entries that have a GUID on both sides match by it (only the first entry of a list with a
// given GUID counts as having it); the rest match by key, the k-th remaining entry of a key in
// the old list with the k-th remaining one of that key in the new list.
template<typename GuidOld, typename GuidNew, typename KeyOld, typename KeyNew>
Matching Match(int oldCount, int newCount, const GuidOld &guidOld, const GuidNew &guidNew,
    const KeyOld &keyOld, const KeyNew &keyNew)
{
    Matching m;
    // Most lists of a session come back as they were: entry for entry the same GUID and key.
    // The rules below match such lists entry k with entry k, which needs no table.
    if (oldCount == newCount) {
        int same = 0;
        while (same < oldCount && guidOld(same) == guidNew(same) && keyOld(same) == keyNew(same))
            ++same;
        if (same == oldCount) {
            m.newOf.resize(size_t(oldCount));
            for (int k = 0; k < oldCount; ++k)
                m.newOf[size_t(k)] = k;
            m.oldOf = m.newOf;
            m.kept.assign(size_t(newCount), 1);
            return m;
        }
    }
    m.newOf.assign(size_t(oldCount), -1);
    m.oldOf.assign(size_t(newCount), -1);
    m.kept.assign(size_t(newCount), 0);

    using Guid = std::decay_t<decltype(guidNew(0))>;
    QHash<Guid, int> newByGuid;
    for (int j = 0; j < newCount; ++j) {
        const Guid &guid = guidNew(j);
        if (!IsNoGuid(guid) && !newByGuid.contains(guid))
            newByGuid.insert(guid, j);
    }
    if (!newByGuid.isEmpty()) {
        QSet<Guid> oldSeen;
        for (int i = 0; i < oldCount; ++i) {
            const Guid &guid = guidOld(i);
            if (IsNoGuid(guid) || oldSeen.contains(guid))
                continue;
            oldSeen.insert(guid);
            const auto found = newByGuid.constFind(guid);
            if (found != newByGuid.constEnd()) {
                m.newOf[size_t(i)] = *found;
                m.oldOf[size_t(*found)] = i;
            }
        }
    }

    // The unmatched new entries of each key, chained in order: the table holds the first,
    // `next` the one after each.
    QHash<QString, int> first;
    std::vector<int> next(size_t(newCount), -1);
    for (int j = newCount - 1; j >= 0; --j) {
        if (m.oldOf[size_t(j)] >= 0)
            continue;
        // Held one up, so that the 0 a new key starts with is the empty chain.
        int &head = first[keyNew(j)];
        next[size_t(j)] = head - 1;
        head = j + 1;
    }
    for (int i = 0; i < oldCount && !first.isEmpty(); ++i) {
        if (m.newOf[size_t(i)] >= 0)
            continue;
        const auto found = first.find(keyOld(i));
        if (found == first.end() || *found == 0)
            continue;
        const int j = *found - 1;
        *found = next[size_t(j)] + 1;
        m.newOf[size_t(i)] = j;
        m.oldOf[size_t(j)] = i;
    }
    // Also where nothing is reported as moved: the run places removed entries where they stood.
    MarkKeptRun(m);
    return m;
}

// Marks in `m.kept` the matched entries that keep their relative order: the longest run of them
// whose old positions increase along the new list; among runs of that length, the one that keeps
// the old list's earlier entries (the smallest old positions, first to last). O(n log n).
void MarkKeptRun(Matching &m)
{
    std::vector<int> pos; // new positions of the matched entries, in order
    std::vector<int> val; // their old positions
    for (size_t j = 0; j < m.oldOf.size(); ++j) {
        if (m.oldOf[j] >= 0) {
            pos.push_back(int(j));
            val.push_back(m.oldOf[j]);
        }
    }
    const size_t n = val.size();
    if (n == 0)
        return;
    // from[p]: the length of the longest increasing run that starts at p.
    std::vector<int> from(n);
    std::vector<int> tails; // for each length, the largest first value of a run of that length
    for (size_t p = n; p-- > 0;) {
        // Runs starting at p need a larger value after it: search the negated values.
        const int key = -val[p];
        auto it = std::lower_bound(tails.begin(), tails.end(), key);
        from[p] = int(it - tails.begin()) + 1;
        if (it == tails.end())
            tails.push_back(key);
        else
            *it = key;
    }
    const int longest = int(tails.size());
    // Entries with the same `from` have values that fall as positions rise (were one larger
    // than a later one, it would start a longer run), so each level is sorted both ways.
    std::vector<std::vector<int>> levels(size_t(longest) + 1);
    for (size_t p = 0; p < n; ++p)
        levels[size_t(from[p])].push_back(int(p));
    int lastValue = -1;
    for (int level = longest; level >= 1; --level) {
        const std::vector<int> &list = levels[size_t(level)];
        // The candidates that can follow are those with a larger value: a leading part of the
        // list. The last of them has the smallest value and lies after the previous choice.
        const auto end = std::partition_point(
            list.begin(), list.end(), [&](int p) { return val[size_t(p)] > lastValue; });
        const int chosen = *(end - 1);
        lastValue = val[size_t(chosen)];
        m.kept[size_t(pos[size_t(chosen)])] = 1;
    }
}

// Calls, in the new list's order, matched(i, j) or added(j) for each new entry, and removed(i)
// for each old entry without a match, where it stood: after the new entry of the nearest kept
// entry before it in the old list.
template<typename Added, typename Removed, typename Matched>
void Walk(const Matching &m, const Added &added, const Removed &removed, const Matched &matched)
{
    const int oldCount = int(m.newOf.size());
    const int newCount = int(m.oldOf.size());
    // Kept entries rise in both lists, so the anchors of the removed ones rise too.
    std::vector<std::pair<int, int>> gone; // (anchor new position, old position)
    int anchor = -1;
    for (int i = 0; i < oldCount; ++i) {
        const int j = m.newOf[size_t(i)];
        if (j < 0)
            gone.emplace_back(anchor, i);
        else if (m.kept[size_t(j)])
            anchor = j;
    }
    size_t g = 0;
    for (; g < gone.size() && gone[g].first < 0; ++g)
        removed(gone[g].second);
    for (int j = 0; j < newCount; ++j) {
        const int i = m.oldOf[size_t(j)];
        if (i >= 0)
            matched(i, j);
        else
            added(j);
        for (; g < gone.size() && gone[g].first == j; ++g)
            removed(gone[g].second);
    }
}

QLatin1StringView L1(const char *text)
{
    return QLatin1StringView(text);
}

// How the page shows a field's values.
enum class ValueFormat {
    Number, // as the number stands, in the locale
    Volume, // as ##VOLUME##
    Pan, // as ##PAN##
    Input,
    Monitor,
    Mode,
    Output,
};

QString NumberText(double value)
{
    return QLocale().toString(value, 'g', 7);
}

// The words for the two states of a flag: the page's word for "on" where it has one.
QString FlagWord(QLatin1StringView field, ChangeScope scope, bool on)
{
    struct Words
    {
        const char *field;
        const char *on;
        const char *off;
    };
    static const Words words[] = {
        { "Mute", "Mute", "Off" },
        { "Solo", "Solo", "Off" },
        { "IsGroup", "Is Group", "Off" },
        { "RecArm", "Armed", "Off" },
        { "MasterSend", "On", "Off" },
        { "PhaseInverted", "Inverted", "Off" },
        { "Bypass", "Bypassed", "Active" },
        { "Offline", "Offline", "Online" },
        { "Armed", "Armed", "Off" },
        { "Found", "Found", "Missing" },
        { "TempoMapActive", "Active", "Bypassed" },
    };
    if (field == QLatin1StringView("Active") && scope == ChangeScope::Envelope)
        return on ? QStringLiteral("Active") : QStringLiteral("Bypassed");
    for (const Words &w : words) {
        if (field == QLatin1StringView(w.field))
            return QLatin1StringView(on ? w.on : w.off);
    }
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

// The text of a route's PeerTrack as a track number, 0 when it is none.
int PeerNumber(const QString &peer)
{
    bool ok = false;
    const int n = peer.toInt(&ok);
    return ok && n > 0 ? n : 0;
}

class Comparer
{
public:
    Comparer(const ProjectModel &oldModel, const ProjectModel &newModel)
        : o(oldModel), n(newModel), m_oldTime(oldModel), m_newTime(newModel)
    { }

    ChangeList run()
    {
        const int oldCount = TrackCountOf(o);
        const int newCount = TrackCountOf(n);
        tracks = Match(
            oldCount, newCount, [&](int i) -> const QString & { return o.Tracks(i + 1).Guid; },
            [&](int j) -> const QString & { return n.Tracks(j + 1).Guid; },
            [&](int i) { return o.Tracks(i + 1).Name; },
            [&](int j) { return n.Tracks(j + 1).Name; });

        project();
        render();
        effects(o.MasterFx, n.MasterFx, 0, QString());
        Walk(
            tracks,
            [&](int j) {
                const QString &name = n.Tracks(j + 1).Name;
                add(ChangeScope::Track, ChangeKind::Added, j + 1, name, name);
            },
            [&](int i) {
                const QString &name = o.Tracks(i + 1).Name;
                add(ChangeScope::Track, ChangeKind::Removed, i + 1, name, name);
            },
            [&](int i, int j) { track(i + 1, j + 1, tracks.moved(j)); });
        markers();
        regions();
        tempo();
        media();
        return std::move(out);
    }

private:
    // Where the changes being made belong.
    struct Place
    {
        ChangeScope scope;
        int track;
        const QString &trackName;
        const QString &name;
    };

    void add(ChangeScope scope, ChangeKind kind, int track, const QString &trackName,
        const QString &name)
    {
        Change change;
        change.Scope = scope;
        change.Kind = kind;
        change.Track = track;
        change.TrackName = trackName;
        change.Name = name;
        out.push_back(std::move(change));
    }
    void changed(const Place &at, const char *field, const QString &oldValue,
        const QString &newValue, const QString &oldText, const QString &newText)
    {
        add(at.scope, ChangeKind::Changed, at.track, at.trackName, at.name);
        Change &change = out.back();
        change.Field = L1(field);
        change.Old = oldValue;
        change.New = newValue;
        change.OldText = oldText;
        change.NewText = newText;
    }
    void text(const Place &at, const char *field, const QString &a, const QString &b)
    {
        if (a != b)
            changed(at, field, a, b, a, b);
    }
    static QString Shown(double value, ValueFormat format)
    {
        switch (format) {
        case ValueFormat::Volume:
            return FormatDb(float(value));
        case ValueFormat::Pan:
            return FormatPan(float(value));
        default:
            return NumberText(value);
        }
    }
    void single(const Place &at, const char *field, float a, float b,
        ValueFormat format = ValueFormat::Number)
    {
        if (!SameBits(a, b))
            changed(
                at, field, ShortestText(a), ShortestText(b), Shown(a, format), Shown(b, format));
    }
    void real(const Place &at, const char *field, double a, double b,
        ValueFormat format = ValueFormat::Number)
    {
        if (!SameBits(a, b))
            changed(
                at, field, ShortestText(a), ShortestText(b), Shown(a, format), Shown(b, format));
    }
    // Positions and lengths show to the millisecond, positions in bars as well, each version
    // through its own tempo map and start time: a marker moved within a second shows as moved.
    // Whether it moved is decided on the values --json writes (`a`, `b`); the texts come from
    // the positions as the files write them.
    template<typename Number>
    void position(
        const Place &at, const char *field, Number a, Number b, double exactA, double exactB)
    {
        if (!SameBits(a, b))
            changed(at, field, ShortestText(a), ShortestText(b),
                m_oldTime.clockAndBarText(PreciseSeconds(exactA, float(a))),
                m_newTime.clockAndBarText(PreciseSeconds(exactB, float(b))));
    }
    void length(const Place &at, const char *field, float a, float b, double exactA, double exactB)
    {
        if (!SameBits(a, b))
            changed(at, field, ShortestText(a), ShortestText(b),
                TimeMap::LengthText(PreciseSeconds(exactA, a)),
                TimeMap::LengthText(PreciseSeconds(exactB, b)));
    }
    QString shown(qint64 value, ValueFormat format, int channels) const
    {
        switch (format) {
        case ValueFormat::Input:
            return InputText(qint32(value), channels);
        case ValueFormat::Monitor:
            return MonitorText(qint32(value));
        case ValueFormat::Mode:
            return RouteModeText(qint32(value));
        case ValueFormat::Output:
            return HardwareOutputText(qint32(value));
        default:
            return QString::number(value);
        }
    }
    void integer(const Place &at, const char *field, qint64 a, qint64 b,
        ValueFormat format = ValueFormat::Number)
    {
        if (a != b)
            changed(at, field, QString::number(a), QString::number(b),
                shown(a, format, m_oldChannels), shown(b, format, m_newChannels));
    }
    void boolean(const Place &at, const char *field, bool a, bool b)
    {
        if (a != b)
            changed(at, field, a ? QStringLiteral("true") : QStringLiteral("false"),
                b ? QStringLiteral("true") : QStringLiteral("false"),
                FlagWord(L1(field), at.scope, a), FlagWord(L1(field), at.scope, b));
    }
    void flag(const Place &at, const char *field, Flag a, Flag b)
    {
        boolean(at, field, a == FlagTrue, b == FlagTrue);
    }

    void project()
    {
        const ProjectInfoRec &a = o.ProjectInfo;
        const ProjectInfoRec &b = n.ProjectInfo;
        static const QString none;
        const Place at { ChangeScope::Project, 0, none, none };
        text(at, "Notes", a.Notes, b.Notes);
        text(at, "Version", a.Version, b.Version);
        text(at, "SampleRate", a.SampleRate, b.SampleRate);
        single(at, "Tempo", a.Tempo, b.Tempo);
        integer(at, "TimeSigNum", a.TimeSigNum, b.TimeSigNum);
        integer(at, "TimeSigDenom", a.TimeSigDenom, b.TimeSigDenom);
        text(at, "ReaperVersion", a.ReaperVersion, b.ReaperVersion);
        single(at, "MasterVolume", a.MasterVolume, b.MasterVolume, ValueFormat::Volume);
        single(at, "MasterPan", a.MasterPan, b.MasterPan, ValueFormat::Pan);
        boolean(at, "TempoMapActive", a.TempoMapActive, b.TempoMapActive);
        if (!SameBits(a.StartTime, b.StartTime))
            changed(at, "StartTime", ShortestText(a.StartTime), ShortestText(b.StartTime),
                m_oldTime.clockText(0), m_newTime.clockText(0));
        integer(at, "StartMeasure", a.StartMeasure, b.StartMeasure);
        integer(at, "TimeMode", a.TimeMode, b.TimeMode);
        integer(at, "FrameBase", a.FrameBase, b.FrameBase);
        integer(at, "FrameDrop", a.FrameDrop, b.FrameDrop);
        text(at, "Title", a.Title, b.Title);
        text(at, "Author", a.Author, b.Author);
    }

    void render()
    {
        const RenderRec &a = o.Render;
        const RenderRec &b = n.Render;
        static const QString none;
        const Place at { ChangeScope::Render, 0, none, none };
        text(at, "File", a.File, b.File);
        text(at, "Pattern", a.Pattern, b.Pattern);
        text(at, "Format", a.Format, b.Format);
        integer(at, "BitDepth", a.BitDepth, b.BitDepth);
        if (a.SampleRate != b.SampleRate)
            changed(at, "SampleRate", QString::number(a.SampleRate), QString::number(b.SampleRate),
                RenderRateText(a.SampleRate), RenderRateText(b.SampleRate));
        integer(at, "Channels", a.Channels, b.Channels);
        text(at, "Bounds", a.Bounds, b.Bounds);
        byKey(
            a.Metadata, b.Metadata, ChangeScope::Render,
            [](const RenderRec::Tag &tag, int) { return tag.Key; },
            [](const RenderRec::Tag &tag, int) { return tag.Key; },
            [&](const Place &place, const RenderRec::Tag &x, const RenderRec::Tag &y) {
                text(place, "Value", x.Value, y.Value);
            });
    }

    // The new number of old track `t`, 0 when it has none.
    int newTrackOf(int t) const { return tracks.matchOfOld(t - 1) + 1; }

    void track(int ot, int nt, bool moved)
    {
        const TrackRec &a = o.Tracks(ot);
        const TrackRec &b = n.Tracks(nt);
        const Place at { ChangeScope::Track, nt, b.Name, b.Name };
        if (moved) {
            add(ChangeScope::Track, ChangeKind::Moved, nt, b.Name, b.Name);
            Change &change = out.back();
            change.Old = change.OldText = QString::number(ot);
            change.New = change.NewText = QString::number(nt);
        }
        text(at, "Name", a.Name, b.Name);
        single(at, "Volume", a.Volume, b.Volume, ValueFormat::Volume);
        single(at, "Pan", a.Pan, b.Pan, ValueFormat::Pan);
        flag(at, "Mute", a.Mute, b.Mute);
        flag(at, "Solo", a.Solo, b.Solo);
        flag(at, "IsGroup", a.IsGroup, b.IsGroup);
        // The folder is the matched parent, so that tracks inserted or removed above it change
        // nothing inside it.
        const bool oldTop = a.Parent <= 0 || a.Parent > ProjectModel::TrackRows;
        const bool newTop = b.Parent <= 0 || b.Parent > ProjectModel::TrackRows;
        const bool sameParent = oldTop ? newTop : !newTop && newTrackOf(a.Parent) == b.Parent;
        if (!sameParent) {
            const QString oldName = oldTop ? QString() : o.Tracks(a.Parent).Name;
            const QString newName = newTop ? QString() : n.Tracks(b.Parent).Name;
            changed(at, "Parent", oldName, newName, oldName, newName);
        }
        text(at, "Color", a.Color, b.Color);
        flag(at, "RecArm", a.RecArm, b.RecArm);
        // A multichannel input spans the track's channels, in each file its own.
        m_oldChannels = a.Channels;
        m_newChannels = b.Channels;
        integer(at, "RecInput", a.RecInput, b.RecInput, ValueFormat::Input);
        integer(at, "RecMonitor", a.RecMonitor, b.RecMonitor, ValueFormat::Monitor);
        flag(at, "MasterSend", a.MasterSend, b.MasterSend);
        integer(at, "Channels", a.Channels, b.Channels);
        flag(at, "PhaseInverted", a.PhaseInverted, b.PhaseInverted);
        text(at, "Notes", a.Notes, b.Notes);

        std::vector<FxRec> oldFx, newFx;
        CopyFx(o, ot, oldFx);
        CopyFx(n, nt, newFx);
        const Matching fx = effects(oldFx, newFx, nt, b.Name);
        items(ot, nt, b.Name);
        const Matching receives = this->receives(ot, nt, b.Name);
        hardwareOutputs(a, b, nt);
        envelopes(a, b, ot, nt, oldFx, newFx, fx, receives);
    }

    static void CopyFx(const ProjectModel &model, int t, std::vector<FxRec> &list)
    {
        const int count = FxCountOf(model.Tracks(t));
        list.reserve(size_t(count));
        for (int k = 1; k <= count; ++k)
            list.push_back(model.Fx(t, k));
    }

    static QString FxKey(const FxRec &fx) { return fx.Kind + QChar(0) + fx.Name; }

    Matching effects(
        const std::vector<FxRec> &a, const std::vector<FxRec> &b, int nt, const QString &trackName)
    {
        const Matching m = Match(
            int(a.size()), int(b.size()),
            [&](int i) -> const QString & { return a[size_t(i)].Guid; },
            [&](int j) -> const QString & { return b[size_t(j)].Guid; },
            [&](int i) { return FxKey(a[size_t(i)]); }, [&](int j) { return FxKey(b[size_t(j)]); });
        // Every change of an effect carries the name its user gave it, as it stands now.
        const auto named = [&](size_t from, const FxRec &fx) {
            for (size_t k = from; k < out.size(); ++k)
                out[k].CustomName = fx.CustomName;
        };
        Walk(
            m,
            [&](int j) {
                add(ChangeScope::Fx, ChangeKind::Added, nt, trackName, b[size_t(j)].Name);
                named(out.size() - 1, b[size_t(j)]);
            },
            [&](int i) {
                add(ChangeScope::Fx, ChangeKind::Removed, nt, trackName, a[size_t(i)].Name);
                named(out.size() - 1, a[size_t(i)]);
            },
            [&](int i, int j) {
                const FxRec &x = a[size_t(i)];
                const FxRec &y = b[size_t(j)];
                const Place at { ChangeScope::Fx, nt, trackName, y.Name };
                const size_t first = out.size();
                if (m.moved(j))
                    add(ChangeScope::Fx, ChangeKind::Moved, nt, trackName, y.Name);
                text(at, "Name", x.Name, y.Name);
                flag(at, "Bypass", x.Bypass, y.Bypass);
                flag(at, "Offline", x.Offline, y.Offline);
                text(at, "Preset", x.Preset, y.Preset);
                text(at, "CustomName", x.CustomName, y.CustomName);
                named(first, y);
            });
        return m;
    }

    void items(int ot, int nt, const QString &trackName)
    {
        const int oldCount = ItemCountOf(o.Tracks(ot));
        const int newCount = ItemCountOf(n.Tracks(nt));
        const auto oldItem = [&](int i) -> const ItemRec & { return o.Items(ot, i + 1); };
        const auto newItem = [&](int j) -> const ItemRec & { return n.Items(nt, j + 1); };
        const Matching m = Match(
            oldCount, newCount, [&](int i) -> const QUuid & { return oldItem(i).Guid; },
            [&](int j) -> const QUuid & { return newItem(j).Guid; },
            [&](int i) { return oldItem(i).Name; }, [&](int j) { return newItem(j).Name; });
        // Items lie on a timeline, not in a list: their order is their positions.
        Walk(
            m,
            [&](int j) {
                add(ChangeScope::Item, ChangeKind::Added, nt, trackName, newItem(j).Name);
            },
            [&](int i) {
                add(ChangeScope::Item, ChangeKind::Removed, nt, trackName, oldItem(i).Name);
            },
            [&](int i, int j) {
                const ItemRec &x = oldItem(i);
                const ItemRec &y = newItem(j);
                const Place at { ChangeScope::Item, nt, trackName, y.Name };
                position(at, "Position", x.Position, y.Position, x.ExactPosition, y.ExactPosition);
                length(at, "Length", x.Length, y.Length, x.ExactLength, y.ExactLength);
                text(at, "Name", x.Name, y.Name);
                single(at, "Pan", x.Pan, y.Pan, ValueFormat::Pan);
                flag(at, "Mute", x.Mute, y.Mute);
                single(at, "Volume", x.Volume, y.Volume, ValueFormat::Volume);
                integer(at, "Takes", x.Takes, y.Takes);
                text(at, "Source", x.Source, y.Source);
                text(at, "Notes", x.Notes(), y.Notes());
            });
    }

    // The receives (AUXRECV lines) of track t, as route numbers in order.
    static std::vector<int> Receives(const ProjectModel &model, int t)
    {
        std::vector<int> list;
        const int count = RouteCountOf(model.Tracks(t));
        for (int k = 1; k <= count; ++k) {
            if (model.Routes(t, k).Direction == QLatin1StringView("R"))
                list.push_back(k);
        }
        return list;
    }

    // The name of the track a receive comes from, in its own model.
    static const QString &SourceName(const ProjectModel &model, const RouteRec &route)
    {
        return model.Tracks(PeerNumber(route.PeerTrack)).Name;
    }

    Matching receives(int ot, int nt, const QString &trackName)
    {
        const std::vector<int> a = Receives(o, ot);
        const std::vector<int> b = Receives(n, nt);
        const auto oldRoute = [&](int i) -> const RouteRec & { return o.Routes(ot, a[size_t(i)]); };
        const auto newRoute = [&](int j) -> const RouteRec & { return n.Routes(nt, b[size_t(j)]); };
        // A receive is keyed by its source in the new file's numbers; one from a track that is
        // gone has a key of the old file's, which no new receive has; one whose source is no
        // track of its file (a number beyond the tracks) keeps its text.
        const int oldTracks = TrackCountOf(o);
        const int newTracks = TrackCountOf(n);
        const auto oldKey = [&](int i) {
            const RouteRec &route = oldRoute(i);
            const int peer = PeerNumber(route.PeerTrack);
            if (peer <= 0 || peer > oldTracks)
                return QLatin1Char('x') + route.PeerTrack;
            const int now = newTrackOf(peer);
            return now > 0 ? QLatin1Char('n') + QString::number(now)
                           : QLatin1Char('o') + QString::number(peer);
        };
        const auto newKey = [&](int j) {
            const RouteRec &route = newRoute(j);
            const int peer = PeerNumber(route.PeerTrack);
            return peer <= 0 || peer > newTracks ? QLatin1Char('x') + route.PeerTrack
                                                 : QLatin1Char('n') + QString::number(peer);
        };
        const Matching m = Match(int(a.size()), int(b.size()), NoGuid, NoGuid, oldKey, newKey);
        Walk(
            m,
            [&](int j) {
                add(ChangeScope::Receive, ChangeKind::Added, nt, trackName,
                    SourceName(n, newRoute(j)));
            },
            [&](int i) {
                add(ChangeScope::Receive, ChangeKind::Removed, nt, trackName,
                    SourceName(o, oldRoute(i)));
            },
            [&](int i, int j) {
                const RouteRec &x = oldRoute(i);
                const RouteRec &y = newRoute(j);
                const Place at { ChangeScope::Receive, nt, trackName, SourceName(n, y) };
                single(at, "Volume", x.Volume, y.Volume, ValueFormat::Volume);
                single(at, "Pan", x.Pan, y.Pan, ValueFormat::Pan);
                flag(at, "Mute", x.Mute, y.Mute);
                integer(at, "Mode", x.Mode, y.Mode, ValueFormat::Mode);
            });
        return m;
    }

    void hardwareOutputs(const TrackRec &a, const TrackRec &b, int nt)
    {
        const size_t common = std::min(a.HardwareOutputs.size(), b.HardwareOutputs.size());
        const auto name = [](const HwOutRec &out) { return HardwareOutputText(out.Output); };
        for (size_t k = 0; k < common; ++k) {
            const HwOutRec &x = a.HardwareOutputs[k];
            const HwOutRec &y = b.HardwareOutputs[k];
            const QString shown = name(y);
            const Place at { ChangeScope::HwOut, nt, b.Name, shown };
            integer(at, "Output", x.Output, y.Output, ValueFormat::Output);
            integer(at, "Mode", x.Mode, y.Mode, ValueFormat::Mode);
            single(at, "Volume", x.Volume, y.Volume, ValueFormat::Volume);
            single(at, "Pan", x.Pan, y.Pan, ValueFormat::Pan);
            flag(at, "Mute", x.Mute, y.Mute);
        }
        for (size_t k = common; k < b.HardwareOutputs.size(); ++k)
            add(ChangeScope::HwOut, ChangeKind::Added, nt, b.Name, name(b.HardwareOutputs[k]));
        for (size_t k = common; k < a.HardwareOutputs.size(); ++k)
            add(ChangeScope::HwOut, ChangeKind::Removed, nt, b.Name, name(a.HardwareOutputs[k]));
    }

    // An envelope as the page names it: with the receive's source or the effect it belongs to.
    static QString EnvelopeName(const ProjectModel &model, int t, const EnvelopeRec &env,
        const std::vector<FxRec> &fx, const std::vector<int> &receives)
    {
        QString name = env.Name;
        if (env.Fx > 0 && size_t(env.Fx) <= fx.size()) {
            if (env.Parameter >= 0)
                name += QLatin1Char(' ') + QString::number(env.Parameter);
            name += QStringLiteral(" (") + fx[size_t(env.Fx - 1)].Name + QLatin1Char(')');
        } else if (env.Receive > 0 && size_t(env.Receive) <= receives.size()) {
            name += QStringLiteral(" (")
                + SourceName(model, model.Routes(t, receives[size_t(env.Receive - 1)]))
                + QLatin1Char(')');
        }
        return name;
    }

    void envelopes(const TrackRec &a, const TrackRec &b, int ot, int nt,
        const std::vector<FxRec> &oldFx, const std::vector<FxRec> &newFx, const Matching &fx,
        const Matching &receives)
    {
        // What an envelope belongs to, in the new file's numbers: a matched effect or receive
        // keeps its key, one that is gone gets a key no new envelope has.
        const auto key = [](const EnvelopeRec &env, int fxNumber, int receiveNumber) {
            QString k = env.Name;
            k += QChar(0);
            if (env.Fx > 0)
                k += (fxNumber > 0 ? QStringLiteral("f") : QStringLiteral("of"))
                    + QString::number(fxNumber > 0 ? fxNumber : env.Fx) + QLatin1Char(':')
                    + QString::number(env.Parameter);
            else if (env.Receive > 0)
                k += (receiveNumber > 0 ? QStringLiteral("r") : QStringLiteral("or"))
                    + QString::number(receiveNumber > 0 ? receiveNumber : env.Receive);
            return k;
        };
        const auto oldKey = [&](int i) {
            const EnvelopeRec &env = a.Envelopes[size_t(i)];
            return key(
                env, fx.matchOfOld(env.Fx - 1) + 1, receives.matchOfOld(env.Receive - 1) + 1);
        };
        const auto newKey = [&](int j) {
            const EnvelopeRec &env = b.Envelopes[size_t(j)];
            return key(env, env.Fx, env.Receive);
        };
        const Matching m = Match(
            int(a.Envelopes.size()), int(b.Envelopes.size()), NoGuid, NoGuid, oldKey, newKey);
        if (m.newOf.empty() && m.oldOf.empty())
            return;
        const std::vector<int> oldReceives = Receives(o, ot);
        const std::vector<int> newReceives = Receives(n, nt);
        const auto oldName = [&](int i) {
            return EnvelopeName(o, ot, a.Envelopes[size_t(i)], oldFx, oldReceives);
        };
        const auto newName = [&](int j) {
            return EnvelopeName(n, nt, b.Envelopes[size_t(j)], newFx, newReceives);
        };
        Walk(
            m,
            [&](int j) { add(ChangeScope::Envelope, ChangeKind::Added, nt, b.Name, newName(j)); },
            [&](int i) { add(ChangeScope::Envelope, ChangeKind::Removed, nt, b.Name, oldName(i)); },
            [&](int i, int j) {
                const EnvelopeRec &x = a.Envelopes[size_t(i)];
                const EnvelopeRec &y = b.Envelopes[size_t(j)];
                if (x.Points == y.Points && x.Active == y.Active && x.Armed == y.Armed)
                    return;
                const QString shown = newName(j);
                const Place at { ChangeScope::Envelope, nt, b.Name, shown };
                integer(at, "Points", x.Points, y.Points);
                flag(at, "Active", x.Active, y.Active);
                flag(at, "Armed", x.Armed, y.Armed);
            });
    }

    template<typename Rec, typename Key, typename NameOf, typename Fields>
    void byKey(const std::vector<Rec> &a, const std::vector<Rec> &b, ChangeScope scope,
        const Key &keyOf, const NameOf &nameOf, const Fields &fields)
    {
        static const QString none;
        const Matching m = Match(
            int(a.size()), int(b.size()), NoGuid, NoGuid,
            [&](int i) { return keyOf(a[size_t(i)], i); },
            [&](int j) { return keyOf(b[size_t(j)], j); });
        Walk(
            m, [&](int j) { add(scope, ChangeKind::Added, 0, none, nameOf(b[size_t(j)], j)); },
            [&](int i) { add(scope, ChangeKind::Removed, 0, none, nameOf(a[size_t(i)], i)); },
            [&](int i, int j) {
                const QString name = nameOf(b[size_t(j)], j);
                fields(Place { scope, 0, none, name }, a[size_t(i)], b[size_t(j)]);
            });
    }

    void markers()
    {
        byKey(
            o.Markers, n.Markers, ChangeScope::Marker,
            [](const MarkerRec &m, int) { return QString::number(m.Number); },
            [](const MarkerRec &m, int) { return m.Name; },
            [&](const Place &at, const MarkerRec &x, const MarkerRec &y) {
                position(at, "Position", x.Position, y.Position, x.ExactPosition, y.ExactPosition);
                text(at, "Name", x.Name, y.Name);
                text(at, "Color", x.Color, y.Color);
            });
    }

    void regions()
    {
        byKey(
            o.Regions, n.Regions, ChangeScope::Region,
            [](const RegionRec &r, int) { return QString::number(r.Number); },
            [](const RegionRec &r, int) { return r.Name; },
            [&](const Place &at, const RegionRec &x, const RegionRec &y) {
                position(at, "Start", x.Start, y.Start, x.ExactStart, y.ExactStart);
                position(at, "End", x.End, y.End, x.ExactEnd, y.ExactEnd);
                text(at, "Name", x.Name, y.Name);
                text(at, "Color", x.Color, y.Color);
            });
    }

    void tempo()
    {
        byKey(
            o.TempoChanges, n.TempoChanges, ChangeScope::Tempo,
            [](const TempoChangeRec &, int k) { return QString::number(k); },
            [](const TempoChangeRec &, int k) { return QString::number(k + 1); },
            [&](const Place &at, const TempoChangeRec &x, const TempoChangeRec &y) {
                position(at, "Position", x.Position, y.Position, x.Position, y.Position);
                real(at, "Tempo", x.Tempo, y.Tempo);
                text(at, "Shape", x.Shape, y.Shape);
                integer(at, "TimeSigNum", x.TimeSigNum, y.TimeSigNum);
                integer(at, "TimeSigDenom", x.TimeSigDenom, y.TimeSigDenom);
            });
    }

    void media()
    {
        byKey(
            o.Media, n.Media, ChangeScope::Media, [](const MediaRec &m, int) { return m.File; },
            [](const MediaRec &m, int) { return m.File; },
            [&](const Place &at, const MediaRec &x, const MediaRec &y) {
                boolean(at, "Found", x.Found, y.Found);
            });
    }

    const ProjectModel &o;
    const ProjectModel &n;
    Matching tracks;
    ChangeList out;
    int m_oldChannels = 2;
    int m_newChannels = 2;
    const TimeMap m_oldTime;
    const TimeMap m_newTime;
};

} // namespace

ChangeList CompareModels(const ProjectModel &oldModel, const ProjectModel &newModel)
{
    return Comparer(oldModel, newModel).run();
}

} // namespace mixscribe
