#include "frmmain.h"
#include "toolkit.h"

#include <QApplication>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

int main(int argc, char *argv[])
{
#if defined(Q_OS_UNIX)
    // The browser view's sandbox refuses to run as root; a user's own account keeps it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(mixscribe::ApplicationTitle());
    QCoreApplication::setApplicationName(mixscribe::ApplicationTitle());
    QCoreApplication::setApplicationVersion(QStringLiteral(MIXSCRIBE_VERSION));

    mixscribe::frmMain window;
    window.ShowHelp();
    window.show();
    return app.exec();
}
