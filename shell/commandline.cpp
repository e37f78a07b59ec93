/*
 * Turns the program's arguments into a CommandLine and carries out the one action that needs no
 * window, writing a project's page as a PDF. ParseCommandLine only fills in the structure; it
 * prints nothing and does not exit, so its caller acts on the result. RunPdfCommand then converts
 * the project into its cache page, loads that page in the browser engine and prints it. The
 * conversion runs directly on the calling thread, while loading and printing report back through
 * callbacks under a local event loop.
 */
#include "commandline.h"

#include "conversion.h"
#include "pagepdf.h"
#include "pluginlists.h"
#include "settingsstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdio>

namespace mixscribe {

namespace {

void PrintError(const QString &text)
{
    // The text goes through "%s" because a file name in it may contain a percent sign, which must
    // not be read as a format.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // An option with a value name, such as OUT.pdf, takes a value; those without one, such as
    // help, are plain switches.
    const QCommandLineOption pdf(QStringLiteral("pdf"), QString(), QStringLiteral("OUT.pdf"));
    const QCommandLineOption templ(
        { QStringLiteral("t"), QStringLiteral("template") }, QString(), QStringLiteral("TEMPLATE"));
    const QCommandLineOption help(QStringList { QStringLiteral("h"), QStringLiteral("help") });
    const QCommandLineOption version(
        QStringList { QStringLiteral("v"), QStringLiteral("version") });
    const QCommandLineOption resources(
        QStringLiteral("reaper-resources"), QString(), QStringLiteral("DIR"));
    parser.addOptions({ pdf, templ, help, version, resources });

    CommandLine command;
    // Paths already stored in the command stay there on an error, so callers must look at the
    // action first.
    const auto usage = [&command](const QString &error) {
        command.action = CommandLine::UsageError;
        command.error = error;
        return command;
    };
    // Unlike process(), parse() returns false for an unknown option or a lacking value instead of
    // ending the program.
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    // Help wins over version and over the checks below: "--help a.rpp b.rpp" gives Help, not a
    // usage error.
    if (parser.isSet(help))
        return CommandLine { CommandLine::Help };
    if (parser.isSet(version))
        return CommandLine { CommandLine::Version };
    const QStringList projects = parser.positionalArguments();
    // An unquoted name with a space ends up here: my song.rpp arrives as two arguments and gives
    // "not 2".
    if (projects.size() > 1)
        return usage(QCoreApplication::translate("mixscribe", "one project at a time, not %1")
                         .arg(projects.size()));
    // Both spellings of the template option count together, so "-t a --template b" has two values
    // and is refused.
    if (parser.values(pdf).size() > 1 || parser.values(templ).size() > 1)
        return usage(QCoreApplication::translate("mixscribe", "--pdf and -t are given once"));
    // Without a project this yields an empty string, which leaves the action at Window and opens
    // the help page.
    command.projectPath = projects.value(0);
    command.templatePath = parser.value(templ);
    if (parser.isSet(pdf)) {
        command.action = CommandLine::Pdf;
        command.pdfPath = parser.value(pdf);
        if (command.pdfPath.isEmpty())
            return usage(QCoreApplication::translate("mixscribe", "--pdf needs a file name"));
        if (command.projectPath.isEmpty())
            return usage(QCoreApplication::translate("mixscribe", "--pdf needs a project"));
    }
    if (parser.isSet(resources)) {
        command.reaperResources = parser.value(resources);
        // This relies on the action set by the --pdf block above, so the two must keep their
        // order.
        if (command.action != CommandLine::Pdf)
            return usage(
                QCoreApplication::translate("mixscribe", "--reaper-resources goes with --pdf"));
        if (command.reaperResources.isEmpty())
            return usage(
                QCoreApplication::translate("mixscribe", "--reaper-resources needs a folder"));
    }
    // An empty path would otherwise pass for "no -t given" and select the last template used.
    if (parser.isSet(templ) && command.templatePath.isEmpty())
        return usage(QCoreApplication::translate("mixscribe", "-t needs a template"));
    if (parser.isSet(templ) && command.projectPath.isEmpty())
        return usage(QCoreApplication::translate("mixscribe", "-t needs a project"));
    return command;
}

QString CommandLineHelp()
{
    return QCoreApplication::translate("mixscribe",
        "Usage: mixscribe [PROJECT.rpp [-t TEMPLATE]]\n"
        "       mixscribe --pdf OUT.pdf PROJECT.rpp [-t TEMPLATE] [--reaper-resources DIR]\n"
        "\n"
        "Without a project, Mixscribe opens on its help page. With one, it shows the\n"
        "project's page at once, made with the template last used, and makes the page again\n"
        "whenever the project or the template is saved.\n"
        "\n"
        "  --pdf OUT.pdf         Write the project's page as a PDF file and exit, without\n"
        "                        showing a window; needs no desktop session. The paper is\n"
        "                        Letter where that is the norm, A4 elsewhere. Exit status:\n"
        "                        0 written, 1 failed (the reason on standard error), 2 for a\n"
        "                        usage error. OUT.pdf is replaced when it exists.\n"
        "  -t, --template FILE   Make the page with this template instead of the last one\n"
        "                        used (which stays as it is).\n"
        "  --reaper-resources DIR  With --pdf, check the project's plug-ins against the\n"
        "                        REAPER lists in DIR instead of the folder set in\n"
        "                        Preferences (default: REAPER's own folder).\n"
        "  -h, --help            Show this text.\n"
        "  -v, --version         Show the version.\n"
        "\n"
        "A PDF for each project in a folder:\n"
        "  for f in *.rpp; do mixscribe --pdf \"${f%.rpp}.pdf\" \"$f\"; done\n");
}

bool NoDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // A variable set to an empty string counts as unset; either one with a value is enough for a
    // display.
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return false;
#endif
}

int RunPdfCommand(const CommandLine &command)
{
    // The stored preferences and last template, read only: the command line changes no
    // setting.
    LoadSettings();
    // Done before the request is built, since CachePageRequest copies the preferences as they
    // stand then.
    if (!command.reaperResources.isEmpty())
        SetReaperResources(command.reaperResources);
    const ConversionOutcome outcome
        = RunConversion(CachePageRequest(command.projectPath, command.templatePath));
    // The read result comes first because the generated result means nothing after a failed read.
    if (!outcome.read.ok()) {
        PrintError(outcome.read.message());
        return ExitFailed;
    }
    if (!outcome.generated.ok()) {
        PrintError(outcome.generated.message);
        return ExitFailed;
    }

    QWebEngineProfile profile; // off the record: leaves nothing behind
    // Declared after the profile so that it is destroyed before it; a page must not outlive its
    // profile.
    QWebEnginePage page(&profile);
    QEventLoop loop;
    // Starts as failed, so only a write that reports no error changes it.
    int status = ExitFailed;
    // Lets only the first loadFinished count, so a repeated signal cannot start a second write.
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
        if (loaded)
            return;
        loaded = true;
        if (!ok) {
            PrintError(QCoreApplication::translate("mixscribe", "%1: the page could not be loaded")
                           .arg(outcome.shownPath));
            loop.quit();
            return;
        }
        // An empty error string means success; either way the callback ends the loop, and the page
        // must live until then.
        WritePagePdf(&page, command.pdfPath, PdfPageLayout(), [&](const QString &error) {
            if (error.isEmpty())
                status = ExitOk;
            else
                PrintError(error);
            loop.quit();
        });
    });
    page.load(QUrl::fromLocalFile(QFileInfo(outcome.shownPath).absoluteFilePath()));
    // Blocks here until a callback quits the loop, which keeps the locals captured by reference
    // alive.
    loop.exec();
    return status;
}

} // namespace mixscribe
