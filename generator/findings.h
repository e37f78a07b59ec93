#pragma once

#include "pluginlists.h"
#include "projectmodel.h"
#include "sessionfacts.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace mixscribe {

enum class Severity { Error, Warning, Note };

/// "error", "warning" or "note".
QString SeverityText(Severity severity);

/// One thing a receiver of the session should know before opening it.
struct Finding
{
    QString Id; // "missing-media", "plugin-missing", ...
    Severity Level = Severity::Note;
    int Track = 0; // the track it concerns, 0 for the project
    QString Subject; // the file, plug-in or track name
    QString Text; // one line: what is wrong and what it does
};

/// The ids of every check, in the order their findings are listed.
const QStringList &FindingIds();

/// Whether a media file's path (as the project writes it) names the same file wherever the
/// project's folder goes: neither absolute on any system nor climbing out of the folder.
bool TravelsWithFolder(const QString &file);

struct FindingCounts
{
    int errors = 0;
    int warnings = 0;
    int notes = 0;
    int total() const { return errors + warnings + notes; }
};

/// The findings about `model` against this machine's `plugins`: by check in the order of
/// FindingIds(), within a check in the order of the model. `inventory` is the model's
/// PluginInventory. Reads nothing from disk. With `counts`, their CountFindings there too.
std::vector<Finding> CheckProject(const ProjectModel &model, const InstalledPlugins &plugins,
    const std::vector<PluginRec> &inventory, FindingCounts *counts = nullptr);
/// The same, with the inventory made here.
std::vector<Finding> CheckProject(const ProjectModel &model, const InstalledPlugins &plugins);

/// The finding for the project `file` that could not be read: id "unreadable", an error, the
/// file its subject and the reading's `message` its text.
Finding UnreadableFinding(const QString &file, const QString &message);

/// `findings` without those whose id is in `ignored`.
std::vector<Finding> WithoutIgnored(std::vector<Finding> findings, const QStringList &ignored);

FindingCounts CountFindings(const std::vector<Finding> &findings);

/// CountFindings(CheckProject(...)) without making the findings' texts.
FindingCounts CountProjectFindings(const ProjectModel &model, const InstalledPlugins &plugins,
    const std::vector<PluginRec> &inventory);
FindingCounts CountProjectFindings(const ProjectModel &model, const InstalledPlugins &plugins);

/// The findings a page shows, made when a token first asks for them against this run's lists
/// (RunPlugins()), so a template that shows none costs nothing; counts alone make no texts.
class PageFindings
{
public:
    PageFindings(const ProjectModel &model, const SessionFacts &facts)
        : m_model(model), m_facts(facts)
    { }
    const std::vector<Finding> &list() const;
    const FindingCounts &counts() const;

private:
    const ProjectModel &m_model;
    const SessionFacts &m_facts;
    mutable bool m_listMade = false;
    mutable bool m_countsMade = false;
    mutable std::vector<Finding> m_list;
    mutable FindingCounts m_counts;
};

} // namespace mixscribe
