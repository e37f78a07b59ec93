// --compare and --text: the converter's commands for versions of a session.

#include "comparecommand.h"

#include "commandlinehost.h"
#include "modeltext.h"
#include "projectreader.h"
#include "sessioncompare.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace mixscribe {

namespace {

enum ExitStatus { ExitDone = 0, ExitFailed = 1 };

// False when either file is missing: canonicalFilePath() is empty for a missing file, so without
// this test two missing paths would count as one file. A page that does not exist yet can
// therefore be written, and a missing project is left for ReadProject to report.
bool SameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (!fa.exists() || !fb.exists())
        return false;
    // Canonical paths have links and dot segments resolved, so takes/../song.rpp and song.rpp
    // match.
    return fa.canonicalFilePath() == fb.canonicalFilePath();
}

void WriteOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int RunCompare(const CompareRequest &given, ErrorPrinter printError)
{
    // The copy gets the default template filled in before the overwrite guard below, so that
    // template is guarded too.
    CompareRequest request = given;
    if (request.templatePath.isEmpty())
        request.templatePath = QCoreApplication::applicationDirPath()
            + QStringLiteral("/templates/") + DefaultChangeTemplateName();
    // --force replaces pages, never the files being compared or the template.
    if (!request.json) {
        for (const QString *input : { &request.oldPath, &request.newPath, &request.templatePath }) {
            if (SameFile(request.output, *input)) {
                printError(
                    QStringLiteral("%1: not written: it is the %2 of this comparison")
                        .arg(QDir::toNativeSeparators(request.output),
                            input == &request.templatePath ? QStringLiteral("template")
                                                           : QStringLiteral("project file")));
                return ExitFailed;
            }
        }
    }
    ProjectModel oldModel;
    ProjectModel newModel;
    bool readBoth = true;
    for (const auto &[model, path] :
        { std::pair<ProjectModel *, const QString *> { &oldModel, &request.oldPath },
            std::pair<ProjectModel *, const QString *> { &newModel, &request.newPath } }) {
        // Both are read even when the first fails, so that one run names every file to mend.
        const ReadResult read = ReadProject(*model, *path);
        if (!read.ok()) {
            printError(read.message());
            readBoth = false;
        }
    }
    if (!readBoth)
        return ExitFailed;
    // The order is old, then new, here and in CompareModels; swapping the models would report the
    // changes backwards.
    ChangePage page { request.oldPath, request.newPath, CompareModels(oldModel, newModel) };
    // JSON goes to standard output, so it needs neither a template nor the overwrite question and
    // leaves before the host is made.
    if (request.json) {
        WriteOut(ChangesToJson(page.OldFile, page.NewFile, page.Changes));
        return ExitDone;
    }
    CommandLineHost host(request.force);
    const GenerateResult written
        = GenerateChangePage(page, request.output, request.templatePath, host);
    // Cancelled is the outcome when the host, which answers with the --force flag, refuses to
    // replace a page. Failed leaves the switch to print the generator's own message.
    switch (written.status) {
    case GenerateResult::Written:
        return ExitDone;
    case GenerateResult::Cancelled:
        printError(QStringLiteral("%1: already exists and was left alone; use --force to replace "
                                  "it")
                       .arg(QDir::toNativeSeparators(request.output)));
        return ExitFailed;
    case GenerateResult::Failed:
        break;
    }
    printError(written.message);
    return ExitFailed;
}

int RunText(const QString &project, ErrorPrinter printError)
{
    ProjectModel model;
    const ReadResult read = ReadProject(model, project);
    if (!read.ok()) {
        printError(read.message());
        return ExitFailed;
    }
    // Written after the read has succeeded, so a failed read leaves standard output empty.
    WriteOut(ModelToText(model));
    return ExitDone;
}

} // namespace mixscribe
