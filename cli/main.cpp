#include "modeljson.h"
#include "projectreader.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace mixscribe;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mixscribe-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIXSCRIBE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Documents REAPER projects."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print the project model as JSON."));
    parser.addOption(json);
    parser.addPositionalArgument(QStringLiteral("project"), QStringLiteral("The .rpp file."));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (!parser.isSet(json) || args.size() != 1) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    const ReadResult result = ReadProject(args.first());
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", result.message().toLocal8Bit().constData());
        return 1;
    }
    const QByteArray out = ModelToJson(Model());
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
