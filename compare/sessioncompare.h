#pragma once

// Two versions of one session, model to model: what was added, removed, moved or changed, as a
// list that the change page and the JSON both render.

#include "documentgenerator.h"
#include "projectmodel.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <vector>

namespace mixscribe {

/// What a change belongs to; ScopeText gives the word the JSON and the page use.
enum class ChangeScope {
    Project, // "project": the header, the master's volume and pan
    Track, // "track"
    Fx, // "fx": a track's effect, or the master's (Track 0)
    Item, // "item"
    Receive, // "receive": an AUXRECV line, on the receiving track
    HwOut, // "hwout"
    Envelope, // "envelope"
    Marker, // "marker"
    Region, // "region"
    Tempo, // "tempo": a point of the tempo map
    Media, // "media": a source file, Name its path
    Render, // "render": the render settings, and a metadata field (Name its key)
};

/// KindText gives the word: "added", "removed", "moved", "changed".
enum class ChangeKind { Added, Removed, Moved, Changed };

/// One change. For Changed, Field names the field as --json names it ("Volume") and Old and New
/// hold the two values as --json writes them (numbers as the shortest text that reads back the
/// same, flags "true"/"false"); for a moved track Old and New hold its old and new number ("2",
/// "3"); for the other kinds Field, Old and New are empty.
struct Change
{
    ChangeScope Scope = ChangeScope::Project;
    ChangeKind Kind = ChangeKind::Changed;
    /// The track's number in the new file (in the old one for a removed track); 0 for the
    /// project, the master's effects, markers, regions, tempo and media.
    int Track = 0;
    /// The track's name in the new file (the old file's for a removed track); empty for Track 0.
    QString TrackName;
    /// What changed: the effect's, item's, marker's... name; the track's for track scope.
    QString Name;
    /// For an effect, the name its user gave it in the chain (Name is the plug-in's, as on the
    /// project page); empty for none and for the other scopes.
    QString CustomName;
    QString Field;
    QString Old;
    QString New;
    /// Old and New as the project page shows that field: volumes in dB as ##VOLUME##, pans as
    /// ##PAN##, positions as clock and bar ("1:00:32.500 (bar 17.1.00)", each file's own tempo
    /// map and start time), lengths as ##ITEM-LEN-CLOCK##, flags as their words ("Mute", "Off"),
    /// inputs, monitoring and taps by name. In the locale of the comparison; not escaped.
    QString OldText;
    QString NewText;
};

using ChangeList = std::vector<Change>;

/// The changes from `oldModel` to `newModel`: project first, its render settings, then by track in
/// the new file's order (a removed track where it stood), then markers, regions, tempo changes and
/// media. Both models are only read; two readings of the same file give no change. Time and memory
/// grow linearly with the tracks, effects, items and the rest (everything is matched by hash).
ChangeList CompareModels(const ProjectModel &oldModel, const ProjectModel &newModel);

QLatin1StringView ScopeText(ChangeScope scope);
QLatin1StringView KindText(ChangeKind kind);

/// The changes as indented JSON (UTF-8), {"Old", "New", "Changes": [...]}, each change with
/// "Scope", "Change", "Track", "TrackName", "Name", "CustomName", "Field", "Old", "New" in that
/// order.
QByteArray ChangesToJson(const QString &oldPath, const QString &newPath, const ChangeList &changes);

/// What a change page shows: the two files' paths as given, and the changes between them.
struct ChangePage
{
    QString OldFile;
    QString NewFile;
    ChangeList Changes;
};

/// The file name of the default change template, in the templates folder beside the default
/// template.
QLatin1StringView DefaultChangeTemplateName();

/// `templateText` expanded against `page`: ##OLD-FILE-NAME##, ##NEW-FILE-NAME## and
/// ##CHANGE-COUNT## everywhere, and the first <!-- CHANGE-START -->...<!-- CHANGE-END -->
/// section once per change (##CHANGE-NUM##, ##CHANGE-SCOPE##, ##CHANGE-KIND##,
/// ##CHANGE-TRACK-NUM##, ##CHANGE-TRACK-NAME##, ##CHANGE-NAME##, ##CHANGE-FIELD##,
/// ##CHANGE-OLD##, ##CHANGE-NEW## from OldText and NewText, ##CHANGE-GROUP##: the heading of
/// the track or part of the project on the first change of each, else empty, and
/// ##CHANGE-CUSTOM-NAME##). Tokens are replaced in that order, step by step as in a project
/// template. Values are HTML-escaped unless `templatePath` ends in ".txt".
/// Returns a null string when the page would exceed MaxPageCharacters or MaxHeldCharacters.
QString ExpandChangeTemplate(
    const ChangePage &page, const QString &templateText, const QString &templatePath);

/// Writes the change page as GenerateDocument writes a project page: asks `host` before
/// replacing an existing file, reads the template (UTF-8), writes through a save file, and
/// calls host.ShowDocument on success. Failures name the template or output file.
GenerateResult GenerateChangePage(const ChangePage &page, const QString &outputPath,
    const QString &templatePath, GeneratorHost &host);

/// Reads both project files into models of its own, compares them and writes the change page.
/// A file that cannot be read gives Failed with the reader's message (naming the file and the
/// line), and nothing is asked or written. Safe to call on a worker thread: it touches neither
/// the process-wide model nor the preferences.
GenerateResult CompareFiles(const QString &oldPath, const QString &newPath,
    const QString &outputPath, const QString &templatePath, GeneratorHost &host);

} // namespace mixscribe
