#include "commandline.h"
#include "frmmain.h"
#include "toolkit.h"

#include <QApplication>

#include <cstdio>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

QStringList Arguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

QtMessageHandler DefaultMessages = nullptr;

void QuietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    if (DefaultMessages)
        DefaultMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace mixscribe;
    // Read before Qt starts: --pdf chooses the window system, and --help needs none at all.
    const CommandLine command = ParseCommandLine(Arguments(argc, argv));
    switch (command.action) {
    case CommandLine::Help:
        std::fputs(CommandLineHelp().toLocal8Bit().constData(), stdout);
        return ExitOk;
    case CommandLine::Version:
        std::printf("mixscribe %s\n", MIXSCRIBE_VERSION);
        return ExitOk;
    case CommandLine::UsageError:
        std::fprintf(stderr, "mixscribe: %s\nTry 'mixscribe --help'.\n",
            command.error.toLocal8Bit().constData());
        return ExitUsage;
    case CommandLine::Pdf:
        // A PDF needs no window, so it needs no desktop session either.
        if (NoDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Standard error is for what went wrong with the PDF; the browser engine reports its
        // start-up without a display (no OpenGL) as a warning, whatever the logging rules say.
        DefaultMessages = qInstallMessageHandler(QuietMessages);
        break;
    case CommandLine::Window:
        break;
    }

#if defined(Q_OS_UNIX)
    // The browser view's sandbox refuses to run as root; a user's own account keeps it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    // The browser engine shares its drawing contexts with the windows; asked for before the
    // application exists, it need not warn about it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(ApplicationTitle());
    QCoreApplication::setApplicationName(ApplicationTitle());
    QCoreApplication::setApplicationVersion(QStringLiteral(MIXSCRIBE_VERSION));

    if (command.action == CommandLine::Pdf)
        return RunPdfCommand(command);

    frmMain window;
    if (command.projectPath.isEmpty())
        window.ShowHelp();
    else
        window.openProject(command.projectPath, command.templatePath);
    window.show();
    return app.exec();
}
