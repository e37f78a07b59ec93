#pragma once

#include "projectmodel.h"
#include "timemap.h"

#include <QString>

#include <memory>
#include <vector>

namespace mixscribe {

/// One distinct plug-in of a session: the same kind and name, wherever it is used.
struct PluginRec
{
    QString Kind;
    QString Name;
    QString File; // of its first instance
    int Uses = 0; // instances
    /// Where it is used, in order, each place once: 0 for the master bus, else a track number.
    std::vector<int> Places;
    QString Id; // a VST's unique ID, of its first instance
};

/// The number of tracks a page shows: TrackCount within the table.
int TrackCountOf(const ProjectModel &model);

/// The latest item end (position + length, in double precision) over the items of tracks 1 to
/// TrackCount; 0 when there are none, never below 0.
double ProjectLengthSeconds(const ProjectModel &model);
/// The same from the positions and lengths as the file writes them (PreciseSeconds).
double ExactProjectLengthSeconds(const ProjectModel &model);

/// The distinct plug-ins of the master effects first, then of tracks 1 to TrackCount in order,
/// in order of first use. Linear in the number of effects.
std::vector<PluginRec> PluginInventory(const ProjectModel &model);

/// The media files that were not found.
int MissingMediaCount(const ProjectModel &model);

/// The media files whose header reading found a problem.
int MediaProblemCount(const ProjectModel &model);

/// The facts a page derives from the whole model, each worked out when first asked for, so a
/// template that shows none of them costs nothing.
class SessionFacts
{
public:
    explicit SessionFacts(const ProjectModel &model) : m_model(model) { }

    double projectLength() const;
    double exactProjectLength() const;
    /// The project's tempo map and clock settings.
    const TimeMap &time() const;
    const std::vector<PluginRec> &plugins() const;

private:
    const ProjectModel &m_model;
    mutable bool m_lengthMade = false;
    mutable double m_length = 0;
    mutable bool m_exactLengthMade = false;
    mutable double m_exactLength = 0;
    mutable std::unique_ptr<TimeMap> m_time;
    mutable bool m_pluginsMade = false;
    mutable std::vector<PluginRec> m_plugins;
};

} // namespace mixscribe
