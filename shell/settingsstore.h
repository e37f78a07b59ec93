#pragma once

#include <QString>
#include <QStringList>

namespace mixscribe {

/// The main window's outer edges and size, frame, title bar and menu bar included, in twips.
struct Placement
{
    float left = 1000;
    float top = 1000;
    float width = 6500;
    float height = 6500;
};

/// The three paths of the last conversion, exactly as typed or picked.
struct LastPaths
{
    QString LastReaperFile;
    QString LastHTMLFile;
    QString LastTemplateFile;
};

/// The process-wide last-used paths (set by LoadSettings and the convert dialog's OK).
LastPaths &LastUsedPaths();

/// Reads the ten entries of the per-user store (application "Mixscribe", group "Settings"). A
/// stored text is taken as it stands, even when empty; an absent key gives its default. Sets
/// LastUsedPaths() and Preferences() and returns the placement. A placement text that is not
/// a number gives that key's default. The pages' plug-in lists follow StoredReaperResources().
Placement LoadSettings();

/// Writes the placement and then the six in-memory values to the store, in the order of
/// LoadSettings.
void SaveSettings(const Placement &placement);

/// How many projects File, Recent Projects lists.
constexpr int MaxRecentProjects = 8;

/// The projects last opened or converted, newest first, at most MaxRecentProjects, as stored
/// now (entries RecentProject1 .. RecentProject8 beside the ten above).
QStringList RecentProjects();

/// Puts `projectPath` (made absolute) first in the recent projects, removing an older entry
/// of the same file, and stores the list at once: unlike the ten entries it is kept even when
/// the program ends while minimized, and a second window adds to it instead of losing it.
void AddRecentProject(const QString &projectPath);

/// The zoom factors the browser view can show.
constexpr double MinPageZoom = 0.25;
constexpr double MaxPageZoom = 5.0;

/// The browser view's zoom as stored now (entry PageZoom beside the ten above): 1 when nothing
/// usable is stored, otherwise the stored factor within the view's range, 0.25 to 5.
double StoredPageZoom();

/// Stores `factor` as the view's zoom at once, like the recent projects: the zoom is the user's
/// choice of the moment, not the window's state when it closes.
void StorePageZoom(double factor);

/// REAPER's resource folder whose plug-in lists the pages check against, as stored now (entry
/// ReaperResources beside the ten above); empty for the platform's default.
QString StoredReaperResources();

/// Stores `folder` (empty: the platform's default) at once and has the next pages use it.
void StoreReaperResources(const QString &folder);

/// The template that LastTemplateFile names when nothing is stored: the program folder followed
/// by templates/default_template.htm.
QString DefaultTemplateFile();

} // namespace mixscribe
