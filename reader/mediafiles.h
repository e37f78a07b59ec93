#pragma once

#include "projectmodel.h"

#include <QString>

#include <chrono>
#include <vector>

namespace mixscribe {

/// Where this system would find a media file that a project names, or an empty text when the
/// name cannot lead to a file here. A name that is absolute on any system (`/...`, `C:\...`,
/// `\\server\...`) stands as it is, any other is taken against `projectFolder`; `\` separates
/// folders on every system, since projects move between Windows and other studios. Drive and
/// network names of Windows lead nowhere on other systems.
QString MediaPath(const QString &file, const QString &projectFolder);

/// Sets `Found` of each entry: whether its MediaPath names an existing file now. Only asks the
/// file system whether the file is there, never opens it. The questions run on a thread of
/// their own and are given `budget` in all, so that an unreachable network share cannot hold
/// the caller up; entries still unanswered then are not found.
void CheckMediaFound(std::vector<MediaRec> &media, const QString &projectFile,
    std::chrono::milliseconds budget = std::chrono::milliseconds(2000));

} // namespace mixscribe
