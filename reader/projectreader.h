#pragma once

#include "projectmodel.h"

#include <QString>
#include <QStringConverter>

namespace mixscribe {

/// Why a reading stopped. The names are the kinds users see in messages.
enum class ReadFailure {
    None,
    FileNotFound,        // "file not found"
    AccessError,         // the system's reason for not opening the file
    TypeMismatch,        // "type mismatch": a value that must be a number is not one
    Overflow,            // "overflow": a number out of range, or a line too long
    SubscriptOutOfRange, // "subscript out of range": a table bound was hit
};

/// Result of ReadProject. `line` is 1-based, 0 when the failure is not tied to a line (the file
/// could not be opened).
struct [[nodiscard]] ReadResult
{
    ReadFailure kind = ReadFailure::None;
    QString file;   // the path as given to ReadProject
    int line = 0;
    QString detail; // what is wrong, e.g. "\"abc\" is not a number"

    bool ok() const { return kind == ReadFailure::None; }
    /// The kind as users read it: "type mismatch", "overflow", ...
    QString kindText() const;
    /// "<file>, line <n>: <kind>: <detail>", or "<file>: <kind>: <detail>" without a line.
    QString message() const;
};

/// REAPER writes its project files in UTF-8 on every platform, whatever the system's code page.
constexpr QStringConverter::Encoding ProjectFileEncoding = QStringConverter::Utf8;

/// Reads the REAPER project file at `path` into `model`, replacing its content. A relative path
/// is taken against the current directory; `ProjectFile` receives `path` exactly as given.
///
/// The file is streamed: it is never held whole in memory. Whether the media files exist is
/// asked on a thread of its own while the lines are read; after the last line the reading waits
/// at most MediaBudget for the answers (a file still unanswered then counts as not found).
///
/// On failure the reading stops at the failing line and the model holds what was read before it
/// (after a failed open: the cleared model with `ProjectFile` empty); such a model is not meant
/// for the generator.
ReadResult ReadProject(ProjectModel &model, const QString &path);

/// ReadProject on the process-wide model.
ReadResult ReadProject(const QString &path);

} // namespace mixscribe
