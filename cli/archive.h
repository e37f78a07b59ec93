#pragma once

// mixscribe-convert -r: every project under a folder converted into the same tree of pages, with
// a catalogue of them all (index.htm) and its rows as data (index.json).

#include "valueformats.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mixscribe {

struct CatalogueOptions
{
    QString root;
    QString out;
    QString templatePath; // of the projects' pages
    QString catalogueTemplatePath;
    DisplayPreferences prefs;
    QDateTime fixedTime; // the pages' date and time when valid
    bool force = false;
    bool quiet = false;
    int workers = 1;
};

/// The project files under `root`, relative to it with '/' between folders, sorted: names
/// ending in ".rpp" or ".RPP", outside folders named "Backups". Symbolic links are not followed
/// (what a link inside the folder points to is found where it is, once), and hidden files and
/// folders are left out.
QStringList FindProjects(const QString &root);

/// Converts the archive and writes its catalogue; messages go to standard error. Returns
/// whether every project has its page of this run and the catalogue was written.
bool ConvertArchive(const CatalogueOptions &options);

} // namespace mixscribe
