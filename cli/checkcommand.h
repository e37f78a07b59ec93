#pragma once

#include <QString>
#include <QStringList>

namespace mixscribe {

/// What --check was asked for.
struct CheckRequest
{
    QStringList projects;
    QStringList ignored; // ids left out, of the findings and of the exit status
    bool json = false;
};

/// Reads each project in turn and checks it against this run's plug-in lists (RunPlugins()):
/// one line per finding on standard output, "PROJECT: SEVERITY: TEXT [ID]", or with `json` an
/// array of {"Project", "Error", "Findings"}. A project that cannot be read has the one finding
/// "unreadable". Returns 0 when no finding left is an error or a warning, else 1.
int RunCheck(const CheckRequest &request);

} // namespace mixscribe
