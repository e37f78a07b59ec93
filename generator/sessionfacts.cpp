/*
 * Derives project-wide figures from a ProjectModel: length, distinct plug-ins and media counts.
 * The free functions walk the model afresh on every call, while SessionFacts keeps the first
 * result of those it wraps. It holds the model by reference, so the model must outlive it, and a
 * later change to the model does not reach a result already kept.
 */
#include "sessionfacts.h"

#include "valueformats.h"

#include <QHash>

#include <utility>

namespace mixscribe {

int TrackCountOf(const ProjectModel &model)
{
    // Callers use this as a loop bound, so a count of -1 gives no passes and one beyond TrackRows
    // stops at the last row.
    return qBound(0, int(model.TrackCount), ProjectModel::TrackRows);
}

namespace {

// The latest of the items' ends, never below 0.
template<typename End> double LatestEnd(const ProjectModel &model, End end)
{
    // Starting at 0 sets the floor: an item ending at -2 never replaces it.
    double length = 0;
    const int tracks = TrackCountOf(model);
    for (int t = 1; t <= tracks; ++t) {
        const int items = ItemCountOf(model.Tracks(t));
        for (int n = 1; n <= items; ++n) {
            const double e = end(model.Items(t, n));
            // A NaN end compares false and is passed over.
            if (e > length)
                length = e;
        }
    }
    return length;
}

} // namespace

double ProjectLengthSeconds(const ProjectModel &model)
{
    return LatestEnd(
        model, [](const ItemRec &item) { return double(item.Position) + double(item.Length); });
}

double ExactProjectLengthSeconds(const ProjectModel &model)
{
    return LatestEnd(model, [](const ItemRec &item) {
        return PreciseSeconds(item.ExactPosition, item.Position)
            + PreciseSeconds(item.ExactLength, item.Length);
    });
}

std::vector<PluginRec> PluginInventory(const ProjectModel &model)
{
    std::vector<PluginRec> plugins;
    // Holds positions in `plugins`, not pointers, because push_back may move the records.
    QHash<std::pair<QString, QString>, size_t> index;
    const auto add = [&](const FxRec &fx, int place) {
        const auto key = std::make_pair(fx.Kind, fx.Name);
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            // The size before push_back is the new record's position.
            found = index.insert(key, plugins.size());
            plugins.push_back(PluginRec { fx.Kind, fx.Name, fx.File, 0, {}, fx.Id });
        }
        PluginRec &plugin = plugins[*found];
        ++plugin.Uses;
        // Places come in order, so a place already listed is the last one.
        if (plugin.Places.empty() || plugin.Places.back() != place)
            plugin.Places.push_back(place);
    };
    // The master bus must go first, then tracks ascending, for the last-place test in `add` to
    // suffice. A plug-in used twice on the master and once on track 3 ends with Uses 3 and Places
    // {0, 3}.
    for (const FxRec &fx : model.MasterFx)
        add(fx, 0);
    const int tracks = TrackCountOf(model);
    for (int t = 1; t <= tracks; ++t) {
        const int count = FxCountOf(model.Tracks(t));
        for (int n = 1; n <= count; ++n)
            add(model.Fx(t, n), t);
    }
    return plugins;
}

int MissingMediaCount(const ProjectModel &model)
{
    int missing = 0;
    for (const MediaRec &media : model.Media)
        missing += media.Found ? 0 : 1;
    return missing;
}

int MediaProblemCount(const ProjectModel &model)
{
    int count = 0;
    for (const MediaRec &media : model.Media)
        count += media.Header().Problem.isEmpty() ? 0 : 1;
    return count;
}

double SessionFacts::projectLength() const
{
    // A separate flag is needed because 0 is a valid length.
    if (!m_lengthMade) {
        m_length = ProjectLengthSeconds(m_model);
        m_lengthMade = true;
    }
    return m_length;
}

double SessionFacts::exactProjectLength() const
{
    if (!m_exactLengthMade) {
        m_exactLength = ExactProjectLengthSeconds(m_model);
        m_exactLengthMade = true;
    }
    return m_exactLength;
}

const TimeMap &SessionFacts::time() const
{
    if (!m_time)
        m_time = std::make_unique<TimeMap>(m_model);
    return *m_time;
}

const std::vector<PluginRec> &SessionFacts::plugins() const
{
    // An empty list is a valid result too, so emptiness cannot mean "not made yet".
    if (!m_pluginsMade) {
        m_plugins = PluginInventory(m_model);
        m_pluginsMade = true;
    }
    return m_plugins;
}

} // namespace mixscribe
