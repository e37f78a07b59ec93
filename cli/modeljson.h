#pragma once

#include "projectmodel.h"

#include <QByteArray>

namespace mixscribe {

/// The model as indented JSON (UTF-8): ProjectInfo, TrackCount, tracks 1..TrackCount with
/// their effects, items and routes, then MasterFx, Markers, Regions and Media. Singles are written as the shortest decimal text that reads
/// back as the same single; flags as true/false.
QByteArray ModelToJson(const ProjectModel &model);

} // namespace mixscribe
