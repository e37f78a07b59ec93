#pragma once

// The converter's batches: the projects of -d and of a catalogue, converted one at a time or on
// workers, with the same pages, messages and outcome either way.

#include "documentgenerator.h"
#include "projectmodel.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdio>

namespace mixscribe {

/// Messages quote names, values and paths from the user's files. Their control characters (a
/// NUL, an escape sequence) are shown as \xNN, so that they neither cut a message short nor
/// drive the terminal.
void PrintError(const QString &text);
/// The same shown text and a line break, to `to`.
void PrintLine(std::FILE *to, const QString &text);

QString Native(const QString &path);

struct Job
{
    QString project;
    QString output;
    /// The page at `output` may be replaced without --force (a catalogue's own page).
    bool mayReplace = false;
};

// What a batch needs to convert each of its projects.
struct Batch
{
    QList<Job> jobs;
    QString templatePath;
    DisplayPreferences prefs;
    QDateTime fixedTime;
    bool force = false;
};

struct JobResult
{
    bool written = false;
    bool read = false; // the worker's model holds this project
    QString message; // for the user; empty when the page was written
};

/// What a caller of ConvertInParallel sees of the batch as it goes.
class BatchObserver
{
public:
    virtual ~BatchObserver() = default;
    /// On the worker's thread, right after job `k` was converted, with the worker's model
    /// (which holds the project when result.read).
    virtual void converted(qsizetype k, const ProjectModel &model, const JobResult &result) = 0;
    /// On the calling thread, for each job in order once it is done; prints its message by
    /// default.
    virtual void finished(qsizetype k, const JobResult &result);
    /// On the calling thread, about ten times a second while it waits for the next job.
    virtual void waiting() { }
};

/// One project after the other, each message as soon as its project is done. Returns whether
/// every page was written.
bool ConvertInTurn(const Batch &batch);

/// The projects on `workers` threads, each with a model of its own, with the pages, messages
/// and outcome of ConvertInTurn; pages are put in place in groups (PageGroup).
bool ConvertInParallel(const Batch &batch, int workers, BatchObserver *observer = nullptr);

} // namespace mixscribe
