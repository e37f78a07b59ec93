#include "conversion.h"

#include "sessioncompare.h"
#include "settingsstore.h"
#include "toolkit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace mixscribe {

namespace {

// The generator's host on a worker thread: nothing there may touch a window, so the calls
// are written down for the window's thread to act on afterwards.
class RecordingHost : public GeneratorHost
{
public:
    // `outcome` is held by reference and must outlive the host; the functions below declare it
    // first for that reason.
    RecordingHost(bool replaceWithoutAsking, ConversionOutcome &outcome)
        : m_replace(replaceWithoutAsking), m_outcome(outcome)
    { }
    bool ConfirmOverwrite(const QString &, const QString &title, const QString &text) override
    {
        // Answered here, the question is not recorded, so needsAnswer() stays false for pages that
        // may be replaced.
        if (m_replace)
            return true;
        m_outcome.questionTitle = title;
        m_outcome.questionText = text;
        return false;
    }
    void ShowDocument(const QString &path) override { m_outcome.shownPath = path; }

private:
    bool m_replace;
    ConversionOutcome &m_outcome;
};

} // namespace

namespace {

QString CacheFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/pages");
    QDir().mkpath(folder);
    return folder;
}

// Gives differing spellings of a path one form before it is hashed: "/a/b/../song.rpp" becomes
// "/a/song.rpp". Symbolic links are not resolved, so a project reached through one gets a page of
// its own.
QString AbsoluteClean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The first 16 of SHA-1's 40 hex digits, 64 bits, which keep projects of the same name in
// different folders apart.
QByteArray ShortHash(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
}

// A page in a text or data format is the window's copy as text, so that the view shows it as
// the text it is, rather than as HTML or not at all (it offers a CSV file for download).
QString PageSuffix(const QString &templatePath)
{
    return EscapingForTemplate(templatePath) == ValueEscaping::Html ? QStringLiteral("htm")
                                                                    : QStringLiteral("txt");
}

} // namespace

SavedPageKind SavedPageKindFor(const QString &templatePath)
{
    QString name;
    switch (EscapingForTemplate(templatePath)) {
    case ValueEscaping::Csv:
        name = QCoreApplication::translate("frmMain", "CSV Files");
        break;
    case ValueEscaping::Tsv:
        name = QCoreApplication::translate("frmMain", "TSV Files");
        break;
    case ValueEscaping::Markdown:
        name = QCoreApplication::translate("frmMain", "Markdown Files");
        break;
    case ValueEscaping::Json:
        name = QCoreApplication::translate("frmMain", "JSON Files");
        break;
    default:
        name = QCoreApplication::translate("frmMain", "HTML Files");
        break;
    }
    // The suffix a batch gives such a page.
    const QString suffix = PageSuffixFor(templatePath);
    return { suffix, QStringLiteral("%1 (*%2)|*%2").arg(name, suffix) };
}

namespace {

ConversionOutcome RunComparison(const ConversionRequest &request)
{
    ConversionOutcome outcome;
    ChangePage page;
    {
        // One model at a time would do for the reading, but the comparison needs both.
        ProjectModel oldModel;
        ProjectModel newModel;
        outcome.read = ReadProject(oldModel, request.oldProjectPath);
        // `generated` still holds its initial Cancelled here, so the outcome is not ok() and
        // nothing has been written.
        if (!outcome.read.ok())
            return outcome;
        outcome.read = ReadProject(newModel, request.projectPath);
        if (!outcome.read.ok())
            return outcome;
        page.OldFile = request.oldProjectPath;
        page.NewFile = request.projectPath;
        page.Changes = CompareModels(oldModel, newModel);
    }
    // The page outlives the block above, so both models are already freed while it is written.
    RecordingHost host(request.replaceWithoutAsking, outcome);
    outcome.generated = GenerateChangePage(page, request.outputPath, request.templatePath, host);
    return outcome;
}

} // namespace

ConversionOutcome RunConversion(const ConversionRequest &request)
{
    if (!request.oldProjectPath.isEmpty())
        return RunComparison(request);
    ConversionOutcome outcome;
    ProjectModel model;
    outcome.read = ReadProject(model, request.projectPath);
    if (!outcome.read.ok())
        return outcome;
    RecordingHost host(request.replaceWithoutAsking, outcome);
    outcome.generated = GenerateDocument(
        model, request.outputPath, request.templatePath, request.prefs, host, request.now);
    // The view offers a CSV page for download rather than showing it: a page of a data format
    // written elsewhere is shown through a copy as text.
    if (outcome.generated.ok() && !outcome.shownPath.isEmpty()
        && FormatsWholeValues(EscapingForTemplate(request.templatePath))) {
        const QString copy = CachePagePath(request.projectPath, request.templatePath);
        if (QFileInfo(copy) != QFileInfo(outcome.shownPath)) {
            QFile::remove(copy);
            if (QFile::copy(outcome.shownPath, copy))
                outcome.shownPath = copy;
        }
    }
    return outcome;
}

QString CachePagePath(const QString &projectPath, const QString &templatePath)
{
    const QString absolute = AbsoluteClean(projectPath);
    const QByteArray hash = ShortHash(absolute);
    const QString suffix = PageSuffix(templatePath);
    // The four values go in with one arg() call, so a "%1" in a project's name is not taken for a
    // placeholder. "song.v2.rpp" keeps "song.v2" in front of the hash.
    return QDir::toNativeSeparators(QStringLiteral("%1/%2-%3.%4")
                                        .arg(CacheFolder(), QFileInfo(absolute).completeBaseName(),
                                            QString::fromLatin1(hash), suffix));
}

QString DefaultChangeTemplateFile()
{
    return ProgramFile(QStringLiteral("templates/") + QString(DefaultChangeTemplateName()));
}

// The order of the pair matters: comparing A to B and B to A gives two different files.
QString ChangePagePath(const QString &oldPath, const QString &newPath, const QString &templatePath)
{
    const QString newer = AbsoluteClean(newPath);
    // A line break cannot be part of either path, so no two pairs give the same text.
    const QByteArray hash = ShortHash(AbsoluteClean(oldPath) + QLatin1Char('\n') + newer);
    return QDir::toNativeSeparators(QStringLiteral("%1/%2-changes-%3.%4")
                                        .arg(CacheFolder(), QFileInfo(newer).completeBaseName(),
                                            QString::fromLatin1(hash), PageSuffix(templatePath)));
}

ConversionRequest ChangePageRequest(
    const QString &oldPath, const QString &newPath, const QString &templatePath)
{
    ConversionRequest request;
    request.oldProjectPath = oldPath;
    request.projectPath = newPath;
    request.templatePath = templatePath.isEmpty() ? DefaultChangeTemplateFile() : templatePath;
    // Needs the template settled just above, because its suffix decides the page's.
    request.outputPath = ChangePagePath(oldPath, newPath, request.templatePath);
    request.prefs = Preferences();
    request.replaceWithoutAsking = true;
    return request;
}

ConversionRequest CachePageRequest(const QString &projectPath, const QString &templatePath)
{
    ConversionRequest request;
    request.projectPath = projectPath;
    request.templatePath = templatePath.isEmpty() ? LastUsedPaths().LastTemplateFile : templatePath;
    request.outputPath = CachePagePath(projectPath, request.templatePath);
    // Fetched here, on the caller's thread, so the worker uses the copy in the request.
    request.prefs = Preferences();
    request.replaceWithoutAsking = true;
    return request;
}

ConversionRunner::ConversionRunner(QObject *parent) : QObject(parent)
{
    connect(
        &m_watcher, &QFutureWatcher<ConversionOutcome>::finished, this, &ConversionRunner::onDone);
}

ConversionRunner::~ConversionRunner()
{
    // The worker holds nothing of ours, but its page must be complete before the program ends.
    m_waiting.clear();
    // Waiting alone would leave a finished notice that could reach a half-destroyed runner.
    // Neither the running job nor the dropped ones are reported.
    m_watcher.disconnect(this);
    m_watcher.waitForFinished();
}

// Call it on the runner's own thread: `m_busy` and `m_waiting` have no lock.
void ConversionRunner::start(const ConversionRequest &request, int tag)
{
    if (m_busy) {
        m_waiting.append(Job { request, tag });
        return;
    }
    launch(request, tag);
}

void ConversionRunner::launch(const ConversionRequest &request, int tag)
{
    m_busy = true;
    m_running = Job { request, tag };
    m_watcher.setFuture(QtConcurrent::run(RunConversion, request));
}

void ConversionRunner::onDone()
{
    if (!m_busy)
        return;
    // Copied before the next launch, which overwrites `m_running` and gives the watcher another
    // future.
    const Job done = m_running;
    const ConversionOutcome outcome = m_watcher.result();
    m_busy = false;
    // The next job starts before the signal, so a slot that calls start() cannot jump the queue:
    // with B and C waiting when A ends, B is launched and a new D lands behind C.
    if (!m_waiting.isEmpty()) {
        const Job next = m_waiting.takeFirst();
        launch(next.request, next.tag);
    }
    emit finished(done.request, outcome, done.tag);
}

} // namespace mixscribe
