// The checks of a session before it is opened, as a table of rules: each has an id, a
// severity and one function over the model that adds its findings. The command line, the page
// and the catalogue render the same list.

#include "findings.h"

#include "valueformats.h"

#include <QStringBuilder>

#include <algorithm>

namespace mixscribe {

namespace {

// What a check may read. The members are references, so a CheckInput is good only while RunRules'
// arguments live; the track count is taken once there, and the loops over tracks run from 1 up to
// and including it.
struct CheckInput
{
    const ProjectModel &model;
    const InstalledPlugins &plugins;
    const std::vector<PluginRec> &inventory;
    int tracks;
};

// Where a check puts its findings: each with its track (0 for the project), its subject and a
// function that makes its text. The counts of a page or a catalogue row need no texts, and a
// project can have a finding for each of tens of thousands of files: their texts are made only
// when the list is asked for.
class Out
{
public:
    // Into `list`, or only counted into `counts` when `list` is null.
    Out(std::vector<Finding> *list, FindingCounts *counts) : m_list(list), m_counts(counts) { }

    // Has to come before the first finding: until then m_count is null and there is no id. Only
    // the address of `id` is kept, so the caller's string must outlive the rule's check. Choosing
    // the counter here spares each finding the choice by severity.
    void startRule(const QString &id, Severity severity)
    {
        m_id = &id;
        m_severity = severity;
        m_count = severity == Severity::Error ? &m_counts->errors
            : severity == Severity::Warning   ? &m_counts->warnings
                                              : &m_counts->notes;
    }

    // Counts first, and calls `text` only when there is a list to fill. The call happens before
    // this returns, so a check's lambda may capture its loop variables by reference; it must not
    // do work that the count depends on, as a counting run skips it.
    template<typename MakeText>
    void operator()(int track, const QString &subject, const MakeText &text)
    {
        ++*m_count;
        if (m_list)
            m_list->push_back({ *m_id, m_severity, track, subject, text() });
    }

private:
    std::vector<Finding> *m_list;
    FindingCounts *m_counts;
    const QString *m_id = nullptr;
    Severity m_severity = Severity::Note;
    int *m_count = nullptr;
};

// `track 3 "Vox"`, or `track 3` for a track without a name; "the master" for 0.
QString TrackLabel(const ProjectModel &model, int t)
{
    if (t == 0)
        return QStringLiteral("the master");
    // The number is put in before the name, so a name that itself holds "%1" or "%2" is not taken
    // for a place marker.
    const QString &name = model.Tracks(t).Name;
    return name.isEmpty() ? QStringLiteral("track %1").arg(t)
                          : QStringLiteral("track %1 \"%2\"").arg(t).arg(name);
}

// "the master, track 2 and track 5"; long lists end in "and N more".
QString PlacesText(const ProjectModel &model, const std::vector<int> &places)
{
    // With six places, the first four are named and the rest become "2 more", giving "A, B, C, D
    // and 2 more". With exactly four, all are named and nothing is added.
    constexpr size_t Shown = 4;
    QStringList parts;
    for (size_t n = 0; n < places.size() && n < Shown; ++n)
        parts << TrackLabel(model, places[n]);
    if (places.size() > Shown)
        parts << QStringLiteral("%1 more").arg(places.size() - Shown);
    // The last part is taken off the list so that "and" stands before it alone; a single place
    // leaves the list empty and is returned as it is.
    const QString last = parts.takeLast();
    return parts.isEmpty() ? last
                           : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

// Decides from the text of the path alone, without looking at the disk. Absolute paths and paths
// that climb above their starting folder at any point give false; everything else, an empty path
// included, gives true.
bool TravelsWithFolder(const QString &file)
{
    if (file.startsWith(u'/') || file.startsWith(u'\\'))
        return false;
    // A drive letter counts even without a separator after it: both "C:\a.wav" and "C:a.wav" are
    // outside.
    if (file.size() >= 2 && file[1] == u':' && file[0].isLetter())
        return false;
    // Nearly every path of a session has no ".." at all, and then no part of it climbs: looked
    // for dot by dot, the fastest search there is for tens of thousands of paths.
    bool dots = false;
    for (qsizetype at = file.indexOf(u'.'); at >= 0 && !dots; at = file.indexOf(u'.', at + 1))
        dots = at + 1 < file.size() && file[at + 1] == u'.';
    // Two dots in a row are only a hint: "take..2.wav" gets past this line too, and the walk below
    // finds that none of its parts is exactly "..".
    if (!dots)
        return true;
    // Folder by folder, `\` separating them as much as `/`: a ".." below the start climbs out.
    int depth = 0;
    qsizetype from = 0;
    // The end itself is let in so that the last part, which has no separator after it, is looked
    // at as well. The loop still ends, because `from` is then set to one past the size.
    while (from <= file.size()) {
        qsizetype to = from;
        while (to < file.size() && file[to] != u'/' && file[to] != u'\\')
            ++to;
        const QStringView part = QStringView(file).mid(from, to - from);
        if (part == QLatin1StringView(".."))
            --depth;
        else if (!part.isEmpty() && part != QLatin1StringView("."))
            ++depth;
        // Tested after each part, not once at the end: "a/../b" goes 1, 0, 1 and stays inside,
        // while "../a" goes to -1 and is refused although its final depth would be 0.
        if (depth < 0)
            return false;
        from = to + 1;
    }
    return true;
}

namespace {

// Unchecked gives an empty string, which does not reach a text: PluginsUnchecked words that kind
// on its own and keeps it out of the kinds whose list problems it reports.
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

void MissingMedia(const CheckInput &in, Out &add)
{
    for (const MediaRec &m : in.model.Media) {
        if (!m.Found)
            add(0, m.File, [&] {
                // Each arm is turned into a QString because the two `%` chains have different
                // types, and the conditional needs a common one. Joining with `%` also leaves a
                // "%1" in a file name alone.
                return m.Uses == 1
                    ? QString(MediaFile % m.File
                        % QLatin1StringView(" is missing: the take that uses it is silent"))
                    : QString(MediaFile % m.File % QLatin1StringView(" is missing: the ")
                        % QString::number(m.Uses)
                        % QLatin1StringView(" takes that use it are silent"));
            });
    }
}

// Looks at every file, found or not, and passes on the header's own problem text. The media checks
// do not exclude each other, so one file can have a finding under several rules.
void MediaProblem(const CheckInput &in, Out &add)
{
    for (const MediaRec &m : in.model.Media) {
        if (const QString &problem = m.Header().Problem; !problem.isEmpty())
            add(0, m.File,
                [&] { return QString(MediaFile % m.File % QLatin1StringView(": ") % problem); });
    }
}

void MediaOutside(const CheckInput &in, Out &add)
{
    for (const MediaRec &m : in.model.Media) {
        if (!TravelsWithFolder(m.File))
            add(0, m.File, [&] {
                return QString(MediaFile % m.File
                    % QLatin1StringView(" lies outside the project's folder: it does not travel "
                                        "with the folder"));
            });
    }
}

void PluginMissing(const CheckInput &in, Out &add)
{
    for (const PluginRec &p : in.inventory) {
        // JS plug-ins are looked up by name, the other kinds by file. Only Missing and NotLoaded
        // make a finding; any other answer is passed over here.
        const auto answer = in.plugins.find(
            p.Kind, ListKindOf(p.Kind) == PluginListKind::Js ? p.Name : p.File, p.Id);
        if (answer != InstalledPlugins::Answer::Missing
            && answer != InstalledPlugins::Answer::NotLoaded)
            continue;
        // One finding per plug-in however many places use it: it is filed under the first place,
        // or the project when there is none, and the text names the others.
        add(p.Places.empty() ? 0 : p.Places.front(), p.Name, [&] {
            const QString what = answer == InstalledPlugins::Answer::Missing
                ? QStringLiteral("is not installed here")
                : QStringLiteral("is here but REAPER could not load it");
            const QString file = p.File.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(p.File);
            // All four values go in with a single arg call, so a "%3" within a plug-in's name is
            // not replaced by a later value.
            return QStringLiteral("plug-in %1%2 %3: it will be offline on %4")
                .arg(p.Name, file, what, PlacesText(in.model, p.Places));
        });
    }
}

void PluginsUnchecked(const CheckInput &in, Out &add)
{
    // One note per kind used, in the order of first use; then the lists that could not be read.
    std::vector<QString> kinds;
    std::vector<PluginListKind> listKinds;
    for (const PluginRec &p : in.inventory) {
        const PluginListKind kind = ListKindOf(p.Kind);
        if (std::find(kinds.begin(), kinds.end(), p.Kind) != kinds.end())
            continue;
        // Remembered before the test for a list, so a kind with three plug-ins is judged once, at
        // its first.
        kinds.push_back(p.Kind);
        // Noted even when the kind has a list, because the loop over problems below needs every
        // kind the project uses. Two kinds of plug-in may add the same entry twice, which does no
        // harm as it is only searched.
        if (kind != PluginListKind::Unchecked)
            listKinds.push_back(kind);
        if (in.plugins.listed(kind))
            continue;
        add(0, p.Kind, [&] {
            const QString where = in.plugins.folder().isEmpty()
                ? QString()
                : QStringLiteral(" in %1").arg(in.plugins.folder());
            return kind == PluginListKind::Unchecked
                ? QStringLiteral("%1 plug-ins are not checked against this machine").arg(p.Kind)
                : QStringLiteral("no list of %1 plug-ins was found%2: they were not checked")
                      .arg(ListKindName(kind), where);
        });
    }
    for (const InstalledPlugins::Problem &problem : in.plugins.problems()) {
        // A list that could not be read matters only if the project uses a plug-in of its kind;
        // otherwise it is left out.
        if (std::find(listKinds.begin(), listKinds.end(), problem.kind) != listKinds.end())
            add(0, problem.file, [&] {
                return QStringLiteral("the plug-in list %1 %2: its %3 plug-ins were not checked")
                    .arg(problem.file, problem.what, ListKindName(problem.kind));
            });
    }
}

void FxOffline(const CheckInput &in, Out &add)
{
    for (const FxRec &fx : in.model.MasterFx) {
        if (fx.Offline == FlagTrue)
            add(0, fx.Name,
                [&] { return QStringLiteral("effect %1 on the master is offline").arg(fx.Name); });
    }
    // The master's effects come from a list of their own and are reported first, as track 0;
    // tracks and their effects are numbered from 1.
    for (int t = 1; t <= in.tracks; ++t) {
        const int count = FxCountOf(in.model.Tracks(t));
        for (int n = 1; n <= count; ++n) {
            const FxRec &fx = in.model.Fx(t, n);
            if (fx.Offline == FlagTrue)
                add(t, fx.Name, [&] {
                    return QStringLiteral("effect %1 on %2 is offline")
                        .arg(fx.Name, TrackLabel(in.model, t));
                });
        }
    }
}

void FxChainBypassed(const CheckInput &in, Out &add)
{
    for (int t = 1; t <= in.tracks; ++t) {
        const TrackRec &track = in.model.Tracks(t);
        // An empty chain is not reported, since bypassing it changes nothing. A chain gives one
        // finding whatever the number of its effects, with that number in the text.
        if (!track.FxEnabled && FxCountOf(track) > 0)
            add(t, track.Name, [&] {
                // In one step: a name may hold "%1" itself.
                return FxCountOf(track) == 1
                    ? QStringLiteral("the effect chain of %1 is bypassed: its effect does not play")
                          .arg(TrackLabel(in.model, t))
                    : QStringLiteral(
                        "the effect chain of %1 is bypassed: its %2 effects do not play")
                          .arg(TrackLabel(in.model, t), QString::number(FxCountOf(track)));
            });
    }
}

void TrackArmed(const CheckInput &in, Out &add)
{
    for (int t = 1; t <= in.tracks; ++t) {
        const TrackRec &track = in.model.Tracks(t);
        if (track.RecArm == FlagTrue)
            add(t, track.Name, [&] {
                return QStringLiteral("%1 is armed for recording").arg(TrackLabel(in.model, t));
            });
    }
}

void TrackSilent(const CheckInput &in, Out &add)
{
    for (int t = 1; t <= in.tracks; ++t) {
        const TrackRec &track = in.model.Tracks(t);
        // Any one of these settles the matter: no items to hear, a master or parent send, or a
        // hardware output. Only the tracks left over need their routes searched.
        if (ItemCountOf(track) == 0 || track.MasterSend == FlagTrue
            || !track.HardwareOutputs.empty())
            continue;
        bool sends = false;
        const int routes = RouteCountOf(track);
        // Only a route with direction "S" counts as a way out, and the first one ends the search.
        // A track whose routes all have another direction is still reported.
        for (int n = 1; n <= routes && !sends; ++n)
            sends = in.model.Routes(t, n).Direction == QLatin1StringView("S");
        if (!sends)
            add(t, track.Name, [&] {
                return QStringLiteral(
                    "%1 has items but sends nowhere (no master or parent send, no "
                    "sends, no hardware outputs): it is not heard")
                    .arg(TrackLabel(in.model, t));
            });
    }
}

void Solo(const CheckInput &in, Out &add)
{
    for (int t = 1; t <= in.tracks; ++t) {
        const TrackRec &track = in.model.Tracks(t);
        // Each soloed track gets its own finding, so two soloed tracks give two warnings.
        if (track.Solo == FlagTrue)
            add(t, track.Name, [&] {
                return QStringLiteral("%1 is soloed: the other tracks are silent")
                    .arg(TrackLabel(in.model, t));
            });
    }
}

void MasterMuted(const CheckInput &in, Out &add)
{
    const ProjectInfoRec &info = in.model.ProjectInfo;
    if (info.MasterMute)
        add(0, QStringLiteral("Master"),
            [] { return QStringLiteral("the master is muted: nothing is heard"); });
    else if (info.MasterVolumeRead && info.MasterVolume == 0)
        add(0, QStringLiteral("Master"),
            [] { return QStringLiteral("the master's volume is -inf dB: nothing is heard"); });
}

void AutomationWrite(const CheckInput &in, Out &add)
{
    for (int t = 1; t <= in.tracks; ++t) {
        const TrackRec &track = in.model.Tracks(t);
        // Both ends are included: modes 3, 4 and 5 are reported, 2 and 6 are not.
        if (track.AutomationMode >= 3 && track.AutomationMode <= 5)
            add(t, track.Name, [&] {
                return QStringLiteral(
                    "%1 is in %2 automation mode: playing it rewrites its envelopes")
                    .arg(TrackLabel(in.model, t), AutomationModeText(track.AutomationMode));
            });
    }
}

void TempoMapBypassed(const CheckInput &in, Out &add)
{
    // As the page says: a bypassed map without a tempo change changes nothing that plays.
    if (!in.model.ProjectInfo.TempoMapActive && !in.model.TempoChanges.empty())
        add(0, QString(), [] {
            return QStringLiteral("the tempo map is bypassed: the project plays at its base tempo");
        });
}

void MediaUnchecked(const CheckInput &in, Out &add)
{
    // One finding for the whole project, so 500 unchecked headers add 1 to the notes, not 500; the
    // number appears only in the text.
    if (const int n = in.model.MediaUnchecked; n > 0)
        add(0, QString(), [&] {
            return QStringLiteral("%1 media %2 not checked within the time allowed")
                .arg(n)
                .arg(n == 1 ? QStringLiteral("header was") : QStringLiteral("headers were"));
        });
}

struct RuleRow
{
    QStringView id;
    Severity severity;
    void (*check)(const CheckInput &, Out &);
};

// The order of the rows is the order of the findings in a list and of FindingIds(). An id is also
// what WithoutIgnored compares, so renaming one changes which findings an existing ignore list
// drops.
const RuleRow Rules[] = {
    { u"missing-media", Severity::Error, MissingMedia },
    { u"media-problem", Severity::Error, MediaProblem },
    { u"media-outside", Severity::Warning, MediaOutside },
    { u"plugin-missing", Severity::Error, PluginMissing },
    { u"plugins-unchecked", Severity::Note, PluginsUnchecked },
    { u"fx-offline", Severity::Warning, FxOffline },
    { u"fx-chain-bypassed", Severity::Warning, FxChainBypassed },
    { u"track-armed", Severity::Warning, TrackArmed },
    { u"track-silent", Severity::Warning, TrackSilent },
    { u"solo", Severity::Warning, Solo },
    { u"master-muted", Severity::Error, MasterMuted },
    { u"automation-write", Severity::Warning, AutomationWrite },
    { u"tempo-map-bypassed", Severity::Note, TempoMapBypassed },
    { u"media-unchecked", Severity::Note, MediaUnchecked },
};

void RunRules(const ProjectModel &model, const InstalledPlugins &plugins,
    const std::vector<PluginRec> &inventory, Out &out)
{
    const CheckInput in { model, plugins, inventory, TrackCountOf(model) };
    for (const RuleRow &rule : Rules) {
        // The table's own text, shared by every finding of the rule without a count of uses.
        const QString id = QString::fromRawData(rule.id.data(), rule.id.size());
        out.startRule(id, rule.severity);
        rule.check(in, out);
    }
}

} // namespace

QString SeverityText(Severity severity)
{
    // No default case, so that a compiler can warn when a new severity is not handled here.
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
    // Built on the first call and kept; C++ makes this initialisation happen once even when
    // several threads arrive together.
    static const QStringList ids = [] {
        QStringList list;
        for (const RuleRow &rule : Rules)
            list << rule.id.toString();
        return list;
    }();
    return ids;
}

std::vector<Finding> CheckProject(const ProjectModel &model, const InstalledPlugins &plugins,
    const std::vector<PluginRec> &inventory, FindingCounts *counts)
{
    std::vector<Finding> findings;
    // Out needs counters even when the caller wants none, so they are kept here and copied out
    // only if `counts` is given.
    FindingCounts made;
    Out out(&findings, &made);
    RunRules(model, plugins, inventory, out);
    if (counts)
        *counts = made;
    return findings;
}

FindingCounts CountProjectFindings(const ProjectModel &model, const InstalledPlugins &plugins,
    const std::vector<PluginRec> &inventory)
{
    FindingCounts counts;
    // The null list is what keeps the texts from being made. The rules run are the same as for
    // CheckProject, so the counts agree with the list it would give.
    Out out(nullptr, &counts);
    RunRules(model, plugins, inventory, out);
    return counts;
}

std::vector<Finding> CheckProject(const ProjectModel &model, const InstalledPlugins &plugins)
{
    // The inventory is worked out anew on every call and lives until the call ends. A caller that
    // already has one, as PageFindings does, saves that work with the longer overload.
    return CheckProject(model, plugins, PluginInventory(model));
}

FindingCounts CountProjectFindings(const ProjectModel &model, const InstalledPlugins &plugins)
{
    return CountProjectFindings(model, plugins, PluginInventory(model));
}

// For a file that gave no model to check. Its id is not a row of Rules, so FindingIds() does not
// hold it, but WithoutIgnored can drop it like any other.
Finding UnreadableFinding(const QString &file, const QString &message)
{
    return { QStringLiteral("unreadable"), Severity::Error, 0, file, message };
}

// Takes its own copy of the list, so a caller can move one in. Ids must match exactly, letter case
// included, and the findings that stay keep their order. Counts made earlier do not follow;
// CountFindings gives those of the result.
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
    if (!m_listMade) {
        m_list = CheckProject(m_model, *RunPlugins(), m_facts.plugins(), &m_counts);
        // The same run fills the counts, so counts() costs nothing after this. In the other order
        // the rules run twice: counts() makes no texts, so the list has to be made afresh.
        m_listMade = m_countsMade = true;
    }
    return m_list;
}

// Runs the rules without texts if nothing has been made yet. The reference is to a member, so it
// is good only as long as this object.
const FindingCounts &PageFindings::counts() const
{
    if (!m_countsMade) {
        m_counts = CountProjectFindings(m_model, *RunPlugins(), m_facts.plugins());
        m_countsMade = true;
    }
    return m_counts;
}

// Counts a finished list, such as one that has been filtered or holds an UnreadableFinding,
// neither of which the counts from a run of the rules reflect.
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
