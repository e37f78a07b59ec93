#pragma once

#include <QString>

namespace mixscribe {

/// Prints one message for the user to standard error (the converter's own printer, which shows
/// control characters from the user's files as \xNN).
using ErrorPrinter = void (*)(const QString &text);

/// What --compare was asked for: the change page to `output` (from `templatePath`, replacing
/// an existing file only with `force`; an empty `templatePath` is the default change template
/// beside the program), or the changes as JSON on standard output.
struct CompareRequest
{
    QString oldPath;
    QString newPath;
    bool json = false;
    QString output;
    QString templatePath;
    bool force = false;
};

/// Reads both projects, compares them and writes the result. Returns the exit status: 0 when
/// both files were read and the result written (whether or not anything changed), 1 when a
/// file could not be read or the page not written.
int RunCompare(const CompareRequest &request, ErrorPrinter printError);

/// --text: the project's plain-text description on standard output (see ModelToText). Returns
/// 0, or 1 when the file could not be read.
int RunText(const QString &project, ErrorPrinter printError);

} // namespace mixscribe
