#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace mixscribe {

/// The kinds of plug-in that this machine's lists can answer for, as a project names them.
enum class PluginListKind { Vst, Clap, Au, Js, Unchecked };

/// The kind whose lists answer for an effect of kind `fxKind` ("VST", "CLAP", "AU", "JS");
/// Unchecked for any other ("DX", "LV2", ...).
PluginListKind ListKindOf(const QString &fxKind);

/// What this machine's REAPER knows of its plug-ins: the lists in its resource folder (the
/// VST/VST3, CLAP and AU caches, the JS Effects folder and reaper-jsfx.ini), read at once.
class InstalledPlugins
{
public:
    /// No lists at all: every kind is unchecked.
    InstalledPlugins() = default;

    /// Reads the lists in `resourceFolder`. Never fails: a kind without a list is unchecked,
    /// and a list that cannot be read or is no list of its kind is one of problems().
    static InstalledPlugins Read(const QString &resourceFolder);

    enum class Answer { Installed, NotLoaded, Missing, Unchecked };
    /// Whether the effect of kind `fxKind`, with its file token `file` (for JS its path, the
    /// effect's name), and for VST its `id`, is installed here; NotLoaded for a VST that REAPER
    /// found but could not load; Unchecked where no list of its kind was read.
    Answer find(const QString &fxKind, const QString &file, const QString &id) const;
    /// Whether a list of the kind was read.
    bool listed(PluginListKind kind) const;

    struct Problem
    {
        PluginListKind kind;
        QString file; // the list, a native path
        QString what; // "cannot be read: Permission denied", "has no [vstcache] section"
    };
    const std::vector<Problem> &problems() const { return m_problems; }
    /// The folder read, a native path; empty for none.
    const QString &folder() const { return m_folder; }

private:
    QString m_folder;
    bool m_listed[4] = {};
    QSet<QString> m_vstKeys; // normalised file names of the plug-ins REAPER loaded
    QSet<QString> m_vstIds;
    QSet<QString> m_vstNotLoaded; // normalised file names found but not loaded
    QSet<QString> m_clapIds;
    QSet<QString> m_auNames;
    QSet<QString> m_jsPaths; // of reaper-jsfx.ini, in lower case, '/' between folders
    QString m_effects; // the Effects folder, absolute; empty for none
    std::vector<Problem> m_problems;
};

/// REAPER's resource folder on this platform: ~/.config/REAPER, %APPDATA%\REAPER or
/// ~/Library/Application Support/REAPER.
QString DefaultReaperResources();

/// The resource folder whose lists this run's pages and checks use; empty for the platform's
/// default. Lists read for another folder are dropped.
void SetReaperResources(const QString &folder);

/// Drops the lists read so far: the next RunPlugins() reads them again (the window's Reload, after
/// a plug-in was installed).
void ForgetRunPlugins();

/// This run's lists, read on the first call after SetReaperResources (or at all) and shared by
/// every page and check after it; safe to call from several threads.
std::shared_ptr<const InstalledPlugins> RunPlugins();

} // namespace mixscribe
