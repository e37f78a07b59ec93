#pragma once

#include "documentgenerator.h"
#include "projectreader.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>

namespace mixscribe {

/// One conversion of a project into a page, complete in itself so that it can run on any
/// thread: it names its files and carries its own copy of the preferences.
struct ConversionRequest
{
    QString projectPath;
    /// Set for a change page: the version `projectPath` is compared against, read first.
    /// `templatePath` is then a change template.
    QString oldProjectPath;
    QString outputPath;
    QString templatePath;
    DisplayPreferences prefs;
    /// True for pages the program owns or was told to rewrite (the cache page, the output of a
    /// page that follows its project); false asks before an existing output file is replaced.
    bool replaceWithoutAsking = false;
    QDateTime now = QDateTime::currentDateTime();
};

/// What came of a ConversionRequest. The generator's host calls are recorded, not acted on:
/// the caller shows the page, or asks the recorded question and runs the request again.
struct ConversionOutcome
{
    ReadResult read;
    /// Meaningful only when `read` succeeded.
    GenerateResult generated { GenerateResult::Cancelled, QString() };
    /// The page the generator asked to have shown; empty when none was written.
    QString shownPath;
    /// The generator's overwrite question, when it asked one the request did not answer. The
    /// generation then stopped with nothing written.
    QString questionTitle;
    QString questionText;

    bool ok() const { return read.ok() && generated.ok(); }
    bool needsAnswer() const { return read.ok() && !questionText.isEmpty(); }
};

/// Reads the project into a model of its own and expands the template against it; for a change
/// page reads both versions, the older first, and writes their changes with the change
/// template. `read` is then the first failure. Touches no process-wide state and opens no
/// window, so it may run on a worker thread.
ConversionOutcome RunConversion(const ConversionRequest &request);

/// The page of `projectPath` in the per-user cache folder: one file per absolute project path,
/// named after the project so that a user who finds it knows what it is. Creates the folder.
/// A ".txt" template gives a ".txt" page, so the view shows it as the text it is.
QString CachePagePath(const QString &projectPath, const QString &templatePath);

/// What a copy of a page made with `templatePath` is saved as: the suffix and the file dialog's
/// filter ("CSV Files (*.csv)|*.csv"). A page of a data format keeps its format's suffix; every
/// other page, a ".txt" template's included, is offered as ".htm", as it always was.
struct SavedPageKind
{
    QString suffix; // ".csv", ".htm", ...
    QString filter;
};
SavedPageKind SavedPageKindFor(const QString &templatePath);

/// A project's conversion into its cache page, the program's own file, with `templatePath` or
/// else the last template used, and the preferences as they are now.
ConversionRequest CachePageRequest(const QString &projectPath, const QString &templatePath);

/// The default change template: the program's templates folder, beside the default template.
QString DefaultChangeTemplateFile();

/// The change page from `oldPath` to `newPath` in the cache folder: one file per pair of
/// absolute paths, named after the newer project; ".txt" with a ".txt" template. Creates the
/// folder.
QString ChangePagePath(const QString &oldPath, const QString &newPath, const QString &templatePath);

/// The change page from `oldPath` to `newPath` in the cache folder, with `templatePath` or else
/// the default change template, replaced without asking like every cache page.
ConversionRequest ChangePageRequest(
    const QString &oldPath, const QString &newPath, const QString &templatePath = QString());

/// Runs conversions one at a time off the window's thread and reports each on the thread
/// that owns the runner.
class ConversionRunner : public QObject
{
    Q_OBJECT
public:
    explicit ConversionRunner(QObject *parent = nullptr);
    ~ConversionRunner() override;

    /// Starts `request` now when the runner is idle; otherwise it runs after those started
    /// before it. `tag` comes back with the outcome.
    void start(const ConversionRequest &request, int tag);

signals:
    void finished(const mixscribe::ConversionRequest &request,
        const mixscribe::ConversionOutcome &outcome, int tag);

private:
    void launch(const ConversionRequest &request, int tag);
    void onDone();

    struct Job
    {
        ConversionRequest request;
        int tag = 0;
    };
    QFutureWatcher<ConversionOutcome> m_watcher;
    Job m_running;
    bool m_busy = false;
    QList<Job> m_waiting;
};

} // namespace mixscribe
