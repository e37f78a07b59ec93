#pragma once

#include "projectmodel.h"

#include <QByteArray>

namespace mixscribe {

/// The model as plain text (UTF-8), one fact per line in a stable order, for line-by-line
/// tools such as a version control system's diff: the header, the master, each track's
/// settings, effects, items, sends, receives, hardware outputs and envelopes (each line starting
/// with the track's folder path of names, so that inserting a track changes no other named
/// track's lines; a track without a name goes by its number),
/// then the tempo map, markers, regions and media files. Nothing that changes without an edit
/// is in it: no save time, no path of the project file, nothing about the files on disk, and no
/// locale (numbers with a decimal point, times as seconds).
QByteArray ModelToText(const ProjectModel &model);

} // namespace mixscribe
