// The checks of a session before it is opened, as a table of rules: each has an id, a
// severity and one function over the model that adds its findings. The command line, the page
// and the catalogue render the same list.

#include "findings.h"

#include "valueformats.h"

#include <QStringBuilder>

#include <algorithm>
#include <functional>

namespace mixscribe {

namespace {

struct CheckInput
{
    const ProjectModel &model;
    const InstalledPlugins &plugins;
    const std::vector<PluginRec> &inventory;
    int tracks;
};

// What a check calls for each finding: the track (0 for the project), the subject, the text.
using Adder = std::function<void(int, const QString &, const QString &)>;

// `track 3 "Vox"`, or `track 3` for a track without a name; "the master" for 0.
QString TrackLabel(const ProjectModel &model, int t)
{
    if (t == 0)
        return QStringLiteral("the master");
    const QString &name = model.Tracks(t).Name;
    return name.isEmpty() ? QStringLiteral("track %1").arg(t)
                          : QStringLiteral("track %1 \"%2\"").arg(t).arg(name);
}

// "the master, track 2 and track 5"; long lists end in "and N more".
QString PlacesText(const ProjectModel &model, const std::vector<int> &places)
{
    constexpr size_t Shown = 4;
    QStringList parts;
    for (size_t n = 0; n < places.size() && n < Shown; ++n)
        parts << TrackLabel(model, places[n]);
    if (places.size() > Shown)
        parts << QStringLiteral("%1 more").arg(places.size() - Shown);
    const QString last = parts.takeLast();
    return parts.isEmpty() ? last
                           : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

bool TravelsWithFolder(const QString &file)
{
    if (file.startsWith(u'/') || file.startsWith(u'\\'))
        return false;
    if (file.size() >= 2 && file[1] == u':' && file[0].isLetter())
        return false;
    // Folder by folder, `\` separating them as much as `/`: a ".." below the start climbs out.
    int depth = 0;
    qsizetype from = 0;
    while (from <= file.size()) {
        qsizetype to = from;
        while (to < file.size() && file[to] != u'/' && file[to] != u'\\')
            ++to;
        const QStringView part = QStringView(file).mid(from, to - from);
        if (part == QLatin1StringView(".."))
            --depth;
        else if (!part.isEmpty() && part != QLatin1StringView("."))
            ++depth;
        if (depth < 0)
            return false;
        from = to + 1;
    }
    return true;
}

namespace {

QString ListKindName(PluginListKind kind)
{
    switch (kind) {
    case PluginListKind::Vst:
        return QStringLiteral("VST");
    case PluginListKind::Clap:
        return QStringLiteral("CLAP");
    case PluginListKind::Au:
        return QStringLiteral("AU");
    case PluginListKind::Js:
        return QStringLiteral("JS");
    case PluginListKind::Unchecked:
        break;
    }
    return QString();
}

// The media checks can find one thing for each of tens of thousands of files: their texts are
// made in one step each.
const QLatin1StringView MediaFile("media file ");

void MissingMedia(const CheckInput &in, const Adder &add)
{
    for (const MediaRec &m : in.model.Media) {
        if (!m.Found)
            add(0, m.File,
                m.Uses == 1 ? QString(MediaFile % m.File
                    % QLatin1StringView(" is missing: the take that uses it is silent"))
                            : QString(MediaFile % m.File % QLatin1StringView(" is missing: the ")
                                % QString::number(m.Uses)
                                % QLatin1StringView(" takes that use it are silent")));
    }
}

void MediaProblem(const CheckInput &in, const Adder &add)
{
    for (const MediaRec &m : in.model.Media) {
        if (const QString &problem = m.Header().Problem; !problem.isEmpty())
            add(0, m.File, MediaFile % m.File % QLatin1StringView(": ") % problem);
    }
}

void MediaOutside(const CheckInput &in, const Adder &add)
{
    for (const MediaRec &m : in.model.Media) {
        if (!TravelsWithFolder(m.File))
            add(0, m.File,
                MediaFile % m.File
                    % QLatin1StringView(" lies outside the project's folder: it does not travel "
                                        "with the folder"));
    }
}

void PluginMissing(const CheckInput &in, const Adder &add)
{
    for (const PluginRec &p : in.inventory) {
        const auto answer = in.plugins.find(
            p.Kind, ListKindOf(p.Kind) == PluginListKind::Js ? p.Name : p.File, p.Id);
        if (answer != InstalledPlugins::Answer::Missing
            && answer != InstalledPlugins::Answer::NotLoaded)
            continue;
        const QString what = answer == InstalledPlugins::Answer::Missing
            ? QStringLiteral("is not installed here")
            : QStringLiteral("is here but REAPER could not load it");
        const QString file = p.File.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(p.File);
        add(p.Places.empty() ? 0 : p.Places.front(), p.Name,
            QStringLiteral("plug-in %1%2 %3: it will be offline on %4")
                .arg(p.Name, file, what, PlacesText(in.model, p.Places)));
    }
}

void PluginsUnchecked(const CheckInput &in, const Adder &add)
{
    // One note per kind used, in the order of first use; then the lists that could not be read.
    std::vector<QString> kinds;
    std::vector<PluginListKind> listKinds;
    for (const PluginRec &p : in.inventory) {
        const PluginListKind kind = ListKindOf(p.Kind);
        if (std::find(kinds.begin(), kinds.end(), p.Kind) != kinds.end())
            continue;
        kinds.push_back(p.Kind);
        if (kind != PluginListKind::Unchecked)
            listKinds.push_back(kind);
        if (in.plugins.listed(kind))
            continue;
        const QString where = in.plugins.folder().isEmpty()
            ? QString()
            : QStringLiteral(" in %1").arg(in.plugins.folder());
        add(0, p.Kind,
            kind == PluginListKind::Unchecked
                ? QStringLiteral("%1 plug-ins are not checked against this machine").arg(p.Kind)
                : QStringLiteral("no list of %1 plug-ins was found%2: they were not checked")
                      .arg(ListKindName(kind), where));
    }
    for (const InstalledPlugins::Problem &problem : in.plugins.problems()) {
        if (std::find(listKinds.begin(), listKinds.end(), problem.kind) != listKinds.end())
            add(0, problem.file,
                QStringLiteral("the plug-in list %1 %2: its %3 plug-ins were not checked")
                    .arg(problem.file, problem.what, ListKindName(problem.kind)));
    }
}

void FxOffline(const CheckInput &in, const Adder &add)
{
    for (const FxRec &fx : in.model.MasterFx) {
        if (fx.Offline == FlagTrue)
            add(0, fx.Name, QStringLiteral("effect %1 on the master is offline").arg(fx.Name));
    }
    for (int t = 1; t <= in.tracks; ++t) {
        const int count = FxCountOf(in.model.Tracks(t));
        for (int n = 1; n <= count; ++n) {
            const FxRec &fx = in.model.Fx(t, n);
            if (fx.Offline == FlagTrue)
                add(t, fx.Name,
                    QStringLiteral("effect %1 on %2 is offline")
                        .arg(fx.Name, TrackLabel(in.model, t)));
        }
    }
}

void FxChainBypassed(const CheckInput &in, const Adder &add)
{
    for (int t = 1; t <= in.tracks; ++t) {
        const TrackRec &track = in.model.Tracks(t);
        if (!track.FxEnabled && FxCountOf(track) > 0)
            add(t, track.Name,
                // In one step: a name may hold "%1" itself.
                FxCountOf(track) == 1
                    ? QStringLiteral("the effect chain of %1 is bypassed: its effect does not play")
                          .arg(TrackLabel(in.model, t))
                    : QStringLiteral(
                        "the effect chain of %1 is bypassed: its %2 effects do not play")
                          .arg(TrackLabel(in.model, t), QString::number(FxCountOf(track))));
    }
}

void TrackArmed(const CheckInput &in, const Adder &add)
{
    for (int t = 1; t <= in.tracks; ++t) {
        const TrackRec &track = in.model.Tracks(t);
        if (track.RecArm == FlagTrue)
            add(t, track.Name,
                QStringLiteral("%1 is armed for recording").arg(TrackLabel(in.model, t)));
    }
}

void TrackSilent(const CheckInput &in, const Adder &add)
{
    for (int t = 1; t <= in.tracks; ++t) {
        const TrackRec &track = in.model.Tracks(t);
        if (ItemCountOf(track) == 0 || track.MasterSend == FlagTrue
            || !track.HardwareOutputs.empty())
            continue;
        bool sends = false;
        const int routes = RouteCountOf(track);
        for (int n = 1; n <= routes && !sends; ++n)
            sends = in.model.Routes(t, n).Direction == QLatin1StringView("S");
        if (!sends)
            add(t, track.Name,
                QStringLiteral("%1 has items but sends nowhere (no master or parent send, no "
                               "sends, no hardware outputs): it is not heard")
                    .arg(TrackLabel(in.model, t)));
    }
}

void Solo(const CheckInput &in, const Adder &add)
{
    for (int t = 1; t <= in.tracks; ++t) {
        const TrackRec &track = in.model.Tracks(t);
        if (track.Solo == FlagTrue)
            add(t, track.Name,
                QStringLiteral("%1 is soloed: the other tracks are silent")
                    .arg(TrackLabel(in.model, t)));
    }
}

void MasterMuted(const CheckInput &in, const Adder &add)
{
    const ProjectInfoRec &info = in.model.ProjectInfo;
    if (info.MasterMute)
        add(0, QStringLiteral("Master"), QStringLiteral("the master is muted: nothing is heard"));
    else if (info.MasterVolumeRead && info.MasterVolume == 0)
        add(0, QStringLiteral("Master"),
            QStringLiteral("the master's volume is -inf dB: nothing is heard"));
}

void AutomationWrite(const CheckInput &in, const Adder &add)
{
    for (int t = 1; t <= in.tracks; ++t) {
        const TrackRec &track = in.model.Tracks(t);
        if (track.AutomationMode >= 3 && track.AutomationMode <= 5)
            add(t, track.Name,
                QStringLiteral("%1 is in %2 automation mode: playing it rewrites its envelopes")
                    .arg(TrackLabel(in.model, t), AutomationModeText(track.AutomationMode)));
    }
}

void TempoMapBypassed(const CheckInput &in, const Adder &add)
{
    // As the page says: a bypassed map without a tempo change changes nothing that plays.
    if (!in.model.ProjectInfo.TempoMapActive && !in.model.TempoChanges.empty())
        add(0, QString(),
            QStringLiteral("the tempo map is bypassed: the project plays at its base tempo"));
}

void MediaUnchecked(const CheckInput &in, const Adder &add)
{
    if (const int n = in.model.MediaUnchecked; n > 0)
        add(0, QString(),
            QStringLiteral("%1 media %2 not checked within the time allowed")
                .arg(n)
                .arg(n == 1 ? QStringLiteral("header was") : QStringLiteral("headers were")));
}

struct RuleRow
{
    const char *id;
    Severity severity;
    void (*check)(const CheckInput &, const Adder &);
};

const RuleRow Rules[] = {
    { "missing-media", Severity::Error, MissingMedia },
    { "media-problem", Severity::Error, MediaProblem },
    { "media-outside", Severity::Warning, MediaOutside },
    { "plugin-missing", Severity::Error, PluginMissing },
    { "plugins-unchecked", Severity::Note, PluginsUnchecked },
    { "fx-offline", Severity::Warning, FxOffline },
    { "fx-chain-bypassed", Severity::Warning, FxChainBypassed },
    { "track-armed", Severity::Warning, TrackArmed },
    { "track-silent", Severity::Warning, TrackSilent },
    { "solo", Severity::Warning, Solo },
    { "master-muted", Severity::Error, MasterMuted },
    { "automation-write", Severity::Warning, AutomationWrite },
    { "tempo-map-bypassed", Severity::Note, TempoMapBypassed },
    { "media-unchecked", Severity::Note, MediaUnchecked },
};

} // namespace

QString SeverityText(Severity severity)
{
    switch (severity) {
    case Severity::Error:
        return QStringLiteral("error");
    case Severity::Warning:
        return QStringLiteral("warning");
    case Severity::Note:
        break;
    }
    return QStringLiteral("note");
}

const QStringList &FindingIds()
{
    static const QStringList ids = [] {
        QStringList list;
        for (const RuleRow &rule : Rules)
            list << QString::fromLatin1(rule.id);
        return list;
    }();
    return ids;
}

std::vector<Finding> CheckProject(const ProjectModel &model, const InstalledPlugins &plugins,
    const std::vector<PluginRec> &inventory)
{
    std::vector<Finding> findings;
    const CheckInput in { model, plugins, inventory, TrackCountOf(model) };
    for (const RuleRow &rule : Rules) {
        const QString id = QString::fromLatin1(rule.id);
        rule.check(in, [&](int track, const QString &subject, const QString &text) {
            findings.push_back({ id, rule.severity, track, subject, text });
        });
    }
    return findings;
}

std::vector<Finding> CheckProject(const ProjectModel &model, const InstalledPlugins &plugins)
{
    return CheckProject(model, plugins, PluginInventory(model));
}

Finding UnreadableFinding(const QString &file, const QString &message)
{
    return { QStringLiteral("unreadable"), Severity::Error, 0, file, message };
}

std::vector<Finding> WithoutIgnored(std::vector<Finding> findings, const QStringList &ignored)
{
    if (!ignored.isEmpty())
        findings.erase(std::remove_if(findings.begin(), findings.end(),
                           [&](const Finding &f) { return ignored.contains(f.Id); }),
            findings.end());
    return findings;
}

const std::vector<Finding> &PageFindings::list() const
{
    if (!m_made) {
        m_list = CheckProject(m_model, *RunPlugins(), m_facts.plugins());
        m_counts = CountFindings(m_list);
        m_made = true;
    }
    return m_list;
}

const FindingCounts &PageFindings::counts() const
{
    list();
    return m_counts;
}

FindingCounts CountFindings(const std::vector<Finding> &findings)
{
    FindingCounts counts;
    for (const Finding &f : findings) {
        switch (f.Level) {
        case Severity::Error:
            ++counts.errors;
            break;
        case Severity::Warning:
            ++counts.warnings;
            break;
        case Severity::Note:
            ++counts.notes;
            break;
        }
    }
    return counts;
}

} // namespace mixscribe
