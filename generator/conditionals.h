#pragma once

#include "projectmodel.h"

#include <QString>

namespace mixscribe {

/// The text put in front of a track's text that holds a malformed conditional block.
extern const QLatin1StringView InvalidConditionalMessage;

/// Resolves the conditional blocks "(#IF<name><then>##ELSE<else>##END-IF#)" of one track's copy
/// of the track section, left to right, each pass taking the first "(#IF", "##ELSE" and
/// "##END-IF#)" of the text as it stands (so blocks do not nest, and a chosen text is searched
/// again). The names "-IS-GROUP", "-IN-GROUP" and "-IS-MUTED" choose the then-text when the
/// track's IsGroup, InGroup or Mute flag is -1. Markers and names match exactly, letter case
/// included. A malformed block stops the resolution: the result is the message followed by the
/// text as it stood, that block and everything after it unresolved. There is no length limit;
/// the work is linear in the length of the text.
QString ResolveConditionals(const QString &text, const TrackRec &track);

/// As above with row `track` (0 .. ProjectModel::TrackRows) of `model`; another number resolves
/// against a track whose flags are all false.
QString ResolveConditionals(const QString &text, const ProjectModel &model, int track);

} // namespace mixscribe
