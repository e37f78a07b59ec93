#pragma once

#include "projectmodel.h"

#include <QDateTime>
#include <QString>

namespace mixscribe {

/// The three display preferences the value formats read at every conversion. The texts are the
/// words the preferences dialog offers: ListSeparator "<BR>", "Space", "Comma" or "Tab";
/// DateFormat and TimeFormat "Short" or "Long".
struct DisplayPreferences
{
    QString ListSeparator = QStringLiteral("<BR>");
    QString DateFormat = QStringLiteral("Short");
    QString TimeFormat = QStringLiteral("Short");
};

/// The process-wide preferences of the running program (set by the settings store and the
/// preferences dialog, read by each conversion).
DisplayPreferences &Preferences();

/// Where the generator needs its caller: the window answers with a message box and its view,
/// the command line with its options, tests with a fake. The generator itself never opens a
/// window.
class GeneratorHost
{
public:
    virtual ~GeneratorHost() = default;
    /// The output file exists. Return true to replace it; false ends the conversion with
    /// nothing read, written or shown. `title` and `text` are the question to put to a user.
    virtual bool ConfirmOverwrite(const QString &outputPath, const QString &title,
                                  const QString &text) = 0;
    /// The page at `path` has been written; show it.
    virtual void ShowDocument(const QString &path) = 0;
};

struct [[nodiscard]] GenerateResult
{
    enum Status { Written, Cancelled, Failed };
    Status status = Written;
    /// For Failed: "<file>: <what>" naming the template or output file and the reason.
    QString message;

    bool ok() const { return status == Written; }
};

/// Expands the template at `templatePath` against `model` and writes the page to `outputPath`
/// (replaced atomically: a failure leaves an existing file as it was), then calls
/// host.ShowDocument(outputPath). `now` is the date and time the page shows.
GenerateResult GenerateDocument(const ProjectModel &model, const QString &outputPath,
                                const QString &templatePath, const DisplayPreferences &prefs,
                                GeneratorHost &host,
                                const QDateTime &now = QDateTime::currentDateTime());

} // namespace mixscribe
