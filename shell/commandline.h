#pragma once

#include <QString>
#include <QStringList>

namespace mixscribe {

/// What the program was asked to do by its arguments.
struct CommandLine
{
    enum Action { Window, Pdf, Help, Version, UsageError };
    Action action = Window;
    QString projectPath; // empty: the window opens on the help page
    QString pdfPath;
    QString templatePath; // empty: the last template used (LastTemplateFile)
    QString reaperResources; // for Pdf: the plug-in lists' folder; empty: the stored one
    QString error; // for UsageError: what is wrong, in a user's words
};

/// Reads `arguments` (the program name first): [PROJECT.rpp] [-t TEMPLATE],
/// --pdf OUT.pdf PROJECT.rpp [-t TEMPLATE] [--reaper-resources DIR], --help, --version. Anything
/// else is a UsageError.
CommandLine ParseCommandLine(const QStringList &arguments);

/// The text of --help.
QString CommandLineHelp();

/// Exit statuses of the command line.
enum ExitStatus { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

/// True when there is no display to show a window on; the PDF is then made offscreen.
bool NoDisplay();

/// --pdf: converts the project with the template (or LastTemplateFile and the stored
/// preferences) into its cache page, has the browser engine print that page and writes the PDF
/// in one piece. Shows no window. Prints the reader's, generator's or printer's message on
/// standard error and returns ExitFailed on failure. Needs a QApplication.
int RunPdfCommand(const CommandLine &command);

} // namespace mixscribe
