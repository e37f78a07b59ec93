#pragma once

// The catalogue of an archive: one row per project found under a folder, expanded into a page
// from a template of its own with a project section and the tokens below.

#include "documentgenerator.h"
#include "projectmodel.h"
#include "valueformats.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace mixscribe {

/// What the catalogue shows of one project: the facts are taken from its model right after it
/// was read, so that no model outlives its page.
struct CatalogueRow
{
    QString Project; // relative to the archive's folder, '/' between folders
    QString Page; // relative to the catalogue's folder, '/' between folders
    /// The catalogue has a page for the project at Page, of this run or an earlier one (a
    /// project that failed keeps the page it had).
    bool HasPage = false;
    /// The template that page was made with, as an absolute path: a page of another template is
    /// made again even when it is newer than the template.
    QString Template;
    bool Read = false; // the facts below come from the project
    QString ReaperVersion;
    qint64 SavedAt = 0;
    double LengthSeconds = 0;
    float Tempo = 0;
    int TimeSigNum = 0;
    int TimeSigDenom = 0;
    int TrackCount = 0;
    int MediaCount = 0;
    int MissingMediaCount = 0;
    int MediaProblemCount = 0;
    /// The findings of an error and of a warning, against this run's plug-in lists.
    int Errors = 0;
    int Warnings = 0;
    /// Why the project has no page of this run: the reading's message or the page's; "" when
    /// it was converted.
    QString Error;
};

/// The folder part of a '/'-separated relative path ("Client/Song" of "Client/Song/song.rpp"),
/// empty at the top.
QString FolderOf(const QString &project);

/// The facts of `model` (just read) into `row`; Read becomes true.
void TakeCatalogueFacts(CatalogueRow &row, const ProjectModel &model);

/// What the catalogue page says of the whole run.
struct CatalogueInfo
{
    QString root; // the archive's folder as the user gave it
    QString outputPath;
    QString templatePath;
    DisplayPreferences prefs;
    QDateTime now;
};

/// The catalogue page that `templateText` expands to: the catalogue tokens over the whole text,
/// then one copy of the text between "<!-- PROJECT-START -->" and "<!-- PROJECT-END -->" (any
/// letter case) per row, in order, with the row's tokens. Values are written as
/// EscapingForTemplate says for the template's name. An unpaired start marker is dropped. Returns a
/// null string when the page would exceed MaxPageCharacters.
QString ExpandCatalogue(
    const std::vector<CatalogueRow> &rows, const QString &templateText, const CatalogueInfo &info);

/// The same page handed to `sink` in pieces, in order, so that a catalogue of any number of
/// projects is never held whole; TooLarge for a page beyond MaxPageCharacters, or one row
/// beyond MaxHeldCharacters.
ExpandStatus ExpandCatalogue(const std::vector<CatalogueRow> &rows, const QString &templateText,
    const CatalogueInfo &info, const PageSink &sink);

/// Reads the template and writes the catalogue page through a save file, with the outcomes and
/// messages of GenerateDocument (an existing page is replaced only when `replace` is true).
GenerateResult WriteCatalogue(
    const std::vector<CatalogueRow> &rows, const CatalogueInfo &info, bool replace);

} // namespace mixscribe
