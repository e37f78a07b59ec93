#include "projectmodel.h"

namespace mixscribe {

ProjectModel::ProjectModel() : m_rows(1) { }

void ProjectModel::ClearForReading()
{
    ProjectInfo = ProjectInfoRec();
    TrackCount = 0;
    MasterFx.clear();
    Markers.clear();
    Regions.clear();
    Media.clear();
    MediaUnchecked = 0;
    TempoChanges.clear();
    Render = RenderRec();
    // Row 0 too: a send mirrored onto it by a receive from "track 0" must not pile up across
    // readings.
    for (Row &row : m_rows) {
        row.track.FxCount = 0;
        row.track.ItemCount = 0;
        row.track.RouteCount = 0;
    }
}

ProjectModel &Model()
{
    // Never destroyed: the model lives for the whole run, and freeing a large session entry
    // by entry on the way out would only delay the end of the process (by a few milliseconds
    // per 100,000 items). It stays reachable, so leak checkers do not count it.
    static ProjectModel *const model = new ProjectModel;
    return *model;
}

} // namespace mixscribe
