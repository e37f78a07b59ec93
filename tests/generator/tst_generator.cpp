/*
 * Checks how values are turned into text, how conditional blocks resolve, how a template expands
 * and how a page is written to disk. Next to expected texts written by hand stands a second, slow
 * expansion made of plain string steps; random templates and sessions go through both and the
 * pages have to be equal. SessionModel supplies one rich session for the fact tests, and FakeHost
 * records what the generator asks and shows. The steps of the slow expansion have a fixed order,
 * since a value put in by one step can be read as a token or marker by a later one. The default
 * locale and the time zone are shared state, set once at the start, and a test that changes the
 * locale sets it back.
 */
#include "conditionals.h"
#include "documentgenerator.h"
#include "projectreader.h"
#include "sessionfacts.h"
#include "textsubst.h"
#include "valueformats.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <ctime>
#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace mixscribe;

namespace {

// The present of each page made here. Its zone matters too: the save time is shown in the zone of
// this value and not in that of the machine.
const QDateTime FixedNow(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

// Answers the overwrite question with a preset value and records each question and each page
// shown, so that a test can check both that something was asked and that nothing was.
class FakeHost : public GeneratorHost
{
public:
    bool ConfirmOverwrite(
        const QString &outputPath, const QString &title, const QString &text) override
    {
        // Counts over the life of the host, so a test that generates twice with one host sees the
        // sum.
        ++questions;
        askedPath = outputPath;
        askedTitle = title;
        askedText = text;
        return answer;
    }
    void ShowDocument(const QString &path) override { shown.append(path); }

    // Set to false before the call to play a user who declines.
    bool answer = true;
    int questions = 0;
    QString askedPath;
    QString askedTitle;
    QString askedText;
    QStringList shown;
};

// An unreadable file and an empty one look the same here. Where that matters, the test checks for
// the file or for content separately.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Written without the Text flag, so line ends and bytes beyond ASCII land on disk exactly as
// given; the page comparisons are made byte by byte.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Compares line by line and prints the lines around the first difference, marked - (expected)
// and + (actual).
bool CompareTexts(const QString &expected, const QString &actual, const QString &what)
{
    if (expected == actual)
        return true;
    const QStringList e = expected.split(u'\n');
    const QStringList a = actual.split(u'\n');
    // Counts the equal lines at the start. If one text is only longer than the other, this stops
    // at the end of the shorter one, and then only one of the two loops of marked lines prints
    // anything.
    qsizetype first = 0;
    while (first < e.size() && first < a.size() && e[first] == a[first])
        ++first;
    // Lines are indexed from 0 but reported from 1, as editors count them.
    QString report = what + QStringLiteral(": first difference at line %1\n").arg(first + 1);
    // Up to two equal lines before the difference, fewer at the start of the text. The bound is a
    // signed type, since first - 2 can be negative.
    for (qsizetype k = std::max<qsizetype>(0, first - 2); k < first; ++k)
        report += QStringLiteral("  ") + e[k] + u'\n';
    // At most four lines from each side, so that pages of many lines still give a short report.
    for (qsizetype k = first; k < std::min(e.size(), first + 4); ++k)
        report += QStringLiteral("- ") + e[k] + u'\n';
    for (qsizetype k = first; k < std::min(a.size(), first + 4); ++k)
        report += QStringLiteral("+ ") + a[k] + u'\n';
    // Without noquote the report would be printed as one quoted string with its line breaks
    // escaped.
    qWarning().noquote() << report;
    return false;
}

// The conditional-block resolution as it reads step by step: every pass rebuilds the text and
// searches it from the start. Slow but plain; the library must agree with it.
QString ReferenceResolve(QString text, const TrackRec &track)
{
    const QString ifMarker = QStringLiteral("(#IF");
    const QString elseMarker = QStringLiteral("##ELSE");
    const QString endMarker = QStringLiteral("##END-IF#)");
    // The loop ends because each pass that does not return removes the markers and the
    // nine-character name, at least 29 characters, and adds nothing.
    for (;;) {
        const qsizetype i = text.indexOf(ifMarker);
        if (i < 0)
            return text;
        // The else and end markers are searched from the start of the text and not from the block.
        // A stray one in front of the block therefore makes the whole text invalid.
        const qsizetype e = text.indexOf(elseMarker);
        const qsizetype z = text.indexOf(endMarker);
        // The message goes before the text as it stands in this pass, so blocks resolved earlier
        // appear resolved in it.
        const auto bad = [&] { return InvalidConditionalMessage + text; };
        if (e < 0 || z < 0 || !(i < e && e < z))
            return bad();
        // Skips the four characters of "(#IF". In "[(#IF-IS-MUTED muted##ELSE live##END-IF#)]" the
        // inner part is "-IS-MUTED muted##ELSE live".
        const QString inner = text.mid(i + 4, z - (i + 4));
        // The three names are nine characters long each, so the name is cut by length and needs no
        // delimiter. A space after it belongs to the then-text.
        const QString name = inner.left(9);
        Flag flag;
        if (name == QStringLiteral("-IS-GROUP"))
            flag = track.IsGroup;
        else if (name == QStringLiteral("-IN-GROUP"))
            flag = track.InGroup;
        else if (name == QStringLiteral("-IS-MUTED"))
            flag = track.Mute;
        else
            return bad();
        // The checks above put an else marker inside the inner part, and the name in front of it
        // is matched in full, so this search succeeds behind the name.
        const qsizetype e2 = inner.indexOf(elseMarker);
        const QString thenText = inner.mid(9, e2 - 9);
        const QString elseText = inner.mid(e2 + 6);
        // Six and ten are the lengths of the else and end markers. The example above gives "[
        // muted]" for a muted track and "[ live]" for another. The next pass reads the joined text
        // from its start, so markers that form across the seams count.
        text = text.left(i) + (flag == FlagTrue ? thenText : elseText) + text.mid(z + 10);
    }
}

// Matches in any letter case and goes on behind each match, so the value put in is not searched. A
// value that holds its own token therefore stays as text and cannot make the loop endless.
QString ReferenceReplaceAll(const QString &text, const QString &token, const QString &value)
{
    QString result;
    qsizetype from = 0;
    for (qsizetype k = text.indexOf(token, 0, Qt::CaseInsensitive); k >= 0;
         k = text.indexOf(token, from, Qt::CaseInsensitive)) {
        result += text.mid(from, k - from) + value;
        from = k + token.size();
    }
    return result + text.mid(from);
}

using TokenValues = QList<std::pair<const char *, QString>>;

// Replaces the tokens one after the other, each over the whole result of the ones before. The
// order of the list is part of the outcome: a value holding a token from further down the list is
// expanded again, while one from further up stays as text.
QString ReferenceReplaceTokens(QString text, const TokenValues &values)
{
    for (const auto &[token, value] : values)
        text = ReferenceReplaceAll(text, QString::fromLatin1(token), value);
    return text;
}

// One section cut out and rebuilt by plain string operations: `entry(n, text)` gives entry n
// (from 1) or a null text to skip it. `found` tells whether the start marker was there.
QString ReferenceSection(const QString &copy, const char *startMarker, const char *endMarker,
    int count, const std::function<QString(int, QString)> &entry, bool *found = nullptr)
{
    const QString sm = QString::fromLatin1(startMarker);
    const QString em = QString::fromLatin1(endMarker);
    // Only the first start marker counts. Later pairs of the same kind stay in the page as text.
    const qsizetype s = copy.indexOf(sm, 0, Qt::CaseInsensitive);
    if (found)
        *found = s >= 0;
    if (s < 0)
        return copy;
    // The end marker is searched behind the start marker, so an end marker that comes earlier does
    // not close the section.
    const qsizetype e = copy.indexOf(em, s + sm.size(), Qt::CaseInsensitive);
    // A start marker without an end is taken out and the text after it stays where it was.
    if (e < 0)
        return copy.left(s) + copy.mid(s + sm.size());
    const QString entryTemplate = copy.mid(s + sm.size(), e - s - sm.size());
    QString result = copy.left(s);
    for (int n = 1; n <= count; ++n) {
        // A null text means the entry is left out; the receives among a track's routes leave the
        // send section this way.
        const QString one = entry(n, entryTemplate);
        if (!one.isNull())
            result += one;
    }
    // With a count of zero the loop adds nothing, so the section vanishes together with its
    // markers.
    return result + copy.mid(e + em.size());
}

// One plug-in, known by kind and name together. The file is that of the first use met, the uses
// count each effect, and the places name each track once in the order met, with 0 for the master.
struct ReferencePlugin
{
    QString kind, name, file;
    int uses = 0;
    QList<int> places;
};

// Distinct plug-ins by plain search: the master's effects (place 0), then the tracks'.
QList<ReferencePlugin> ReferencePlugins(const ProjectModel &model)
{
    QList<ReferencePlugin> plugins;
    const auto add = [&](const FxRec &fx, int place) {
        // The file is left out of the comparison, so a 32-bit and a 64-bit file of the same
        // plug-in are one entry.
        auto it = std::find_if(plugins.begin(), plugins.end(),
            [&](const ReferencePlugin &p) { return p.kind == fx.Kind && p.name == fx.Name; });
        if (it == plugins.end()) {
            plugins.append(ReferencePlugin { fx.Kind, fx.Name, fx.File, 0, {} });
            // Appending can move the list's storage, so the iterator is taken anew instead of
            // being used on.
            it = plugins.end() - 1;
        }
        ++it->uses;
        if (!it->places.contains(place))
            it->places.append(place);
    };
    // The master goes first, which fixes the numbering: its plug-ins come first, and their file
    // name is the one shown when a track uses the same plug-in from another file.
    for (const FxRec &fx : model.MasterFx)
        add(fx, 0);
    for (int t = 1; t <= model.TrackCount; ++t) {
        for (int n = 1; n <= model.Tracks(t).FxCount; ++n)
            add(model.Fx(t, n), t);
    }
    return plugins;
}

// The page as the expansion reads step by step: every token replaced over the whole working
// text in turn, every section cut out and rebuilt by plain string operations.
QString ReferenceExpand(const ProjectModel &model, const QString &templateText,
    const QString &outputPath, const QString &templatePath, const DisplayPreferences &prefs,
    const QDateTime &now)
{
    // Only the two behaviours of page and text templates are modelled: ".txt" inserts values raw,
    // any other name escapes them as HTML. Names of the data formats are not meant to be given
    // here.
    const bool plain = templatePath.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
    const ValueEscaping escaping = plain ? ValueEscaping::None : ValueEscaping::Html;
    const auto v = [plain](const QString &s) { return plain ? s : HtmlEscaped(s); };
    const auto flag = [](Flag f, const char *word) {
        return f == FlagTrue ? QString::fromLatin1(word) : QString();
    };
    const QString separator = ListSeparatorText(prefs);
    const ProjectInfoRec &info = model.ProjectInfo;
    // Item ends are summed as doubles. Starting from 0 means that a session whose items all end
    // before zero has length 0.
    double length = 0;
    for (int t = 1; t <= model.TrackCount; ++t) {
        for (int n = 1; n <= model.Tracks(t).ItemCount; ++n)
            length = std::max(
                length, double(model.Items(t, n).Position) + double(model.Items(t, n).Length));
    }
    int missing = 0;
    int problems = 0;
    // The two counts are independent: a file that was found can have a problem in its header, and
    // a missing one need not have any.
    for (const MediaRec &media : model.Media) {
        missing += media.Found ? 0 : 1;
        problems += media.Header().Problem.isEmpty() ? 0 : 1;
    }
    const QList<ReferencePlugin> plugins = ReferencePlugins(model);
    // Each name is escaped on its own and the separator is not, so "<BR>" between the names stays
    // markup.
    QStringList masterNames;
    for (const FxRec &fx : model.MasterFx)
        masterNames << v(fx.Name);
    // A save time of 0 means that none is known, and the text stays empty instead of showing the
    // first second of 1970.
    QString saved;
    if (info.SavedAt != 0) {
        // The zone comes from the page's present. With the zone of the machine the same project
        // would give different pages on different machines.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(info.SavedAt, now.timeZone());
        saved = v(CurrentDateText(prefs, at)) + u' ' + v(CurrentTimeText(prefs, at));
    }
    // Project tokens come before anything else and over the whole text, also inside the sections.
    // A project value that holds a section marker, a conditional or a track token is therefore
    // read as such by the steps below.
    QString doc = ReferenceReplaceTokens(templateText,
        { { "##FILE-NAME##", v(info.ProjectFile) }, { "##TEMPLATE-NAME##", v(templatePath) },
            { "##OUTPUT-NAME##", v(outputPath) }, { "##VERSION##", v(info.Version) },
            { "##TEMPO##", TempoText(info) }, { "##SAMPLE-RATE##", v(info.SampleRate) },
            { "##NOTES##", NotesText(info.Notes, escaping) },
            { "##DATE##", v(CurrentDateText(prefs, now)) },
            { "##TIME##", v(CurrentTimeText(prefs, now)) },
            { "##REAPER-VERSION##", v(info.ReaperVersion) },
            { "##PROJECT-LENGTH##", FormatSeconds(length) },
            { "##TRACK-COUNT##", QString::number(model.TrackCount) },
            { "##MARKER-COUNT##", QString::number(model.Markers.size()) },
            { "##REGION-COUNT##", QString::number(model.Regions.size()) },
            { "##MEDIA-COUNT##", QString::number(model.Media.size()) },
            { "##MISSING-MEDIA-COUNT##", QString::number(missing) },
            { "##PLUGIN-COUNT##", QString::number(plugins.size()) },
            { "##MASTER-VOLUME##", FormatDb(info.MasterVolume) },
            { "##MASTER-PAN##", FormatPan(info.MasterPan) },
            { "##MASTER-FX-LIST##", masterNames.join(separator) }, { "##SAVED##", saved },
            { "##TEMPO-CHANGE-COUNT##", QString::number(model.TempoChanges.size()) },
            { "##MEDIA-PROBLEM-COUNT##", QString::number(problems) },
            { "##MEDIA-UNCHECKED-COUNT##", QString::number(model.MediaUnchecked) } });

    // Shared by the master's section and the tracks' sections, so both know the same tokens in the
    // same order.
    const auto fxEntry = [&](int n, const FxRec &fx, const QString &e) {
        return ReferenceReplaceTokens(e,
            { { "##FX-NUM##", QString::number(n) }, { "##FX-NAME##", v(fx.Name) },
                { "##FX-DLL##", v(fx.File) }, { "##FX-TYPE##", v(fx.Kind) },
                { "##FX-ACTIVE##", ActiveText(fx.Bypass, QStringLiteral("Active")) },
                { "##FX-OFFLINE##", flag(fx.Offline, "Offline") },
                { "##FX-PRESET##", v(fx.Preset) }, { "##FX-CUSTOM-NAME##", v(fx.CustomName) } });
    };
    // The project-level sections, each in the first piece that holds its start marker.
    const auto projectSections = [&](QString &head, QString *tail) {
        // Works on the first piece that has the start marker. A marker in the head claims the kind
        // even when its end is missing: it is dropped there, and a complete pair in the tail stays
        // as text.
        const auto kind = [&](const char *sm, const char *em, int count,
                              const std::function<QString(int, QString)> &entry) {
            bool found = false;
            head = ReferenceSection(head, sm, em, count, entry, &found);
            // There is no tail when the text has no complete track section; the whole text is the
            // head then.
            if (!found && tail)
                *tail = ReferenceSection(*tail, sm, em, count, entry);
        };
        // The six kinds run in this fixed order, each on the text the one before has left. Values
        // and markers put in by an earlier kind can open or close a section of a later kind, but
        // not the other way round.
        kind("<!-- MASTER-FX-START -->", "<!-- MASTER-FX-END -->", int(model.MasterFx.size()),
            [&](int n, const QString &e) { return fxEntry(n, model.MasterFx[n - 1], e); });
        kind("<!-- MARKER-START -->", "<!-- MARKER-END -->", int(model.Markers.size()),
            [&](int n, const QString &e) {
                const MarkerRec &m = model.Markers[n - 1];
                return ReferenceReplaceTokens(e,
                    { { "##MARKER-NUM##", QString::number(m.Number) },
                        { "##MARKER-NAME##", v(m.Name) },
                        { "##MARKER-POS##", FormatSeconds(m.Position) },
                        { "##MARKER-COLOR##", m.Color } });
            });
        kind("<!-- REGION-START -->", "<!-- REGION-END -->", int(model.Regions.size()),
            [&](int n, const QString &e) {
                const RegionRec &r = model.Regions[n - 1];
                // The length is the difference of the exact times and not of the two rounded texts
                // beside it, so the three can differ by a second.
                return ReferenceReplaceTokens(e,
                    { { "##REGION-NUM##", QString::number(r.Number) },
                        { "##REGION-NAME##", v(r.Name) },
                        { "##REGION-START##", FormatSeconds(r.Start) },
                        { "##REGION-END##", FormatSeconds(r.End) },
                        { "##REGION-LEN##", FormatSeconds(double(r.End) - double(r.Start)) },
                        { "##REGION-COLOR##", r.Color } });
            });
        kind("<!-- MEDIA-START -->", "<!-- MEDIA-END -->", int(model.Media.size()),
            [&](int n, const QString &e) {
                const MediaRec &m = model.Media[n - 1];
                const MediaHeaderRec &h = m.Header();
                // A sample rate of 0 stands for an unknown header, so rate and length are left
                // empty instead of showing 0 and 0:00:00. The same goes for a channel count of 0.
                return ReferenceReplaceTokens(e,
                    { { "##MEDIA-NUM##", QString::number(n) }, { "##MEDIA-FILE##", v(m.File) },
                        { "##MEDIA-KIND##", v(m.Kind) },
                        { "##MEDIA-USES##", QString::number(m.Uses) },
                        { "##MEDIA-STATUS##",
                            m.Found ? QStringLiteral("Found") : QStringLiteral("Missing") },
                        { "##MEDIA-FORMAT##", v(h.Format) },
                        { "##MEDIA-ENCODING##", v(h.Encoding) },
                        { "##MEDIA-RATE##",
                            h.SampleRate ? QString::number(h.SampleRate) : QString() },
                        { "##MEDIA-CHANNELS##",
                            h.Channels ? QString::number(h.Channels) : QString() },
                        { "##MEDIA-LENGTH##",
                            h.SampleRate ? FormatSeconds(h.Duration) : QString() },
                        { "##MEDIA-PROBLEM##", v(h.Problem) } });
            });
        kind("<!-- PLUGIN-START -->", "<!-- PLUGIN-END -->", int(plugins.size()),
            [&](int n, const QString &e) {
                const ReferencePlugin &p = plugins[n - 1];
                QStringList places;
                // Place 0 is the master bus, which has no track number to show.
                for (int place : p.places)
                    places << (place == 0 ? QStringLiteral("Master") : QString::number(place));
                return ReferenceReplaceTokens(e,
                    { { "##PLUGIN-NUM##", QString::number(n) }, { "##PLUGIN-NAME##", v(p.name) },
                        { "##PLUGIN-TYPE##", v(p.kind) }, { "##PLUGIN-DLL##", v(p.file) },
                        { "##PLUGIN-USES##", QString::number(p.uses) },
                        { "##PLUGIN-TRACKS##", places.join(separator) } });
            });
        kind("<!-- TEMPO-START -->", "<!-- TEMPO-END -->", int(model.TempoChanges.size()),
            [&](int n, const QString &e) {
                const TempoChangeRec &c = model.TempoChanges[n - 1];
                // Takes the default locale's decimal sign but no group separator. Seven
                // significant digits are the same precision that tempo texts have elsewhere.
                QLocale locale;
                locale.setNumberOptions(QLocale::OmitGroupSeparator);
                // A change without a time signature has zeros there. Both parts have to be
                // positive, so "7/0" cannot appear.
                return ReferenceReplaceTokens(e,
                    { { "##TEMPO-NUM##", QString::number(n) },
                        { "##TEMPO-POS##", FormatSeconds(c.Position) },
                        { "##TEMPO-BPM##", locale.toString(c.Tempo, 'g', 7) },
                        { "##TEMPO-SHAPE##", v(c.Shape) },
                        { "##TEMPO-SIG##",
                            c.TimeSigNum > 0 && c.TimeSigDenom > 0
                                ? QStringLiteral("%1/%2").arg(c.TimeSigNum).arg(c.TimeSigDenom)
                                : QString() } });
            });
    };

    // The track section is looked for only now, after the project tokens have been replaced, so a
    // marker that such a value completes takes part.
    const QString ts = QStringLiteral("<!-- TRACK-START -->");
    const QString te = QStringLiteral("<!-- TRACK-END -->");
    const qsizetype start = doc.indexOf(ts, 0, Qt::CaseInsensitive);
    const qsizetype end = start < 0 ? -1 : doc.indexOf(te, start + ts.size(), Qt::CaseInsensitive);
    // Also true when there is no start marker at all. A start marker without an end is dropped,
    // and then the whole text counts as one piece for the project-level sections.
    if (end < 0) {
        if (start >= 0)
            doc = doc.left(start) + doc.mid(start + ts.size());
        projectSections(doc, nullptr);
        return doc;
    }
    const QString block = doc.mid(start + ts.size(), end - start - ts.size());
    QString out = doc.left(start);
    QString tail = doc.mid(end + te.size());
    // Runs before the track copies are made and only on the text around them. Markers of the
    // project-level kinds inside the track block therefore stay as text.
    projectSections(out, &tail);
    for (int t = 1; t <= model.TrackCount; ++t) {
        const TrackRec &rec = model.Tracks(t);
        // Conditionals are resolved before the track's values go in, so a track name that looks
        // like a block stays a name. A malformed block puts the error message into the page once
        // for each track.
        QString copy = ReferenceResolve(block, rec);
        // The order of the list shows in the page: a track named "##PAN##" turns into the pan
        // text, since that token comes later, while one named "##TRACK-NUM##" stays as it is.
        copy = ReferenceReplaceTokens(copy,
            { { "##TRACK-NUM##", QString::number(t) }, { "##TRACK-NAME##", v(rec.Name) },
                { "##VOLUME##", FormatDb(rec.Volume) }, { "##PAN##", FormatPan(rec.Pan) },
                { "##MUTE##", flag(rec.Mute, "Mute") }, { "##SOLO##", flag(rec.Solo, "Solo") },
                { "##FX-LIST##", FxListText(model, t, prefs, escaping) },
                { "##ITEM-LIST##", ItemListText(model, t, prefs, escaping) },
                { "##SEND-LIST##", SendListText(model, t, prefs, escaping) },
                { "##RCV-LIST##", ReceiveListText(model, t, prefs, escaping) },
                { "##IS-GROUP##", flag(rec.IsGroup, "Is Group") },
                { "##IN-GROUP##", flag(rec.InGroup, "In Group") }, { "##TRACK-COLOR##", rec.Color },
                { "##TRACK-DEPTH##", QString::number(rec.Depth) },
                { "##FOLDER-NAME##",
                    rec.Parent > 0 ? v(model.Tracks(rec.Parent).Name) : QString() },
                { "##TRACK-INPUT##", InputText(rec.RecInput, rec.Channels) },
                { "##TRACK-ARMED##", flag(rec.RecArm, "Armed") },
                { "##TRACK-MONITOR##", MonitorText(rec.RecMonitor) },
                { "##TRACK-CHANNELS##", QString::number(rec.Channels) },
                { "##TRACK-PHASE##", flag(rec.PhaseInverted, "Inverted") },
                { "##TRACK-MASTER-SEND##",
                    rec.MasterSend == FlagTrue ? QStringLiteral("On") : QStringLiteral("Off") },
                { "##ENVELOPE-COUNT##",
                    QString::number(std::count_if(rec.Envelopes.begin(), rec.Envelopes.end(),
                        [](const EnvelopeRec &env) { return env.Points > 0; })) },
                { "##HWOUT-COUNT##", QString::number(rec.HardwareOutputs.size()) } });
        // The sections inside a track come after the track's own tokens. A track token within an
        // entry, such as the effect list, has been filled in by then and repeats in each entry.
        copy = ReferenceSection(copy, "<!-- FX-START -->", "<!-- FX-END -->", rec.FxCount,
            [&](int n, const QString &e) { return fxEntry(n, model.Fx(t, n), e); });
        copy = ReferenceSection(copy, "<!-- ITEM-START -->", "<!-- ITEM-END -->", rec.ItemCount,
            [&](int n, const QString &e) {
                const ItemRec &item = model.Items(t, n);
                return ReferenceReplaceTokens(e,
                    { { "##ITEM-NUM##", QString::number(n) }, { "##ITEM-NAME##", v(item.Name) },
                        { "##ITEM-POS##", FormatSeconds(item.Position) },
                        { "##ITEM-LEN##", FormatSeconds(item.Length) },
                        { "##ITEM-GROUP##", QString::number(item.Group) },
                        { "##ITEM-MUTE##", flag(item.Mute, "Mute") },
                        { "##ITEM-VOLUME##", FormatDb(item.Volume) },
                        { "##ITEM-PAN##", FormatPan(item.Pan) },
                        { "##ITEM-FILE##", v(item.Source) },
                        { "##ITEM-TAKES##", QString::number(item.Takes) },
                        { "##ITEM-END##",
                            FormatSeconds(double(item.Position) + double(item.Length)) } });
            });
        // The two kinds share one list of routes. Their tokens start with "##SEND" and "##RCV",
        // while the section markers of the second kind spell out RECEIVE.
        for (const char *kind : { "SEND", "RCV" }) {
            const bool send = kind[0] == 'S';
            const QString prefix = QStringLiteral("##") + QLatin1StringView(kind);
            copy = ReferenceSection(copy, send ? "<!-- SEND-START -->" : "<!-- RECEIVE-START -->",
                send ? "<!-- SEND-END -->" : "<!-- RECEIVE-END -->", rec.RouteCount,
                [&](int n, const QString &e) {
                    const RouteRec &route = model.Routes(t, n);
                    // Routes of the other direction are skipped but still counted, so a send
                    // followed by a receive are numbered 1 and 2, each in its own section.
                    if (route.Direction != QLatin1StringView(send ? "S" : "R"))
                        return QString();
                    QString r = e;
                    // The tails of the tokens, joined with the prefix below. The order counts here
                    // as in the other lists.
                    const std::pair<const char *, QString> values[] = {
                        { "-NUM##", QString::number(n) }, { "-TRACK-NUM##", v(route.PeerTrack) },
                        { "-TRACK-NAME##", v(model.Tracks(route.PeerTrack.toInt()).Name) },
                        { "-MUTE##", flag(route.Mute, "Mute") },
                        { "-VOLUME##", FormatDb(route.Volume) }, { "-PAN##", FormatPan(route.Pan) },
                        { "-MODE##", RouteModeText(route.Mode) }
                    };
                    for (const auto &[token, value] : values)
                        r = ReferenceReplaceAll(r, prefix + QLatin1StringView(token), value);
                    return r;
                });
        }
        // Envelopes with points only, numbered among themselves.
        QList<const EnvelopeRec *> shown;
        // The pointers lead into the model, which stays unchanged while the page is built.
        for (const EnvelopeRec &env : rec.Envelopes) {
            if (env.Points > 0)
                shown.append(&env);
        }
        copy = ReferenceSection(copy, "<!-- ENVELOPE-START -->", "<!-- ENVELOPE-END -->",
            int(shown.size()), [&](int n, const QString &e) {
                const EnvelopeRec &env = *shown[n - 1];
                QString of;
                QList<const RouteRec *> receives;
                // An envelope names its receive by its position among the receives alone, counted
                // from 1, so the sends are filtered out first.
                for (int r = 1; r <= rec.RouteCount; ++r) {
                    if (model.Routes(t, r).Direction == QStringLiteral("R"))
                        receives.append(&model.Routes(t, r));
                }
                // A valid receive wins over an effect. A number beyond what the track has is
                // passed over, which leaves the text empty when neither fits.
                if (env.Receive > 0 && env.Receive <= receives.size())
                    of = v(model.Tracks(receives[env.Receive - 1]->PeerTrack.toInt()).Name);
                else if (env.Fx > 0 && env.Fx <= rec.FxCount)
                    of = v(model.Fx(t, env.Fx).Name);
                // The entry number counts the shown envelopes only. A negative parameter number
                // means that there is none, while 0 is a real one and is shown.
                return ReferenceReplaceTokens(e,
                    { { "##ENVELOPE-NUM##", QString::number(n) },
                        { "##ENVELOPE-NAME##", v(env.Name) }, { "##ENVELOPE-OF##", of },
                        { "##ENVELOPE-PARAM##",
                            env.Parameter >= 0 ? QString::number(env.Parameter) : QString() },
                        { "##ENVELOPE-STATE##",
                            env.Active == FlagTrue ? QStringLiteral("Active")
                                                   : QStringLiteral("Bypassed") },
                        { "##ENVELOPE-ARMED##", flag(env.Armed, "Armed") },
                        { "##ENVELOPE-POINTS##", QString::number(env.Points) } });
            });
        copy = ReferenceSection(copy, "<!-- HWOUT-START -->", "<!-- HWOUT-END -->",
            int(rec.HardwareOutputs.size()), [&](int n, const QString &e) {
                const HwOutRec &hw = rec.HardwareOutputs[size_t(n - 1)];
                return ReferenceReplaceTokens(e,
                    { { "##HWOUT-NUM##", QString::number(n) },
                        { "##HWOUT-OUTPUT##", HardwareOutputText(hw.Output) },
                        { "##HWOUT-MODE##", RouteModeText(hw.Mode) },
                        { "##HWOUT-VOLUME##", FormatDb(hw.Volume) },
                        { "##HWOUT-PAN##", FormatPan(hw.Pan) },
                        { "##HWOUT-MUTE##", flag(hw.Mute, "Mute") } });
            });
        // Track copies follow one another with nothing between them but what the block itself
        // holds.
        out += copy;
    }
    return out + tail;
}

// A small session with every new fact: a folder with a track inside, plug-ins shared between
// the master bus and the tracks, markers and regions, a found and a missing file.
ProjectModel SessionModel()
{
    ProjectModel model;
    ProjectInfoRec &info = model.ProjectInfo;
    info.ReaperVersion = QStringLiteral("6.80/win64");
    info.SavedAt = 1766400000; // 2025-12-22 10:40:00 UTC
    info.MasterVolume = 0.5f;
    info.MasterPan = -0.25f;
    const QString vst = QStringLiteral("VST");
    const QString eq = QStringLiteral("ReaEQ (Cockos)");
    const QString comp = QStringLiteral("Comp");
    // The first effect is also on track 1 from another file, so the inventory has to merge the two
    // and keep this file name. The second is bypassed and has a name with markup characters.
    model.MasterFx = { FxRec { vst, eq, QStringLiteral("reaeq.dll"), FlagFalse },
        FxRec { vst, QStringLiteral("Limiter <L2>"), QStringLiteral("l2.dll"), FlagTrue } };
    // The second marker has number 3, which tells the number in the project from the position in
    // the list. Its 61.4 seconds show as 0:01:01.
    model.Markers = { MarkerRec { 1, 0, QStringLiteral("Intro"), QStringLiteral("#ff0000") },
        MarkerRec { 3, 61.4f, QStringLiteral("Verse & Chorus"), QString() } };
    // The first region lasts 60.6 seconds and shows 0:01:01. The second has the same start and
    // end, so its length is 0:00:00.
    model.Regions
        = { RegionRec { 1, 10, 70.6f, QStringLiteral("Song 1"), QStringLiteral("#00ff00") },
              RegionRec { 2, 100, 100, QStringLiteral("Open"), QString() } };
    // The first file is found and used twice, the second is missing, so one of two counts as
    // missing.
    model.Media = { MediaRec { QStringLiteral("Audio/kick.wav"), QStringLiteral("WAVE"), 2, true },
        MediaRec { QStringLiteral("C:\\Takes\\vox <1>.wav"), QStringLiteral("WAVE"), 1, false } };
    model.TrackCount = 3;
    TrackRec &drums = model.Tracks(1);
    drums.Name = QStringLiteral("Drums & Perc");
    drums.Color = QStringLiteral("#112233");
    drums.IsGroup = FlagTrue;
    drums.FxCount = 2;
    // The same kind and name as on the master but another file. The inventory shows the master's
    // file.
    model.Fx(1, 1) = FxRec { vst, eq, QStringLiteral("reaeq64.dll"), FlagFalse };
    model.Fx(1, 2) = FxRec { vst, comp, QStringLiteral("comp.dll"), FlagFalse };
    TrackRec &kick = model.Tracks(2);
    kick.Name = QStringLiteral("Kick");
    kick.Depth = 1;
    kick.Parent = 1;
    kick.InGroup = FlagTrue;
    kick.FxCount = 2;
    // Track 2 has the same plug-in twice and track 1 once: three uses in two places. The file
    // differs from that on track 1, which is met first.
    model.Fx(2, 1) = FxRec { vst, comp, QStringLiteral("comp2.dll"), FlagFalse };
    model.Fx(2, 2) = FxRec { vst, comp, QStringLiteral("comp2.dll"), FlagFalse };
    TrackRec &bass = model.Tracks(3);
    bass.Name = QStringLiteral("Bass");
    bass.ItemCount = 1;
    // The only item of the session, so it sets the length: 1.25 + 3599.5 = 3600.75 seconds, shown
    // as 1:00:01.
    ItemRec &item = model.Items(3, 1);
    item.Name = QStringLiteral("Bass DI");
    item.Position = 1.25f;
    item.Length = 3599.5f;
    item.Takes = 2;
    item.Source = QStringLiteral("Audio/bass.wav");
    item.SourceKind = QStringLiteral("WAVE");

    // How the mix plays: the folder track is armed, sent to hardware and automated, and
    // receives from the bass between a send to the kick.
    model.MasterFx[1].Offline = FlagTrue;
    model.MasterFx[1].Preset = QStringLiteral("Loud <1>");
    model.Fx(1, 1).Preset = QStringLiteral("Vocal & Drums");
    model.Fx(1, 2).Offline = FlagTrue;
    // Effects their users renamed, one of two alike.
    model.MasterFx[1].CustomName = QStringLiteral("Brick <wall>");
    model.Fx(2, 2).CustomName = QStringLiteral("Kick & glue");
    drums.RecArm = FlagTrue;
    // The stereo bit with channel 2, counted from 0, which reads "Inputs 3/4".
    drums.RecInput = 1024 | 2;
    drums.RecMonitor = 1;
    drums.Channels = 4;
    drums.MasterSend = FlagFalse;
    drums.PhaseInverted = FlagTrue;
    // The first is a stereo pair on the first outputs, the second a single output at half volume,
    // panned left and muted.
    drums.HardwareOutputs
        = { HwOutRec { 0, 0, 1, 0, FlagFalse }, HwOutRec { 1024 | 2, 1, 0.5f, -0.5f, FlagTrue } };
    // Each connection is entered at both of its ends with the same mode: track 1 sends to 2, and
    // track 3 sends to 1. On track 1 the send comes first, so the receive is route 2 there.
    drums.RouteCount = 2;
    model.Routes(1, 1) = RouteRec { QStringLiteral("S"), QStringLiteral("2"), 1, 0, 0, 3 };
    model.Routes(1, 2) = RouteRec { QStringLiteral("R"), QStringLiteral("3"), 1, 0, 0, 1 };
    kick.RouteCount = 1;
    model.Routes(2, 1) = RouteRec { QStringLiteral("R"), QStringLiteral("1"), 1, 0, 0, 3 };
    bass.RouteCount = 1;
    model.Routes(3, 1) = RouteRec { QStringLiteral("S"), QStringLiteral("1"), 1, 0, 0, 1 };
    // Pan below gets no points, so it is not shown, not counted and takes no number.
    EnvelopeRec volume { QStringLiteral("Volume") };
    volume.Points = 3;
    EnvelopeRec pan { QStringLiteral("Pan") };
    // Comes out as "Parameter|Comp|12|Bypassed|Armed|5": effect 2 of the track, parameter 12, five
    // points.
    EnvelopeRec parameter { QStringLiteral("Parameter"), FlagFalse, FlagTrue, FlagTrue, 5, 2, 12 };
    EnvelopeRec receive { QStringLiteral("Receive Volume") };
    receive.Points = 2;
    // The first receive of the track, which is route 2 and comes from the bass.
    receive.Receive = 1;
    drums.Envelopes = { volume, pan, parameter, receive };
    // The middle change has no time signature of its own, so its text stays empty.
    model.TempoChanges = { TempoChangeRec { 0, 120, QStringLiteral("Jump"), 4, 4 },
        TempoChangeRec { 30.5, 97.25, QStringLiteral("Ramp"), 0, 0 },
        TempoChangeRec { 60, 140, QStringLiteral("Jump"), 7, 8 } };
    // Only the first file gets header facts. The second shows what is written when there are none.
    MediaHeaderRec &kickFile = model.Media[0].EditHeader();
    kickFile.Format = QStringLiteral("WAV");
    kickFile.Encoding = QStringLiteral("24-bit");
    kickFile.SampleRate = 44100;
    kickFile.Channels = 2;
    kickFile.Duration = 61.4;
    kickFile.Problem = QStringLiteral("44100 Hz in a 48000 Hz project");
    model.MediaUnchecked = 1;
    return model;
}

// A track with nothing but its three flags set, the ones that conditional blocks can ask about.
TrackRec Track(bool isGroup, bool inGroup, bool mute)
{
    TrackRec t;
    t.IsGroup = isGroup ? FlagTrue : FlagFalse;
    t.InGroup = inGroup ? FlagTrue : FlagFalse;
    t.Mute = mute ? FlagTrue : FlagFalse;
    return t;
}

} // namespace

// Most slots come in pairs, where the one ending in _data fills a table and the other runs once
// for each row of it. The class has no cleanup slot, so whatever a test changes in the locale or
// the current folder it has to put back itself.
class TestGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The save time is shown in the time zone of the page's present (UTC here); a local
        // zone far from it shows that it is not the machine's.
        qputenv("TZ", "Pacific/Kiritimati");
#ifdef Q_OS_UNIX
        // Makes the C library read the changed variable; otherwise it may go on with the zone it
        // already knows.
        tzset();
#endif
        // Fixes the decimal sign and the date order that the expected texts are written in.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void formatDb_data();
    void formatDb();
    void twoDecimals_data();
    void twoDecimals();
    void formatPan_data();
    void formatPan();
    void formatSeconds_data();
    void formatSeconds();
    void localeTexts();
    void listSeparator_data();
    void listSeparator();
    void flagWords();
    void mixTexts_data();
    void mixTexts();
    void listTexts();
    void replaceAll_data();
    void replaceAll();

    void conditionals_data();
    void conditionals();
    void conditionalsBeyondShortPositions();
    void conditionalsMatchStepByStep();

    void escaping_data();
    void escaping();
    void expansionMatchesStepByStep();
    void sessionFacts_data();
    void sessionFacts();
    void emptySession();
    void pluginInventory();
    void golden_data();
    void golden();

    void unusableTemplate_data();
    void unusableTemplate();
    void overwriteDeclined();
    void overwriteAccepted();
    void failedWriteKeepsExistingFile();
    void pageSizeIsBounded();
    void sectionsInPieces_data();
    void sectionsInPieces();
    void longMediaList();
};

// The scale is 6 per doubling, so the text is 6 * log2 of the gain: 0.5 gives -6.00, and 0.1 gives
// 6 * -3.3219 = -19.93 where 20 * log10 would give -20.00. The sign follows the gain and not the
// rounded number, hence "+0.00db" just above 1. Zero of either sign is "-inf", and a negative gain
// shows its magnitude.
void TestGenerator::formatDb_data()
{
    QTest::addColumn<float>("gain");
    QTest::addColumn<QString>("text");
    QTest::newRow("nominal: silence") << 0.0f << QStringLiteral("-inf");
    QTest::newRow("nominal: negative zero is silence") << -0.0f << QStringLiteral("-inf");
    QTest::newRow("nominal: unity") << 1.0f << QStringLiteral("0.00db");
    QTest::newRow("nominal: double") << 2.0f << QStringLiteral("+6.00db");
    QTest::newRow("nominal: four times") << 4.0f << QStringLiteral("+12.00db");
    QTest::newRow("nominal: half") << 0.5f << QStringLiteral("-6.00db");
    QTest::newRow("nominal: six per doubling, not 20 log10") << 0.1f << QStringLiteral("-19.93db");
    QTest::newRow("nominal: +2.99") << 1.4125375f << QStringLiteral("+2.99db");
    QTest::newRow("nominal: -59.79") << 0.001f << QStringLiteral("-59.79db");
    QTest::newRow("edge: just above unity keeps its plus") << 1.0001f << QStringLiteral("+0.00db");
    QTest::newRow("edge: just below unity keeps its minus") << 0.9999f << QStringLiteral("-0.00db");
    QTest::newRow("robustness: inverted polarity shows magnitude")
        << -2.0f << QStringLiteral("+6.00db");
    QTest::newRow("robustness: inverted half") << -0.5f << QStringLiteral("-6.00db");
}

void TestGenerator::formatDb()
{
    QFETCH(float, gain);
    QFETCH(QString, text);
    QCOMPARE(FormatDb(gain), text);
}

// Rounding goes by the stored value, with an exact half going away from zero: 0.125 is stored
// exactly and becomes 0.13. The sign stays even when the digits round to zero.
void TestGenerator::twoDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("nominal: exact half goes away from zero") << 0.125 << QStringLiteral("0.13");
    QTest::newRow("nominal: negative exact half") << -0.375 << QStringLiteral("-0.38");
    // 0.015 is stored a little below 0.015; x * 100 rounds onto 1.5 all the same.
    QTest::newRow("edge: product that rounds onto a half") << 0.015 << QStringLiteral("0.01");
    QTest::newRow("edge: 0.045 likewise") << 0.045 << QStringLiteral("0.04");
    QTest::newRow("edge: negative rounding to zero") << -0.004 << QStringLiteral("-0.00");
    QTest::newRow("nominal: no grouping") << 12345.678 << QStringLiteral("12345.68");
}

void TestGenerator::twoDecimals()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatTwoDecimals(value), text);
}

// "C" is for exactly 0 only. A pan of 0.004 is 0.4 percent and shows "R 0%", so a slight offset
// can be told from the centre; the side comes from the sign and the number from the rounded
// magnitude.
void TestGenerator::formatPan_data()
{
    QTest::addColumn<float>("pan");
    QTest::addColumn<QString>("text");
    QTest::newRow("nominal: centre") << 0.0f << QStringLiteral("C");
    QTest::newRow("nominal: full left") << -1.0f << QStringLiteral("L 100%");
    QTest::newRow("nominal: full right") << 1.0f << QStringLiteral("R 100%");
    QTest::newRow("nominal: half right") << 0.5f << QStringLiteral("R 50%");
    QTest::newRow("nominal: third left") << -0.333f << QStringLiteral("L 33%");
    QTest::newRow("edge: small pan is not centre") << 0.004f << QStringLiteral("R 0%");
    QTest::newRow("edge: rounds up to 100") << 0.996f << QStringLiteral("R 100%");
    QTest::newRow("edge: half percent away from zero") << -0.005f << QStringLiteral("L 1%");
}

void TestGenerator::formatPan()
{
    QFETCH(float, pan);
    QFETCH(QString, text);
    QCOMPARE(FormatPan(pan), text);
}

// Rounds to whole seconds, with a half going to the even one: 2.5 gives 2 and 3.5 gives 4, unlike
// the two-decimal texts. Only the time of day is shown, so 90000 seconds, one day and one hour,
// read 1:00:00.
void TestGenerator::formatSeconds_data()
{
    QTest::addColumn<float>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nominal: zero") << 0.0f << QStringLiteral("0:00:00");
    QTest::newRow("nominal: rounds down") << 7.4f << QStringLiteral("0:00:07");
    QTest::newRow("nominal: rounds up to a minute") << 59.6f << QStringLiteral("0:01:00");
    QTest::newRow("nominal: 61") << 61.0f << QStringLiteral("0:01:01");
    QTest::newRow("nominal: hours") << 3725.0f << QStringLiteral("1:02:05");
    QTest::newRow("nominal: end of day") << 86399.0f << QStringLiteral("23:59:59");
    QTest::newRow("edge: whole days drop away") << 90000.0f << QStringLiteral("1:00:00");
    QTest::newRow("edge: half goes to even (down)") << 2.5f << QStringLiteral("0:00:02");
    QTest::newRow("edge: half goes to even (up)") << 3.5f << QStringLiteral("0:00:04");
    QTest::newRow("robustness: negative shows minus and magnitude")
        << -61.4f << QStringLiteral("-0:01:01");
}

void TestGenerator::formatSeconds()
{
    QFETCH(float, seconds);
    QFETCH(QString, text);
    QCOMPARE(FormatSeconds(seconds), text);
}

void TestGenerator::localeTexts()
{
    // The preferences as constructed, which show the short date and the short time.
    DisplayPreferences prefs;
    QCOMPARE(CurrentDateText(prefs, FixedNow), QStringLiteral("3/4/26"));
    QCOMPARE(CurrentTimeText(prefs, FixedNow), QStringLiteral("05:06"));
    prefs.DateFormat = QStringLiteral("short"); // only the exact word is short
    // The date above and the time here fall to the long form by different spellings: a word that
    // is not exactly the short one counts as long.
    prefs.TimeFormat = QStringLiteral("Long");
    QCOMPARE(CurrentDateText(prefs, FixedNow), QStringLiteral("Wednesday, March 4, 2026"));
    QCOMPARE(CurrentTimeText(prefs, FixedNow), QStringLiteral("5:06:07 AM UTC"));

    ProjectInfoRec info;
    // A whole tempo is shown without decimals and any other with its significant digits only, as
    // 97.5 and 120 below show.
    info.Tempo = 97.5f;
    info.TimeSigNum = 4;
    info.TimeSigDenom = 4;
    QCOMPARE(TempoText(info), QStringLiteral("97.5 BPM 4/4"));
    info.Tempo = 120.0f;
    info.TimeSigNum = 7;
    info.TimeSigDenom = 8;
    QCOMPARE(TempoText(info), QStringLiteral("120 BPM 7/8"));
    info.Tempo = 1234.56789f; // seven significant digits, no grouping
    QCOMPARE(TempoText(info), QStringLiteral("1234.568 BPM 7/8"));

    // A locale with its own separators reaches every number text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    info.Tempo = 97.5f;
    QCOMPARE(TempoText(info), QStringLiteral("97,5 BPM 7/8"));
    QCOMPARE(FormatDb(0.5f), QStringLiteral("-6,00db"));
    QCOMPARE(FormatSeconds(3725.0f), QStringLiteral("1:02:05"));
    // Finnish separates hours, minutes and seconds by a dot, so the time separator follows the
    // locale as well.
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
    QCOMPARE(FormatSeconds(3725.0f), QStringLiteral("1.02.05"));
    QCOMPARE(CurrentTimeText(DisplayPreferences(), FixedNow), QStringLiteral("05.06"));
    // Set back by hand, since the tests after this one expect the United States forms.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The four words are matched exactly, letter case included. Any other preference, the empty one
// too, falls back to a comma with a space, which differs from the bare comma of "Comma".
void TestGenerator::listSeparator_data()
{
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("separator");
    QTest::newRow("nominal: <BR>") << QStringLiteral("<BR>") << QStringLiteral("<BR>");
    QTest::newRow("nominal: Space") << QStringLiteral("Space") << QStringLiteral(" ");
    QTest::newRow("nominal: Tab") << QStringLiteral("Tab") << QStringLiteral("\t");
    QTest::newRow("nominal: Comma") << QStringLiteral("Comma") << QStringLiteral(",");
    QTest::newRow("edge: case differs") << QStringLiteral("comma") << QStringLiteral(", ");
    QTest::newRow("edge: lower-case br") << QStringLiteral("<br>") << QStringLiteral(", ");
    QTest::newRow("edge: empty") << QString() << QStringLiteral(", ");
}

void TestGenerator::listSeparator()
{
    QFETCH(QString, preference);
    QFETCH(QString, separator);
    DisplayPreferences prefs;
    prefs.ListSeparator = preference;
    QCOMPARE(ListSeparatorText(prefs), separator);
}

// The two functions are not opposites. The flag word appears for -1 only, the active word for 0
// only, and the value 1 gets neither.
void TestGenerator::flagWords()
{
    const QString word = QStringLiteral("Mute");
    QCOMPARE(FlagText(-1, word), word);
    QCOMPARE(FlagText(0, word), QString());
    QCOMPARE(FlagText(1, word), QString());
    QCOMPARE(ActiveText(0, word), word);
    QCOMPARE(ActiveText(-1, word), QString());
    QCOMPARE(ActiveText(1, word), QString());
}

// One table serves four functions; the first column picks the function and the channel count
// matters to inputs only.
void TestGenerator::mixTexts_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("text");
    const QString input = QStringLiteral("input");
    QTest::newRow("input: none") << input << -1 << 2 << "None";
    // A negative value still has input bits set when read as a bit field, so the sign has to be
    // looked at before the bits.
    QTest::newRow("input: any negative value is none") << input << -4097 << 2 << "None";
    QTest::newRow("input: mono") << input << 0 << 2 << "Input 1";
    QTest::newRow("input: mono, third") << input << 2 << 2 << "Input 3";
    // 1024 marks a stereo pair and the low part is the first channel counted from 0, so 2 reads
    // 3/4.
    QTest::newRow("input: stereo pair") << input << 1024 + 2 << 2 << "Inputs 3/4";
    // 2048 marks a multichannel input from channel 4 counted from 0. With eight channels it runs
    // from 5 to 4 + 8 = 12.
    QTest::newRow("input: multichannel by the track's channels")
        << input << 2048 + 4 << 8 << "Inputs 5-12";
    QTest::newRow("input: multichannel wins over stereo")
        << input << 2048 + 1024 << 4 << "Inputs 1-4";
    // 511 is the last hardware channel; from 512 on the numbers are loopback channels, which count
    // from 1 again.
    QTest::newRow("input: last mono input") << input << 511 << 2 << "Input 512";
    QTest::newRow("input: loopback") << input << 512 << 2 << "Loopback 1";
    QTest::newRow("input: loopback pair") << input << 1024 + 512 + 2 << 2 << "Loopbacks 3/4";
    QTest::newRow("input: loopback multichannel") << input << 2048 + 512 << 6 << "Loopbacks 1-6";
    // 6112 is 4096 + 63 * 32: the MIDI mark, the device field with all six bits set, and channel
    // 0, which stands for all channels.
    QTest::newRow("input: MIDI, all inputs (REAPER 7)")
        << input << 6112 << 2 << "MIDI: all devices, all channels";
    // 5088 is 4096 + 31 * 32, the same meaning with the five-bit device field, so the value 31
    // cannot be read as an ordinary device.
    QTest::newRow("input: MIDI, all inputs (REAPER 6 and before)")
        << input << 5088 << 2 << "MIDI: all devices, all channels";
    QTest::newRow("input: MIDI, virtual keyboard, channel 3")
        << input << 4096 + (62 << 5) + 3 << 2 << "MIDI: virtual keyboard, channel 3";
    QTest::newRow("input: MIDI, virtual keyboard (five-bit field)")
        << input << 4096 + (30 << 5) << 2 << "MIDI: virtual keyboard, all channels";
    // The channel takes the low five bits, so 16 fits beside device 0. Devices are shown counted
    // from 1 and channels as they are.
    QTest::newRow("input: MIDI, first device, channel 16")
        << input << 4096 + 16 << 2 << "MIDI: device 1, channel 16";
    QTest::newRow("input: MIDI, device 5")
        << input << 4096 + (4 << 5) + 1 << 2 << "MIDI: device 5, channel 1";
    // With the MIDI mark, the bits 2048 and 1024 belong to the device field: (2048 + 1024) / 32 =
    // 96, of which six bits keep 32, shown as device 33.
    QTest::newRow("input: MIDI wins over the multichannel bit, its device field is six bits")
        << input << 4096 + 2048 + 1024 + 2 << 2 << "MIDI: device 33, channel 2";
    // Only 1 and 2 have words of their own. Any other value, negative ones included, reads "Off".
    const QString monitor = QStringLiteral("monitor");
    QTest::newRow("monitor: off") << monitor << 0 << 0 << "Off";
    QTest::newRow("monitor: on") << monitor << 1 << 0 << "On";
    QTest::newRow("monitor: auto") << monitor << 2 << 0 << "Auto";
    QTest::newRow("monitor: anything else is off") << monitor << 3 << 0 << "Off";
    QTest::newRow("monitor: negative is off") << monitor << -1 << 0 << "Off";
    // 2 and 3 read the same. Values outside the known ones fall back to "Post-fader", the text for
    // 0.
    const QString mode = QStringLiteral("mode");
    QTest::newRow("mode: post-fader") << mode << 0 << 0 << "Post-fader";
    QTest::newRow("mode: pre-FX") << mode << 1 << 0 << "Pre-FX";
    QTest::newRow("mode: post-FX") << mode << 2 << 0 << "Post-FX";
    QTest::newRow("mode: post-FX, the older code") << mode << 3 << 0 << "Post-FX";
    QTest::newRow("mode: anything else is post-fader") << mode << 4 << 0 << "Post-fader";
    QTest::newRow("mode: negative is post-fader") << mode << -1 << 0 << "Post-fader";
    // The bit 1024 has the opposite sense to that of inputs: here it marks a single output, and
    // without it the number is the first of a pair.
    const QString output = QStringLiteral("output");
    QTest::newRow("output: first pair") << output << 0 << 0 << "Outputs 1/2";
    QTest::newRow("output: pair from 3") << output << 2 << 0 << "Outputs 3/4";
    QTest::newRow("output: mono") << output << 1024 + 4 << 0 << "Output 5";
    QTest::newRow("output: loopback pair") << output << 512 + 1 << 0 << "Loopbacks 2/3";
    QTest::newRow("output: loopback mono") << output << 1024 + 512 << 0 << "Loopback 1";
    QTest::newRow("output: last channel") << output << 511 + 1024 << 0 << "Output 512";
}

// The text forms of inputs, monitoring, tap modes and hardware outputs, as REAPER codes them.
void TestGenerator::mixTexts()
{
    QFETCH(QString, form);
    QFETCH(int, value);
    QFETCH(int, channels);
    QFETCH(QString, text);
    if (form == QStringLiteral("input"))
        QCOMPARE(InputText(value, channels), text);
    else if (form == QStringLiteral("monitor"))
        QCOMPARE(MonitorText(value), text);
    else if (form == QStringLiteral("mode"))
        QCOMPARE(RouteModeText(value), text);
    else
        QCOMPARE(HardwareOutputText(value), text);
}

void TestGenerator::listTexts()
{
    ProjectModel model;
    model.TrackCount = 4;
    model.Tracks(1).Name = QStringLiteral("Lead");
    model.Tracks(2).Name = QStringLiteral("Bass");
    model.Tracks(3).Name = QStringLiteral("Keys & <Pads>");
    model.Tracks(4).Name = QStringLiteral("Drums");
    // The receive comes first among the three routes, so each list has to pick by direction and
    // not by position.
    model.Tracks(1).RouteCount = 3;
    model.Routes(1, 1) = RouteRec { QStringLiteral("R"), QStringLiteral("4"), 1, 0, 0 };
    model.Routes(1, 2) = RouteRec { QStringLiteral("S"), QStringLiteral("2"), 1, 0, 0 };
    model.Routes(1, 3) = RouteRec { QStringLiteral("S"), QStringLiteral("3"), 1, 0, 0 };
    // The second effect gets no name, for the check of empty places below.
    model.Tracks(1).FxCount = 3;
    model.Fx(1, 1).Name = QStringLiteral("EQ");
    model.Fx(1, 3).Name = QStringLiteral("O'Comp");
    model.Tracks(1).ItemCount = 1;
    model.Items(1, 1).Name = QStringLiteral("Take \"1\"");

    DisplayPreferences prefs;
    prefs.ListSeparator = QStringLiteral("Comma");
    // Entries keep the order of the routes and show the number and the name of the other track.
    // Without an escaping argument the names go in raw.
    QCOMPARE(SendListText(model, 1, prefs), QStringLiteral("Trk 2:Bass,Trk 3:Keys & <Pads>"));
    QCOMPARE(ReceiveListText(model, 1, prefs), QStringLiteral("Trk 4:Drums"));
    QCOMPARE(SendListText(model, 2, prefs), QString());
    // An effect without a name still takes its place between separators.
    QCOMPARE(FxListText(model, 1, prefs), QStringLiteral("EQ,,O'Comp"));
    // With HTML escaping the names are escaped and the separator is not. This separator shows the
    // difference, since it would be unreadable if escaped.
    prefs.ListSeparator = QStringLiteral("<BR>");
    QCOMPARE(
        FxListText(model, 1, prefs, ValueEscaping::Html), QStringLiteral("EQ<BR><BR>O&#39;Comp"));
    QCOMPARE(SendListText(model, 1, prefs, ValueEscaping::Html),
        QStringLiteral("Trk 2:Bass<BR>Trk 3:Keys &amp; &lt;Pads&gt;"));
    QCOMPARE(
        ItemListText(model, 1, prefs, ValueEscaping::Html), QStringLiteral("Take &quot;1&quot;"));

    // Notes: "|" removed everywhere, each piece escaped, "<br>" kept as markup.
    const QString notes = QStringLiteral("|Mix <v2> & |master|<br>| \"final\"<br>it's done");
    // The '|' are gone also where they stood next to a "<br>", and the space that followed one
    // stays.
    QCOMPARE(NotesText(notes, ValueEscaping::Html),
        QStringLiteral("Mix &lt;v2&gt; &amp; master<br> &quot;final&quot;<br>it&#39;s done"));
    QCOMPARE(NotesText(notes, ValueEscaping::None),
        QStringLiteral("Mix <v2> & master<br> \"final\"<br>it's done"));
}

void TestGenerator::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");
    QTest::newRow("nominal: no token") << QStringLiteral("plain") << QStringLiteral("##PAN##")
                                       << QStringLiteral("C") << QStringLiteral("plain");
    // Four '#' in a row belong half to each token. After the first match the search goes on right
    // behind it, so both are found.
    QTest::newRow("nominal: back to back")
        << QStringLiteral("[##PAN####PAN##]") << QStringLiteral("##PAN##") << QStringLiteral("C")
        << QStringLiteral("[CC]");
    QTest::newRow("nominal: any letter case")
        << QStringLiteral("a ##Volume## b ##volume##") << QStringLiteral("##VOLUME##")
        << QStringLiteral("0.00db") << QStringLiteral("a 0.00db b 0.00db");
    // If the inserted text were searched too, this call would not come to an end.
    QTest::newRow("edge: replacement holding the token is not searched again")
        << QStringLiteral("<##TRACK-NAME##>") << QStringLiteral("##TRACK-NAME##")
        << QStringLiteral("##TRACK-NAME##") << QStringLiteral("<##TRACK-NAME##>");
    QTest::newRow("edge: empty replacement") << QStringLiteral("a##X##b") << QStringLiteral("##X##")
                                             << QString() << QStringLiteral("ab");
}

void TestGenerator::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, token);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(ReplaceAll(text, token, replacement), result);
}

// The rows fix how blocks resolve: one pass at a time from the first block on, names exact in
// letter case, and at the first malformed block the message followed by the whole text as it
// stands.
void TestGenerator::conditionals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isGroup");
    QTest::addColumn<bool>("inGroup");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<QString>("result");
    const QString bad = InvalidConditionalMessage;
    const QString pair = QStringLiteral(
        "[(#IF-IS-GROUPfolder##ELSEtrack##END-IF#)/(#IF-IN-GROUPinside##ELSEtop##END-IF#)]");
    // Blocks do not nest. The first pass pairs the outer start with the inner else and end, so for
    // a group the text becomes "A G(#IF-IS-MUTED m##ELSE N##END-IF#)Z", which the second pass
    // resolves. For a track that is no group it becomes "A p##ELSE N##END-IF#)Z", where no start
    // is left and the rest stays as text.
    const QString nested
        = QStringLiteral("A(#IF-IS-GROUP G(#IF-IS-MUTED m##ELSE p##END-IF#)##ELSE N##END-IF#)Z");
    QTest::newRow("nominal: muted keeps the space after the name")
        << QStringLiteral("[(#IF-IS-MUTED muted##ELSE live##END-IF#)]") << false << false << true
        << QStringLiteral("[ muted]");
    QTest::newRow("nominal: not muted")
        << QStringLiteral("[(#IF-IS-MUTED muted##ELSE live##END-IF#)]") << false << false << false
        << QStringLiteral("[ live]");
    QTest::newRow("nominal: folder track")
        << pair << true << false << false << QStringLiteral("[folder/top]");
    QTest::newRow("nominal: track in folder")
        << pair << false << true << false << QStringLiteral("[track/inside]");
    QTest::newRow("edge: no nesting, group and mute")
        << nested << true << false << true << QStringLiteral("A G mZ");
    QTest::newRow("edge: no nesting, group")
        << nested << true << false << false << QStringLiteral("A G NZ");
    QTest::newRow("edge: no nesting, mute")
        << nested << false << false << true << QStringLiteral("A p##ELSE N##END-IF#)Z");
    QTest::newRow("edge: empty then-text") << QStringLiteral("A(#IF-IS-MUTED##ELSEp##END-IF#)Z")
                                           << false << false << true << QStringLiteral("AZ");
    QTest::newRow("edge: then-text right after the name")
        << QStringLiteral("A(#IF-IS-MUTEDX##ELSEp##END-IF#)Z") << false << false << true
        << QStringLiteral("AXZ");
    // Block markers are matched exactly, unlike tokens and section markers, which are found in any
    // letter case.
    QTest::newRow("edge: lower-case marker is no block")
        << QStringLiteral("A(#if-IS-MUTEDm##ELSEp##END-IF#)Z") << false << false << true
        << QStringLiteral("A(#if-IS-MUTEDm##ELSEp##END-IF#)Z");
    QTest::newRow("robustness: missing else")
        << QStringLiteral("A(#IF-IS-MUTEDm##END-IF#)Z") << false << false << true
        << bad + QStringLiteral("A(#IF-IS-MUTEDm##END-IF#)Z");
    QTest::newRow("robustness: lower-case name")
        << QStringLiteral("A(#IF-is-mutedm##ELSEp##END-IF#)Z") << false << false << true
        << bad + QStringLiteral("A(#IF-is-mutedm##ELSEp##END-IF#)Z");
    QTest::newRow("robustness: space before the name")
        << QStringLiteral("A(#IF -IS-MUTEDm##ELSEp##END-IF#)Z") << false << false << true
        << bad + QStringLiteral("A(#IF -IS-MUTEDm##ELSEp##END-IF#)Z");
    QTest::newRow("robustness: unknown name")
        << QStringLiteral("A(#IF-IS-SOLOs##ELSEn##END-IF#)Z") << false << false << true
        << bad + QStringLiteral("A(#IF-IS-SOLOs##ELSEn##END-IF#)Z");
    // The first block is resolved before the second is looked at, so the text after the message
    // already has "AmB" at its start.
    QTest::newRow("robustness: blocks before the malformed one are resolved")
        << QStringLiteral("A(#IF-IS-MUTEDm##ELSEp##END-IF#)B(#IF-IS-GROUPg##END-IF#)C") << true
        << false << true << bad + QStringLiteral("AmB(#IF-IS-GROUPg##END-IF#)C");
    // The first else lies before the first start, which breaks the order of the three markers even
    // though the block itself is complete.
    QTest::newRow("robustness: stray else in front")
        << QStringLiteral("x##ELSE(#IF-IS-MUTEDm##ELSEp##END-IF#)") << false << false << true
        << bad + QStringLiteral("x##ELSE(#IF-IS-MUTEDm##ELSEp##END-IF#)");
    // The then-text "(#IF" joins the "-IN-GROUPin##ELSEout##END-IF#)" behind the block and makes a
    // new one, which resolves to "out" for a track that is in no group.
    QTest::newRow("edge: a chosen text is searched again")
        << QStringLiteral("(#IF-IS-MUTED(#IF##ELSEx##END-IF#)-IN-GROUPin##ELSEout##END-IF#)")
        << false << false << true << QStringLiteral("out");
    // Removing the first block puts "##EL" and "SE" together. The else marker made this way now
    // stands before the second block and makes it invalid.
    QTest::newRow("edge: removing a block joins an else marker")
        << QStringLiteral("##EL(#IF-IS-MUTEDSE##ELSEx##END-IF#)(#IF-IS-MUTEDa##ELSEb##END-IF#)")
        << false << false << true << bad + QStringLiteral("##ELSE(#IF-IS-MUTEDa##ELSEb##END-IF#)");
    QTest::newRow("edge: a then-text joins an else marker with what follows the block")
        << QStringLiteral("(#IF-IS-MUTEDx##EL##ELSEy##END-IF#)SE(#IF-IS-MUTEDa##ELSEb##END-IF#)")
        << false << false << true << bad + QStringLiteral("x##ELSE(#IF-IS-MUTEDa##ELSEb##END-IF#)");
    // After two passes "##END" and the chosen "-IF#)y" have joined into an end marker in front of
    // the last block, which then counts as malformed.
    QTest::newRow("edge: removing a block joins an end marker")
        << QStringLiteral("(#IF-IS-MUTEDa##ELSEb##END-IF#)##END(#IF-IN-GROUPx##ELSE-IF#)y##END-IF#)"
                          "(#IF-IS-MUTEDc##ELSEd##END-IF#)")
        << false << false << true
        << bad + QStringLiteral("a##END-IF#)y(#IF-IS-MUTEDc##ELSEd##END-IF#)");
    // The table can hold only true and false for the mute state; the value 1 is set in the test
    // for this row.
    QTest::newRow("edge: flag value 1 is not true")
        << QStringLiteral("(#IF-IS-MUTEDm##ELSEp##END-IF#)") << false << false << false
        << QStringLiteral("p");
    QTest::newRow("nominal: no block") << QStringLiteral("A text without blocks") << true << true
                                       << true << QStringLiteral("A text without blocks");
}

void TestGenerator::conditionals()
{
    QFETCH(QString, text);
    QFETCH(bool, isGroup);
    QFETCH(bool, inGroup);
    QFETCH(bool, mute);
    QFETCH(QString, result);
    TrackRec track = Track(isGroup, inGroup, mute);
    // Found by the row's name, so renaming the row means changing this text as well.
    if (QByteArray(QTest::currentDataTag()).contains("flag value 1"))
        track.Mute = 1;
    QCOMPARE(ResolveConditionals(text, track), result);

    // The second form looks the track up in a model by its number. Track 7 checks that the number
    // is used and not simply the first track taken.
    ProjectModel model;
    model.Tracks(7) = track;
    QCOMPARE(ResolveConditionals(text, model, 7), result);
}

void TestGenerator::conditionalsBeyondShortPositions()
{
    // Longer than 32767, the largest 16-bit position, so each marker lies beyond what a short
    // could hold.
    const QString filler(40000, u'x');
    const QString block = QStringLiteral("(#IF-IS-MUTEDon##ELSEoff##END-IF#)");
    const QString text = filler + block + filler + block;
    const QString expected = filler + QStringLiteral("on") + filler + QStringLiteral("on");
    QCOMPARE(ResolveConditionals(text, Track(false, false, true)), expected);
    // A malformed block far out is still found and reported.
    const QString broken = filler + QStringLiteral("(#IF-IS-MUTEDon##END-IF#)");
    QCOMPARE(
        ResolveConditionals(broken, Track(false, false, true)), InvalidConditionalMessage + broken);
}

// Random texts made of marker pieces, so that markers straddle what each pass removes.
void TestGenerator::conditionalsMatchStepByStep()
{
    // Whole markers, halves of markers and lone signs. Pieces such as "#" and "END-IF#)" can meet
    // only after a block between them is gone, which is the case a single scan could miss.
    const QStringList pieces = {
        QStringLiteral("(#IF"),
        QStringLiteral("-IS-MUTED"),
        QStringLiteral("-IS-GROUP"),
        QStringLiteral("-IN-GROUP"),
        QStringLiteral("##ELSE"),
        QStringLiteral("##END-IF#)"),
        QStringLiteral("#"),
        QStringLiteral("##"),
        QStringLiteral("("),
        QStringLiteral("(#"),
        QStringLiteral("IF"),
        QStringLiteral("ELSE"),
        QStringLiteral("END-IF#)"),
        QStringLiteral("a"),
        QStringLiteral("bc"),
        QStringLiteral("#)"),
        QStringLiteral("-IS-"),
        QStringLiteral("MUTED"),
    };
    // A fixed seed, so that a failure comes again in the next run.
    QRandomGenerator random(20260304);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // The upper bound is not included, so a text has between 1 and 39 pieces.
        const int count = random.bounded(1, 40);
        for (int k = 0; k < count; ++k)
            text += pieces[random.bounded(int(pieces.size()))];
        const TrackRec track = Track(random.bounded(2), random.bounded(2), random.bounded(2));
        const QString expected = ReferenceResolve(text, track);
        const QString actual = ResolveConditionals(text, track);
        // Prints the text before the comparison ends the test, since the row has no name that
        // would tell it.
        if (actual != expected)
            qWarning().noquote() << "text:" << text;
        QCOMPARE(actual, expected);
    }
}

void TestGenerator::escaping_data()
{
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<QString>("page");
    // The capital X holds the place of the suffix, since the page shows the template's own path.
    // It is the only capital X in the text, and the search minds letter case, so the names with a
    // small x stay.
    const QString escaped
        = QStringLiteral("a&amp;b&lt;c&gt;.rpp|d&#39;ir/t.X|o&quot;.htm|&lt;6&gt;|4&amp;8|"
                         "n&lt;1&gt;<br>&amp;2|[1 T&amp;&lt;x&gt; A&#39;B<BR>C&quot;D "
                         "A&#39;B<BR>C&quot;D I&lt;i&gt; "
                         "Trk 2:T&amp;&lt;x&gt;]"
                         "[2 T&amp;&lt;x&gt;]");
    const QString raw = QStringLiteral(
        "a&b<c>.rpp|d'ir/t.X|o\".htm|<6>|4&8|n<1><br>&2|[1 T&<x> A'B<BR>C\"D A'B<BR>C\"D I<i> "
        "Trk 2:T&<x>]"
        "[2 T&<x>]");
    QTest::newRow("nominal: a page template escapes")
        << QStringLiteral("d'ir/t.htm") << QString(escaped).replace(u'X', QStringLiteral("htm"));
    // Only the last suffix decides, so a text template with ".bak" behind it escapes again.
    QTest::newRow("nominal: any other name escapes") << QStringLiteral(
        "d'ir/t.txt.bak") << QString(escaped).replace(u'X', QStringLiteral("txt.bak"));
    QTest::newRow("nominal: a text template does not")
        << QStringLiteral("d'ir/t.txt") << QString(raw).replace(u'X', QStringLiteral("txt"));
    QTest::newRow("nominal: in any letter case")
        << QStringLiteral("d'ir/t.TxT") << QString(raw).replace(u'X', QStringLiteral("TxT"));
}

// Values from the project and the paths are escaped on insertion in page templates; the list
// separator and the "<br>" between note lines stay markup.
void TestGenerator::escaping()
{
    QFETCH(QString, templatePath);
    QFETCH(QString, page);
    ProjectModel model;
    model.ProjectInfo.ProjectFile = QStringLiteral("a&b<c>.rpp");
    model.ProjectInfo.Version = QStringLiteral("<6>");
    model.ProjectInfo.SampleRate = QStringLiteral("4&8");
    // Has a '|' at the start and one after the break. Both go, the "<br>" stays and the rest of
    // each piece is escaped.
    model.ProjectInfo.Notes = QStringLiteral("|n<1><br>&|2");
    model.TrackCount = 2;
    model.Tracks(1).Name = QStringLiteral("T&<x>");
    model.Tracks(1).FxCount = 2;
    model.Fx(1, 1).Name = QStringLiteral("A'B");
    model.Fx(1, 2).Name = QStringLiteral("C\"D");
    model.Tracks(1).ItemCount = 1;
    model.Items(1, 1).Name = QStringLiteral("I<i>");
    model.Tracks(1).RouteCount = 1;
    model.Routes(1, 1) = RouteRec { QStringLiteral("S"), QStringLiteral("2"), 1, 0, 0 };
    model.Tracks(2).Name = QStringLiteral("T&<x>");
    // The list tokens stand inside sections here. Track 1 has two effects, so its whole list
    // appears twice; track 2 has neither effects, items nor routes, and its copy ends right after
    // the name.
    const QString text = QStringLiteral(
        "##FILE-NAME##|##TEMPLATE-NAME##|##OUTPUT-NAME##|##VERSION##|##SAMPLE-RATE##|##NOTES##|"
        "<!-- TRACK-START -->[##TRACK-NUM## ##TRACK-NAME##<!-- FX-START --> ##FX-LIST##"
        "<!-- FX-END --><!-- ITEM-START --> ##ITEM-NAME##<!-- ITEM-END -->"
        "<!-- SEND-START --> ##SEND-LIST##<!-- SEND-END -->]<!-- TRACK-END -->");
    const QString actual = ExpandTemplate(
        model, text, QStringLiteral("o\".htm"), templatePath, DisplayPreferences(), FixedNow);
    // FX-LIST is a track token: each effect entry shows the track's whole list.
    QCOMPARE(actual, page);
}

// Random templates and projects whose texts hold token pieces, '#' and markers, so that values
// join their neighbours into tokens and markers of later steps; the streamed, once-scanned
// expansion must give exactly the step-by-step page.
void TestGenerator::expansionMatchesStepByStep()
{
    // Whole tokens and markers in mixed letter case, broken ones, and pieces that an empty value
    // completes: with MUTE empty, "##SO##MUTE##LO##" becomes "##SOLO##", which is replaced because
    // that step comes later.
    const QStringList pieces = {
        QStringLiteral("##TRACK-NAME##"),
        QStringLiteral("##track-num##"),
        QStringLiteral("##PAN##"),
        QStringLiteral("##MUTE##"),
        QStringLiteral("##SOLO##"),
        QStringLiteral("##FX-LIST##"),
        QStringLiteral("##ITEM-LIST##"),
        QStringLiteral("##SEND-LIST##"),
        QStringLiteral("##IN-GROUP##"),
        QStringLiteral("##FX-NAME##"),
        QStringLiteral("##FX-NUM##"),
        QStringLiteral("##Fx-Active##"),
        QStringLiteral("##ITEM-NAME##"),
        QStringLiteral("##ITEM-MUTE##"),
        QStringLiteral("##ITEM-POS##"),
        QStringLiteral("##SEND-TRACK-NAME##"),
        QStringLiteral("##RCV-NUM##"),
        QStringLiteral("##RCV-MUTE##"),
        QStringLiteral("##NOTES##"),
        QStringLiteral("##VERSION##"),
        QStringLiteral("##TEMPO##"),
        QStringLiteral("##TEMP"),
        QStringLiteral("##SO"),
        QStringLiteral("LO##"),
        QStringLiteral("##"),
        QStringLiteral("#"),
        QStringLiteral("-"),
        QStringLiteral("NAME##"),
        QStringLiteral("##TRACK-"),
        QStringLiteral("a"),
        QStringLiteral("<!-- TRACK-START -->"),
        QStringLiteral("<!-- TRACK-END -->"),
        QStringLiteral("<!-- fx-start -->"),
        QStringLiteral("<!-- FX-END -->"),
        QStringLiteral("<!-- ITEM-START -->"),
        QStringLiteral("<!-- item-end -->"),
        QStringLiteral("<!-- SEND-START -->"),
        QStringLiteral("<!-- SEND-END -->"),
        QStringLiteral("<!-- RECEIVE-START -->"),
        QStringLiteral("<!-- RECEIVE-END -->"),
        QStringLiteral("<!-- "),
        QStringLiteral("ITEM-END -->"),
        QStringLiteral("(#IF-IS-MUTED"),
        QStringLiteral("##ELSE"),
        QStringLiteral("##END-IF#)"),
        QStringLiteral("<b>"),
        QStringLiteral("&"),
        QStringLiteral("'"),
        // Joins that an empty or short value completes into a token of a later step.
        QStringLiteral("##SO##MUTE##LO##"),
        QStringLiteral("##TEMP##VERSION####"),
        QStringLiteral("##PA##TRACK-NAME##"),
        QStringLiteral("##ITEM-##ITEM-MUTE##POS##"),
        QStringLiteral("#<!-- FX-START -->#FX-NUM##<!-- FX-END -->"),
        // The session facts: project tokens, project-level sections, new track and item tokens.
        QStringLiteral("##REAPER-VERSION##"),
        QStringLiteral("##PROJECT-LENGTH##"),
        QStringLiteral("##Track-Count##"),
        QStringLiteral("##MARKER-COUNT##"),
        QStringLiteral("##MISSING-MEDIA-COUNT##"),
        QStringLiteral("##PLUGIN-COUNT##"),
        QStringLiteral("##MASTER-VOLUME##"),
        QStringLiteral("##MASTER-FX-LIST##"),
        QStringLiteral("##SAVED##"),
        QStringLiteral("##MASTER-"),
        QStringLiteral("##TRACK-COLOR##"),
        QStringLiteral("##TRACK-DEPTH##"),
        QStringLiteral("##FOLDER-NAME##"),
        QStringLiteral("##ITEM-FILE##"),
        QStringLiteral("##ITEM-END##"),
        QStringLiteral("##ITEM-TAKES##"),
        QStringLiteral("##MARKER-NUM##"),
        QStringLiteral("##MARKER-NAME##"),
        QStringLiteral("##MARKER-POS##"),
        QStringLiteral("##REGION-NAME##"),
        QStringLiteral("##REGION-LEN##"),
        QStringLiteral("##REGION-COLOR##"),
        QStringLiteral("##MEDIA-FILE##"),
        QStringLiteral("##MEDIA-STATUS##"),
        QStringLiteral("##PLUGIN-NAME##"),
        QStringLiteral("##PLUGIN-TRACKS##"),
        QStringLiteral("##PLUGIN-USES##"),
        QStringLiteral("<!-- MASTER-FX-START -->"),
        QStringLiteral("<!-- MASTER-FX-END -->"),
        QStringLiteral("<!-- marker-start -->"),
        QStringLiteral("<!-- MARKER-END -->"),
        QStringLiteral("<!-- REGION-START -->"),
        QStringLiteral("<!-- REGION-END -->"),
        QStringLiteral("<!-- MEDIA-START -->"),
        QStringLiteral("<!-- MEDIA-END -->"),
        QStringLiteral("<!-- PLUGIN-START -->"),
        QStringLiteral("<!-- PLUGIN-END -->"),
        QStringLiteral("MARKER-END -->"),
        QStringLiteral("##MEDIA-##MARKER-NAME##FILE##"),
        // Recording, routing, automation, effect state, the tempo map and media headers.
        QStringLiteral("##TRACK-INPUT##"),
        QStringLiteral("##TRACK-ARMED##"),
        QStringLiteral("##Track-Monitor##"),
        QStringLiteral("##TRACK-CHANNELS##"),
        QStringLiteral("##TRACK-PHASE##"),
        QStringLiteral("##TRACK-MASTER-SEND##"),
        QStringLiteral("##ENVELOPE-COUNT##"),
        QStringLiteral("##HWOUT-COUNT##"),
        QStringLiteral("##FX-OFFLINE##"),
        QStringLiteral("##FX-PRESET##"),
        QStringLiteral("##SEND-MODE##"),
        QStringLiteral("##RCV-MODE##"),
        QStringLiteral("##TEMPO-CHANGE-COUNT##"),
        QStringLiteral("<!-- ENVELOPE-START -->"),
        QStringLiteral("<!-- envelope-end -->"),
        QStringLiteral("##ENVELOPE-NUM##"),
        QStringLiteral("##ENVELOPE-NAME##"),
        QStringLiteral("##ENVELOPE-OF##"),
        QStringLiteral("##ENVELOPE-PARAM##"),
        QStringLiteral("##ENVELOPE-STATE##"),
        QStringLiteral("##ENVELOPE-ARMED##"),
        QStringLiteral("##ENVELOPE-POINTS##"),
        QStringLiteral("<!-- HWOUT-START -->"),
        QStringLiteral("<!-- HWOUT-END -->"),
        QStringLiteral("##HWOUT-NUM##"),
        QStringLiteral("##HWOUT-OUTPUT##"),
        QStringLiteral("##HWOUT-MODE##"),
        QStringLiteral("##HWOUT-VOLUME##"),
        QStringLiteral("##HWOUT-MUTE##"),
        QStringLiteral("<!-- TEMPO-START -->"),
        QStringLiteral("<!-- TEMPO-END -->"),
        QStringLiteral("##TEMPO-NUM##"),
        QStringLiteral("##TEMPO-POS##"),
        QStringLiteral("##TEMPO-BPM##"),
        QStringLiteral("##TEMPO-SHAPE##"),
        QStringLiteral("##TEMPO-SIG##"),
        QStringLiteral("##MEDIA-FORMAT##"),
        QStringLiteral("##MEDIA-RATE##"),
        QStringLiteral("##MEDIA-LENGTH##"),
        QStringLiteral("##MEDIA-PROBLEM##"),
        QStringLiteral("##MEDIA-PROBLEM-COUNT##"),
        QStringLiteral("##MEDIA-UNCHECKED-COUNT##"),
        QStringLiteral("##TEMPO-##TEMPO-SIG##BPM##"),
        QStringLiteral("##ENVELOPE-##ENVELOPE-ARMED##NAME##"),
    };
    // Names that are harmless, that hold tokens or markers themselves, or that are only the
    // missing part of one, to be put between the template's broken pieces.
    const QStringList names = {
        QString(),
        QStringLiteral("Kick"),
        QStringLiteral("##TRACK-NAME##"),
        QStringLiteral("#"),
        QStringLiteral("a#"),
        QStringLiteral("#b"),
        QStringLiteral("O"),
        QStringLiteral("N##"),
        QStringLiteral("it's"),
        QStringLiteral("<!-- ITEM-START -->"),
        QStringLiteral("##ITEM-NAME##"),
        QStringLiteral("&#39;"),
        QStringLiteral("-NAME##"),
        QStringLiteral("(#IF-IS-MUTEDx##ELSEy##END-IF#)"),
        // Tokens of a later step of the same group.
        QStringLiteral("##PAN##"),
        QStringLiteral("##SOLO##"),
        QStringLiteral("##FX-DLL##"),
        QStringLiteral("##ITEM-POS##"),
        QStringLiteral("##SEND-MUTE##"),
        QStringLiteral("##DATE##"),
        QStringLiteral("##TEMPO##"),
        QStringLiteral("N"),
        QStringLiteral("POS"),
        // A lone '#' inside a value can never be part of a token; two together can.
        QStringLiteral("Take#2"),
        QStringLiteral("a#-b"),
        QStringLiteral("x##y"),
        QStringLiteral("SO#"),
        QStringLiteral("<!-- MEDIA-END -->"),
        QStringLiteral("##PLUGIN-NAME##"),
        QStringLiteral("##MASTER-FX-LIST##"),
        QStringLiteral("##ENVELOPE-POINTS##"),
        QStringLiteral("##HWOUT-MUTE##"),
        QStringLiteral("<!-- TEMPO-END -->"),
        QStringLiteral("##MEDIA-PROBLEM##"),
    };
    QRandomGenerator random(4242);
    const auto name = [&] { return names[random.bounded(int(names.size()))]; };
    // True in one of three cases, so most flag texts are empty and let their neighbours join.
    const auto anyFlag = [&] { return random.bounded(3) == 0 ? FlagTrue : FlagFalse; };
    for (int round = 0; round < 3000; ++round) {
        ProjectModel model;
        model.ProjectInfo.ProjectFile = name();
        model.ProjectInfo.Version = name();
        model.ProjectInfo.Notes = name() + QStringLiteral("<br>|") + name();
        model.ProjectInfo.Tempo = 120;
        model.ProjectInfo.ReaperVersion = name();
        // Half the sessions have no save time, which leaves the token's text empty.
        model.ProjectInfo.SavedAt = random.bounded(2) ? 1766400000 + random.bounded(100000) : 0;
        model.ProjectInfo.MasterVolume = float(random.bounded(3)) / 2;
        model.ProjectInfo.MasterPan = float(random.bounded(3) - 1) / 4;
        // Six hex digits with leading zeros, or no colour at all. The single '#' in front is one
        // more sign that can meet a neighbour.
        const auto color = [&] {
            return random.bounded(2)
                ? QStringLiteral("#%1").arg(random.bounded(0x1000000), 6, 16, QLatin1Char('0'))
                : QString();
        };
        const auto anyFx = [&] {
            // Few names and kinds, so that plug-ins recur across tracks and the master.
            return FxRec { random.bounded(2) ? QStringLiteral("VST") : QStringLiteral("JS"),
                random.bounded(2) ? QStringLiteral("EQ") : name(), name(), anyFlag(), anyFlag(),
                name(), QString(), random.bounded(2) ? name() : QString() };
        };
        for (int n = random.bounded(3); n > 0; --n)
            model.MasterFx.push_back(anyFx());
        for (int n = random.bounded(3); n > 0; --n)
            model.Markers.push_back(MarkerRec {
                random.bounded(-1, 20), float(random.bounded(4000)) / 8, name(), color() });
        for (int n = random.bounded(3); n > 0; --n) {
            // Fractions of a third make lengths whose rounding differs from that of start and end,
            // so the two expansions have to compute them alike.
            const float start = float(random.bounded(4000)) / 8;
            model.Regions.push_back(RegionRec { random.bounded(20), start,
                start + float(random.bounded(400)) / 3, name(), color() });
        }
        for (int n = random.bounded(3); n > 0; --n) {
            MediaRec media { name(), QStringLiteral("WAVE"), random.bounded(1, 4),
                random.bounded(2) == 0 };
            // Half the files keep the header they are constructed with, where rate, channels and
            // length are to be empty.
            if (random.bounded(2)) {
                MediaHeaderRec &header = media.EditHeader();
                header.Format = name();
                header.Encoding = name();
                header.SampleRate = 44100;
                header.Channels = random.bounded(1, 3);
                header.Duration = random.bounded(1000) / 7.0;
                header.Problem = name();
            }
            model.Media.push_back(media);
        }
        model.MediaUnchecked = random.bounded(2);
        for (int n = random.bounded(3); n > 0; --n)
            model.TempoChanges.push_back(TempoChangeRec { random.bounded(1000) / 3.0,
                60 + random.bounded(100) / 4.0, random.bounded(2) ? name() : QStringLiteral("Ramp"),
                random.bounded(2) * 7, random.bounded(2) * 8 });
        // Between 0 and 3 tracks. With none, a track section vanishes but the sections around it
        // still run.
        model.TrackCount = qint16(random.bounded(4));
        for (int t = 1; t <= model.TrackCount; ++t) {
            TrackRec &rec = model.Tracks(t);
            rec.Name = name();
            rec.Mute = anyFlag();
            rec.Solo = anyFlag();
            rec.IsGroup = anyFlag();
            rec.InGroup = anyFlag();
            rec.Pan = float(random.bounded(3) - 1) / 2;
            rec.Color = color();
            rec.Depth = random.bounded(3);
            // Any track from the first up to this one, itself included. Only the parent's name is
            // read, so this cannot lead to an endless walk.
            rec.Parent = rec.Depth > 0 ? random.bounded(1, t + 1) : 0;
            rec.FxCount = qint16(random.bounded(3));
            for (int n = 1; n <= rec.FxCount; ++n)
                model.Fx(t, n) = anyFx();
            rec.ItemCount = qint16(random.bounded(3));
            for (int n = 1; n <= rec.ItemCount; ++n) {
                ItemRec &item = model.Items(t, n);
                item.Name = name();
                item.Mute = anyFlag();
                item.Source = name();
                item.Takes = random.bounded(1, 4);
                item.Position = float(random.bounded(1000)) / 4;
                item.Length = float(random.bounded(1000)) / 3;
            }
            rec.RouteCount = qint16(random.bounded(3));
            // The other track's number runs from 1 to 3 whatever the track count is, so it can lie
            // beyond the last track, and both expansions have to agree on its name.
            for (int n = 1; n <= rec.RouteCount; ++n) {
                model.Routes(t, n) = RouteRec { random.bounded(2) ? QStringLiteral("S")
                                                                  : QStringLiteral("R"),
                    QString::number(random.bounded(1, 4)), 1, 0, anyFlag(), random.bounded(-1, 4) };
            }
            rec.RecArm = anyFlag();
            // Either no input or any pattern of the lower 13 bits, which reaches the mono, stereo,
            // multichannel, loopback and MIDI forms.
            rec.RecInput = random.bounded(2) ? -1 : random.bounded(8192);
            rec.RecMonitor = random.bounded(3);
            rec.Channels = random.bounded(1, 9);
            rec.MasterSend = anyFlag();
            rec.PhaseInverted = anyFlag();
            for (int n = random.bounded(3); n > 0; --n)
                rec.HardwareOutputs.push_back(HwOutRec { random.bounded(2048), random.bounded(4),
                    float(random.bounded(3)) / 2, float(random.bounded(3) - 1) / 2, anyFlag() });
            for (int n = random.bounded(4); n > 0; --n) {
                // Effects and receives that may or may not be there.
                rec.Envelopes.push_back(
                    EnvelopeRec { name(), anyFlag(), anyFlag(), anyFlag(), random.bounded(3),
                        random.bounded(4), random.bounded(-1, 3), random.bounded(3) });
            }
        }
        QString text;
        const int count = random.bounded(1, 30);
        for (int k = 0; k < count; ++k)
            text += pieces[random.bounded(int(pieces.size()))];
        // Either escaping or raw insertion, the latter with the suffix in capitals. Raw values can
        // bring complete markers into the page, escaped ones only '#' and letters.
        const QString templatePath
            = random.bounded(2) ? QStringLiteral("t.htm") : QStringLiteral("t.TXT");
        DisplayPreferences prefs;
        // The output name has a '#' in it, so that a path too can join its neighbours.
        const QString expected = ReferenceExpand(
            model, text, QStringLiteral("out#.htm"), templatePath, prefs, FixedNow);
        const QString actual = ExpandTemplate(
            model, text, QStringLiteral("out#.htm"), templatePath, prefs, FixedNow);
        // Gives the template and the round before the comparison ends the test. The seed is fixed,
        // so the round number is enough to find the session again.
        if (actual != expected)
            qWarning().noquote() << "template:" << text << "round" << round;
        QCOMPARE(actual, expected);
    }
}

// Each expected page was worked out from SessionModel, with a bare comma as the list separator.
// The test runs the slow expansion on the same rows.
void TestGenerator::sessionFacts_data()
{
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("page");
    const QString htm = QStringLiteral("t.htm");
    const QString tracks = QStringLiteral("<!-- TRACK-START -->##TRACK-NUM##<!-- TRACK-END -->");
    // The length is the end of the only item, 3600.75 seconds. Three plug-ins come from six
    // effects, because the equalizer counts once for master and track and the compressor once for
    // its three uses.
    QTest::newRow("nominal: project tokens")
        << htm
        << QStringLiteral("##REAPER-VERSION##|##PROJECT-LENGTH##|##TRACK-COUNT##|##MARKER-COUNT##|"
                          "##REGION-COUNT##|##MEDIA-COUNT##|##MISSING-MEDIA-COUNT##|"
                          "##PLUGIN-COUNT##|##MASTER-VOLUME##|##MASTER-PAN##|##master-fx-list##|"
                          "##SAVED##")
        << QStringLiteral("6.80/win64|1:00:01|3|2|2|2|1|3|-6.00db|L 25%|"
                          "ReaEQ (Cockos),Limiter &lt;L2&gt;|12/22/25 10:40");
    // The second effect is bypassed, so its word is empty and the space before it remains.
    QTest::newRow("nominal: master effects")
        << htm
        << QStringLiteral("<!-- MASTER-FX-START -->[##FX-NUM## ##FX-NAME## ##FX-DLL## "
                          "##FX-TYPE## ##FX-ACTIVE##]<!-- MASTER-FX-END -->")
        << QStringLiteral(
               "[1 ReaEQ (Cockos) reaeq.dll VST Active][2 Limiter &lt;L2&gt; l2.dll VST ]");
    QTest::newRow("nominal: markers, colours as they stand")
        << htm
        << QStringLiteral("<!-- MARKER-START -->[##MARKER-NUM##:##MARKER-NAME##@##MARKER-POS##"
                          " ##MARKER-COLOR##]<!-- MARKER-END -->")
        << QStringLiteral("[1:Intro@0:00:00 #ff0000][3:Verse &amp; Chorus@0:01:01 ]");
    // 70.6 rounds to 1:11 and the length of 60.6 to 1:01. The open region has no colour, which
    // leaves the space before the bracket.
    QTest::newRow("nominal: regions")
        << htm
        << QStringLiteral("<!-- REGION-START -->[##REGION-NUM## ##REGION-NAME## ##REGION-START##-"
                          "##REGION-END## ##REGION-LEN## ##REGION-COLOR##]<!-- REGION-END -->")
        << QStringLiteral("[1 Song 1 0:00:10-0:01:11 0:01:01 #00ff00][2 Open 0:01:40-0:01:40 "
                          "0:00:00 ]");
    QTest::newRow("nominal: media")
        << htm
        << QStringLiteral("<!-- MEDIA-START -->[##MEDIA-NUM## ##MEDIA-FILE## ##MEDIA-KIND## "
                          "##MEDIA-USES## ##MEDIA-STATUS##]<!-- MEDIA-END -->")
        << QStringLiteral("[1 Audio/kick.wav WAVE 2 Found][2 C:\\Takes\\vox &lt;1&gt;.wav WAVE 1 "
                          "Missing]");
    // The first plug-in has two uses, on the master and on track 1. The third is used three times
    // but names track 2 once.
    QTest::newRow("nominal: plug-ins, master first, each place once")
        << htm
        << QStringLiteral("<!-- PLUGIN-START -->[##PLUGIN-NUM## ##PLUGIN-NAME## ##PLUGIN-TYPE## "
                          "##PLUGIN-DLL## ##PLUGIN-USES## ##PLUGIN-TRACKS##]<!-- PLUGIN-END -->")
        << QStringLiteral("[1 ReaEQ (Cockos) VST reaeq.dll 2 Master,1][2 Limiter &lt;L2&gt; VST "
                          "l2.dll 1 Master][3 Comp VST comp.dll 3 1,2]");
    // Track 2 has no colour and names its folder by the parent's escaped name. Tracks without
    // items lose the item section with the space inside it.
    QTest::newRow("nominal: track and item tokens")
        << htm
        << QStringLiteral("<!-- TRACK-START -->[##TRACK-NUM## ##TRACK-COLOR## ##TRACK-DEPTH## "
                          "##FOLDER-NAME##<!-- ITEM-START --> ##ITEM-FILE## ##ITEM-TAKES## "
                          "##ITEM-END##<!-- ITEM-END -->]<!-- TRACK-END -->")
        << QStringLiteral("[1 #112233 0 ][2  1 Drums &amp; Perc][3  0  Audio/bass.wav 2 1:00:01]");
    // Four envelopes are stored and three counted, since one has no points. Tracks 2 and 3 show
    // what an untouched track gives: no input, two channels, sent to the master.
    QTest::newRow("nominal: recording and routing of a track")
        << htm
        << QStringLiteral("<!-- TRACK-START -->[##TRACK-INPUT##|##TRACK-ARMED##|##TRACK-MONITOR##|"
                          "##TRACK-CHANNELS##|##TRACK-PHASE##|##TRACK-MASTER-SEND##|"
                          "##ENVELOPE-COUNT##|##HWOUT-COUNT##]<!-- TRACK-END -->")
        << QStringLiteral("[Inputs 3/4|Armed|On|4|Inverted|Off|3|2][None||Off|2||On|0|0]"
                          "[None||Off|2||On|0|0]");
    QTest::newRow("nominal: hardware outputs, as the sends are formatted")
        << htm
        << QStringLiteral(
               "<!-- TRACK-START -->[<!-- HWOUT-START -->(##HWOUT-NUM## ##HWOUT-OUTPUT## "
               "##HWOUT-MODE## ##HWOUT-VOLUME## ##HWOUT-PAN## ##HWOUT-MUTE##)"
               "<!-- HWOUT-END -->]<!-- TRACK-END -->")
        << QStringLiteral("[(1 Outputs 1/2 Post-fader 0.00db C )(2 Output 3 Pre-FX -6.00db L 50% "
                          "Mute)][][]");
    // The pan envelope is left out, so the numbers run 1, 2, 3 without a gap. The second belongs
    // to an effect, the third to the track it receives from.
    QTest::newRow("nominal: envelopes with points, with what they belong to")
        << htm
        << QStringLiteral("<!-- TRACK-START -->[<!-- ENVELOPE-START -->(##ENVELOPE-NUM## "
                          "##ENVELOPE-NAME##|##ENVELOPE-OF##|##ENVELOPE-PARAM##|"
                          "##ENVELOPE-STATE##|##ENVELOPE-ARMED##|##ENVELOPE-POINTS##)"
                          "<!-- ENVELOPE-END -->]<!-- TRACK-END -->")
        << QStringLiteral("[(1 Volume|||Active||3)(2 Parameter|Comp|12|Bypassed|Armed|5)"
                          "(3 Receive Volume|Bass||Active||2)][][]");
    // Sends and receives are numbered over all routes of the track, hence S1 and R2 on the first
    // track. The codes 3 and 1 read post-FX and pre-FX.
    QTest::newRow("nominal: send and receive modes")
        << htm
        << QStringLiteral("<!-- TRACK-START -->[<!-- SEND-START -->S##SEND-NUM##:##SEND-MODE##"
                          "<!-- SEND-END --><!-- RECEIVE-START -->R##RCV-NUM##:##RCV-MODE##"
                          "<!-- RECEIVE-END -->]<!-- TRACK-END -->")
        << QStringLiteral("[S1:Post-FXR2:Pre-FX][R1:Post-FX][S1:Pre-FX]");
    QTest::newRow("nominal: offline effects and presets, master and tracks")
        << htm
        << QStringLiteral("<!-- MASTER-FX-START -->[##FX-NUM## ##FX-OFFLINE## ##FX-PRESET##]"
                          "<!-- MASTER-FX-END --><!-- TRACK-START --><!-- FX-START -->"
                          "(##FX-OFFLINE##|##FX-PRESET##)<!-- FX-END --><!-- TRACK-END -->")
        << QStringLiteral("[1  ][2 Offline Loud &lt;1&gt;](|Vocal &amp; Drums)(Offline|)(|)(|)");
    // The name a user gave appears only under its own token. The inventory still counts both
    // effects on track 2 as the same plug-in.
    QTest::newRow("nominal: custom names, master and tracks; the plug-ins stay by plug-in")
        << htm
        << QStringLiteral("<!-- MASTER-FX-START -->[##FX-CUSTOM-NAME##|##FX-NAME##]"
                          "<!-- MASTER-FX-END --><!-- TRACK-START --><!-- FX-START -->"
                          "(##FX-CUSTOM-NAME##|##FX-NAME##)<!-- FX-END --><!-- TRACK-END -->"
                          "<!-- PLUGIN-START -->{##PLUGIN-NAME## ##PLUGIN-USES##}"
                          "<!-- PLUGIN-END -->")
        << QStringLiteral("[|ReaEQ (Cockos)][Brick &lt;wall&gt;|Limiter &lt;L2&gt;]"
                          "(|ReaEQ (Cockos))(|Comp)(|Comp)(Kick &amp; glue|Comp)"
                          "{ReaEQ (Cockos) 2}{Limiter &lt;L2&gt; 1}{Comp 3}");
    QTest::newRow("nominal: tempo map")
        << htm
        << QStringLiteral("##TEMPO-CHANGE-COUNT##<!-- TEMPO-START -->[##TEMPO-NUM## ##TEMPO-POS## "
                          "##TEMPO-BPM## ##TEMPO-SHAPE## ##TEMPO-SIG##]<!-- TEMPO-END -->")
        << QStringLiteral("3[1 0:00:00 120 Jump 4/4][2 0:00:30 97.25 Ramp ][3 0:01:00 140 Jump "
                          "7/8]");
    // The second file has no header facts, so its six fields are empty while it still gets its
    // entry.
    QTest::newRow("nominal: media headers")
        << htm
        << QStringLiteral("##MEDIA-PROBLEM-COUNT##|##MEDIA-UNCHECKED-COUNT##<!-- MEDIA-START -->"
                          "[##MEDIA-FORMAT##|##MEDIA-ENCODING##|##MEDIA-RATE##|##MEDIA-CHANNELS##|"
                          "##MEDIA-LENGTH##|##MEDIA-PROBLEM##]<!-- MEDIA-END -->")
        << QStringLiteral("1|1[WAV|24-bit|44100|2|0:01:01|44100 Hz in a 48000 Hz project][|||||]");
    // The plug-in section runs first and copies the tempo start marker three times. The first copy
    // then opens the tempo section, whose entry holds the other two as text, and that entry is
    // repeated for the three tempo changes.
    QTest::newRow("edge: the tempo section comes after the plug-in section")
        << htm
        << QStringLiteral("<!-- PLUGIN-START --><!-- TEMPO-START -->##PLUGIN-NUM##"
                          "<!-- PLUGIN-END -->##TEMPO-NUM##<!-- TEMPO-END -->")
        << QStringLiteral("1<!-- TEMPO-START -->2<!-- TEMPO-START -->31"
                          "1<!-- TEMPO-START -->2<!-- TEMPO-START -->32"
                          "1<!-- TEMPO-START -->2<!-- TEMPO-START -->33");
    // These two kinds belong to a track. Outside the track block nobody looks for them, and the
    // tokens between them stay too.
    QTest::newRow("edge: envelope and hardware output markers outside a track are text")
        << htm
        << QStringLiteral("<!-- HWOUT-START -->##HWOUT-NUM##<!-- HWOUT-END -->"
                          "<!-- ENVELOPE-START -->x<!-- ENVELOPE-END -->")
        << QStringLiteral("<!-- HWOUT-START -->##HWOUT-NUM##<!-- HWOUT-END -->"
                          "<!-- ENVELOPE-START -->x<!-- ENVELOPE-END -->");
    // "13" are the numbers of the two markers in the project, not a count up to two.
    QTest::newRow("nominal: a section in the tail") << htm
                                                    << QStringLiteral("A") + tracks
            + QStringLiteral("B<!-- MARKER-START -->##MARKER-NUM##<!-- MARKER-END -->")
                                                    << QStringLiteral("A123B13");
    QTest::newRow("edge: markers inside the track block are ordinary text")
        << htm
        << QStringLiteral("<!-- TRACK-START -->[##TRACK-NUM##<!-- MEDIA-START -->##MEDIA-NUM##"
                          "<!-- MEDIA-END -->]<!-- TRACK-END --><!-- MEDIA-START -->##MEDIA-NUM##,"
                          "<!-- MEDIA-END -->")
        << QStringLiteral("[1<!-- MEDIA-START -->##MEDIA-NUM##<!-- MEDIA-END -->]"
                          "[2<!-- MEDIA-START -->##MEDIA-NUM##<!-- MEDIA-END -->]"
                          "[3<!-- MEDIA-START -->##MEDIA-NUM##<!-- MEDIA-END -->]1,2,");
    // The head's section gives "12" and the tracks "123". The kind has been used up by then, so
    // the tail's pair stays with its markers.
    QTest::newRow("edge: the head first, the tail's pair is then ordinary text")
        << htm
        << QStringLiteral("<!-- MEDIA-START -->##MEDIA-NUM##<!-- MEDIA-END -->") + tracks
            + QStringLiteral("<!-- MEDIA-START -->x<!-- MEDIA-END -->")
        << QStringLiteral("12123<!-- MEDIA-START -->x<!-- MEDIA-END -->");
    // The lone marker in the head claims the kind and is removed; the complete pair behind the
    // tracks is not looked at any more.
    QTest::newRow("edge: an unpaired start marker in the head is dropped, the tail's pair stays")
        << htm
        << QStringLiteral("a<!-- REGION-START -->b") + tracks
            + QStringLiteral("<!-- REGION-START -->##REGION-NUM##<!-- REGION-END -->")
        << QStringLiteral("ab123<!-- REGION-START -->##REGION-NUM##<!-- REGION-END -->");
    QTest::newRow("edge: a start and end marker do not pair across the track section")
        << htm
        << QStringLiteral("<!-- MARKER-START -->m") + tracks
            + QStringLiteral("n<!-- MARKER-END -->")
        << QStringLiteral("m123n<!-- MARKER-END -->");
    // The unpaired track marker goes and the track token stays unfilled, since there is no track
    // copy. The plug-in section behind it still gives 1, 2 and 3.
    QTest::newRow("edge: no complete track section, the whole text is searched")
        << htm
        << QStringLiteral("<!-- TRACK-START -->##TRACK-NUM##<!-- PLUGIN-START -->##PLUGIN-NUM##"
                          "<!-- PLUGIN-END -->")
        << QStringLiteral("##TRACK-NUM##123");
    QTest::newRow("edge: further markers of the kind are ordinary text, any letter case")
        << htm
        << QStringLiteral("<!-- region-start -->##Region-Num##<!-- Region-End --><!-- REGION-START"
                          " -->##REGION-NUM##<!-- REGION-END -->")
        << QStringLiteral("12<!-- REGION-START -->##REGION-NUM##<!-- REGION-END -->");
    // The master section runs first and finds its end marker only before its start, so the start
    // is dropped. The marker section then repeats the leftover end marker as text, for the numbers
    // 1 and 3.
    QTest::newRow("edge: sections expand in their order, each on the result of the last")
        << htm
        << QStringLiteral("<!-- MARKER-START --><!-- MASTER-FX-END -->##MARKER-NUM##"
                          "<!-- MARKER-END --><!-- MASTER-FX-START -->##FX-NUM##")
        << QStringLiteral("<!-- MASTER-FX-END -->1<!-- MASTER-FX-END -->3##FX-NUM##");
    QTest::newRow("nominal: a text template inserts values raw")
        << QStringLiteral("t.txt")
        << QStringLiteral("<!-- MEDIA-START -->##MEDIA-FILE##;<!-- MEDIA-END -->##MASTER-FX-LIST##"
                          "<!-- PLUGIN-START -->|##PLUGIN-NAME##<!-- PLUGIN-END -->")
        << QStringLiteral("Audio/kick.wav;C:\\Takes\\vox <1>.wav;ReaEQ (Cockos),Limiter <L2>"
                          "|ReaEQ (Cockos)|Limiter <L2>|Comp");
    // Two effects on the master and four on the tracks give six entries, of which four have no
    // preset and leave only the semicolon.
    QTest::newRow("nominal: a text template inserts the new texts raw")
        << QStringLiteral("t.txt")
        << QStringLiteral("<!-- MASTER-FX-START -->##FX-PRESET##;<!-- MASTER-FX-END -->"
                          "<!-- TRACK-START --><!-- FX-START -->##FX-PRESET##;<!-- FX-END -->"
                          "<!-- TRACK-END -->")
        << QStringLiteral(";Loud <1>;Vocal & Drums;;;;");
}

// The project-level sections and the new tokens against a session built in the test, and the
// same page from the step-by-step expansion.
void TestGenerator::sessionFacts()
{
    QFETCH(QString, templatePath);
    QFETCH(QString, text);
    QFETCH(QString, page);
    const ProjectModel model = SessionModel();
    DisplayPreferences prefs;
    // A separator without markup, which reads the same in page and text templates.
    prefs.ListSeparator = QStringLiteral("Comma");
    const QString out = QStringLiteral("page.htm");
    QCOMPARE(ExpandTemplate(model, text, out, templatePath, prefs, FixedNow), page);
    // The slow expansion is held to the same handwritten page, so that an error shared by both
    // expansions cannot pass unseen here.
    QCOMPARE(ReferenceExpand(model, text, out, templatePath, prefs, FixedNow), page);
}

// A session without the new facts: the sections leave nothing, the tokens their empty values.
void TestGenerator::emptySession()
{
    ProjectModel model;
    model.TrackCount = 1;
    model.Tracks(1).ItemCount = 1;
    // The item runs from -5 to -4, so its end lies before zero and the length of the project has
    // to stay 0:00:00.
    model.Items(1, 1).Position = -5;
    model.Items(1, 1).Length = 1;
    const QString text = QStringLiteral(
        "<!-- MASTER-FX-START -->f<!-- MASTER-FX-END --><!-- MARKER-START -->m<!-- MARKER-END -->"
        "<!-- REGION-START -->r<!-- REGION-END --><!-- MEDIA-START -->a<!-- MEDIA-END -->"
        "<!-- PLUGIN-START -->p<!-- PLUGIN-END -->[##PROJECT-LENGTH##|##SAVED##|##MASTER-FX-LIST##|"
        "##PLUGIN-COUNT##|##MISSING-MEDIA-COUNT##]<!-- TRACK-START -->(##FOLDER-NAME##"
        "##TRACK-COLOR##)<!-- TRACK-END -->");
    // The five sections leave nothing, not even their markers. The track still gets its copy, with
    // empty folder and colour.
    QCOMPARE(ExpandTemplate(model, text, QStringLiteral("p.htm"), QStringLiteral("t.htm"),
                 DisplayPreferences(), FixedNow),
        QStringLiteral("[0:00:00|||0|0]()"));

    // A track as a reader leaves it without the lines of recording, routing or automation.
    const QString mix = QStringLiteral(
        "<!-- TEMPO-START -->t<!-- TEMPO-END -->[##TEMPO-CHANGE-COUNT##|##MEDIA-PROBLEM-COUNT##|"
        "##MEDIA-UNCHECKED-COUNT##]<!-- TRACK-START -->(##TRACK-INPUT##|##TRACK-ARMED##|"
        "##TRACK-MONITOR##|##TRACK-CHANNELS##|##TRACK-PHASE##|##TRACK-MASTER-SEND##|"
        "##ENVELOPE-COUNT##|##HWOUT-COUNT##<!-- ENVELOPE-START -->e<!-- ENVELOPE-END -->"
        "<!-- HWOUT-START -->h<!-- HWOUT-END -->)<!-- TRACK-END -->");
    // The values of a record as constructed: no input, monitoring off, two channels, sent to the
    // master.
    QCOMPARE(ExpandTemplate(model, mix, QStringLiteral("p.htm"), QStringLiteral("t.htm"),
                 DisplayPreferences(), FixedNow),
        QStringLiteral("[0|0|0](None||Off|2||On|0|0)"));
}

void TestGenerator::pluginInventory()
{
    ProjectModel model = SessionModel();
    // Same name in another format is another plug-in; the tracks beyond the count are not looked
    // at.
    model.Tracks(3).FxCount = 1;
    model.Fx(3, 1)
        = FxRec { QStringLiteral("JS"), QStringLiteral("Comp"), QStringLiteral("c.jsfx"), 0 };
    // The fourth track has an effect but the session counts three tracks, so this plug-in must not
    // appear among the four expected.
    model.Tracks(4).FxCount = 1;
    model.Fx(4, 1) = FxRec { QStringLiteral("VST"), QStringLiteral("Hidden"), QString(), 0 };
    const std::vector<PluginRec> plugins = PluginInventory(model);
    QCOMPARE(plugins.size(), size_t(4));
    QCOMPARE(plugins[0].Name, QStringLiteral("ReaEQ (Cockos)"));
    QCOMPARE(plugins[0].File, QStringLiteral("reaeq.dll"));
    // Each place is named once in the order met, with 0 for the master.
    QCOMPARE(plugins[0].Places, (std::vector<int> { 0, 1 }));
    QCOMPARE(plugins[2].Uses, 3);
    QCOMPARE(plugins[2].Places, (std::vector<int> { 1, 2 }));
    QCOMPARE(plugins[3].Kind, QStringLiteral("JS"));
    QCOMPARE(plugins[3].Places, (std::vector<int> { 3 }));

    // Item ends are summed in double precision: a single would round 16777216 + 1.5 away.
    model.Items(3, 1).Position = 16777216.0f;
    model.Items(3, 1).Length = 1.5f;
    // Comparing doubles allows a relative difference of about one in a million million. The half
    // second lost by single precision would be far more than that here, so it would show.
    QCOMPARE(ProjectLengthSeconds(model), 16777217.5);
}

void TestGenerator::golden_data()
{
    QTest::addColumn<QString>("folder");
    // Each subfolder becomes one row named after it, so adding a case needs no change in the code.
    // The names are sorted to keep the order of the rows the same on any machine.
    const QDir root(QStringLiteral(TESTDATA_DIR "/golden"));
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        QTest::newRow(qPrintable(name)) << root.filePath(name);
}

// Each case folder holds a template ("template.<ext>"), the page expected from it
// (expected.htm) and optionally project.rpp (else the shared one beside the cases) and
// separator.txt (the list separator preference). The conversion runs in a scratch folder with
// relative names, so the page holds no machine paths. tests/generator/rebaseline.sh rewrites
// the expected pages; look at the diff before committing it.
void TestGenerator::golden()
{
    QFETCH(QString, folder);
    const QDir dir(folder);
    const QStringList templates = dir.entryList({ QStringLiteral("template.*") }, QDir::Files);
    // Two templates in one folder would leave open which of them the expected page belongs to.
    QCOMPARE(templates.size(), 1);
    const QString templateName = templates.first();
    QString project = dir.filePath(QStringLiteral("project.rpp"));
    if (!QFile::exists(project))
        project = dir.filePath(QStringLiteral("../project.rpp"));
    DisplayPreferences prefs;
    const QByteArray separator = ReadBytes(dir.filePath(QStringLiteral("separator.txt")));
    // A missing or empty file keeps the default separator. The text is trimmed because an editor
    // usually leaves a line break at the end of the file.
    if (!separator.isEmpty())
        prefs.ListSeparator = QString::fromUtf8(separator).trimmed();

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QFile::copy(project, work.filePath(QStringLiteral("project.rpp"))));
    QVERIFY(QFile::copy(dir.filePath(templateName), work.filePath(templateName)));
    // The current folder belongs to the whole process. Nothing that can end the test stands
    // between changing it and setting it back, so a failing case does not move the ones after it.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    ProjectModel model;
    const ReadResult read = ReadProject(model, QStringLiteral("project.rpp"));
    FakeHost host;
    const QString outputPath = QStringLiteral("page.htm");
    // When the project was not read, nothing is generated; the check of the read result below then
    // reports the real reason.
    const GenerateResult result = read.ok()
        ? GenerateDocument(model, outputPath, templateName, prefs, host, FixedNow)
        : GenerateResult();
    // Read before the folder is set back, since the page's path is relative to the scratch folder.
    QByteArray actual = ReadBytes(outputPath);
    QDir::setCurrent(previous);
    QVERIFY2(read.ok(), qPrintable(read.message()));
    QVERIFY2(result.ok(), qPrintable(result.message));
    // The page is shown once, under the name it was asked for, and a new file needs no overwrite
    // question.
    QCOMPARE(host.shown, QStringList { outputPath });
    QCOMPARE(host.questions, 0);

    // The CR LF added to the page is checked and then cut off, so the expected pages are stored
    // without it.
    QVERIFY(actual.endsWith("\r\n"));
    actual.chop(2);
    const QString expectedPath = dir.filePath(QStringLiteral("expected.htm"));
    // In this mode the page just made replaces the expected one before it is read, so the
    // comparison below holds by itself.
    if (qEnvironmentVariableIsSet("MIXSCRIBE_REBASELINE"))
        QVERIFY(WriteBytes(expectedPath, actual));
    const QByteArray expected = ReadBytes(expectedPath);
    // A missing expected page reads as empty, so a new case without one fails here with a clear
    // cause.
    QVERIFY(!expected.isEmpty());
    QVERIFY(CompareTexts(QString::fromUtf8(expected), QString::fromUtf8(actual), dir.dirName()));
}

void TestGenerator::unusableTemplate_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("reason");
    QTest::newRow("robustness: missing")
        << QStringLiteral("missing.htm") << QStringLiteral("cannot read the template: ");
    QTest::newRow("robustness: empty")
        << QStringLiteral("empty.htm") << QStringLiteral("the template is empty");
    QTest::newRow("robustness: a folder") << QStringLiteral(
        "folder.htm") << QStringLiteral("cannot read the template: it is a folder");
}

void TestGenerator::unusableTemplate()
{
    QFETCH(QString, templateName);
    QFETCH(QString, reason);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The empty file and the folder are both made for each row; the missing template is simply a
    // name that nobody creates.
    QVERIFY(WriteBytes(work.filePath(QStringLiteral("empty.htm")), QByteArray()));
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("folder.htm")));
    const QString templatePath = work.filePath(templateName);
    const QString outputPath = work.filePath(QStringLiteral("page.htm"));

    ProjectModel model;
    FakeHost host;
    const GenerateResult result
        = GenerateDocument(model, outputPath, templatePath, DisplayPreferences(), host, FixedNow);
    QCOMPARE(result.status, GenerateResult::Failed);
    // The message begins with the path in the system's own spelling, so the expected text is
    // converted the same way.
    QVERIFY2(result.message.startsWith(
                 QDir::toNativeSeparators(templatePath) + QStringLiteral(": ") + reason),
        qPrintable(result.message));
    // For a file that cannot be opened the reason given by the system follows. Its wording differs
    // between systems, so only its presence is checked.
    if (templateName == QStringLiteral("missing.htm"))
        QVERIFY(result.message.size() > (templatePath + QStringLiteral(": ") + reason).size());
    // A failed template must leave no page behind, and nothing may be shown.
    QVERIFY(!QFile::exists(outputPath));
    QVERIFY(host.shown.isEmpty());
}

void TestGenerator::overwriteDeclined()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString outputPath = work.filePath(QStringLiteral("page.htm"));
    // The page that is already there, which has to come through both declined calls unchanged.
    QVERIFY(WriteBytes(outputPath, "keep me"));
    ProjectModel model;
    FakeHost host;
    host.answer = false;
    // The template is not even read: a missing one goes unnoticed.
    const GenerateResult result = GenerateDocument(model, outputPath,
        work.filePath(QStringLiteral("missing.htm")), DisplayPreferences(), host, FixedNow);
    // A refusal has a status of its own, so the caller can tell it from a failure. A failure here
    // would mean that the missing template was looked at first.
    QCOMPARE(result.status, GenerateResult::Cancelled);
    QCOMPARE(host.questions, 1);
    QCOMPARE(host.askedPath, outputPath);
    QCOMPARE(host.askedTitle, QStringLiteral("Overwrite file?"));
    QCOMPARE(host.askedText,
        QStringLiteral("The file ") + outputPath
            + QStringLiteral(" already exists.  Do you want to overwrite it?"));
    QCOMPARE(ReadBytes(outputPath), QByteArray("keep me"));
    QVERIFY(host.shown.isEmpty());
    // No half-written or temporary file may be left beside the page either.
    QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList { QStringLiteral("page.htm") });

    // A hidden file is asked about as well: it would be lost just the same.
    const QString hidden = work.filePath(QStringLiteral(".page.htm"));
    QVERIFY(WriteBytes(hidden, "hidden"));
    QCOMPARE(GenerateDocument(model, hidden, work.filePath(QStringLiteral("missing.htm")),
                 DisplayPreferences(), host, FixedNow)
                 .status,
        GenerateResult::Cancelled);
    // The host is the same as before, so the second question brings the count to two.
    QCOMPARE(host.questions, 2);
    QCOMPARE(ReadBytes(hidden), QByteArray("hidden"));
}

void TestGenerator::overwriteAccepted()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString outputPath = work.filePath(QStringLiteral("page.htm"));
    const QString templatePath = work.filePath(QStringLiteral("t.htm"));
    // Longer than the new page, so that leftover bytes would show if the file were overwritten
    // without being cut.
    QVERIFY(WriteBytes(outputPath, "old page, longer than the new one"));
    // The two bytes are one accented letter in UTF-8, which has to come out of the page unchanged.
    QVERIFY(WriteBytes(templatePath, "<p>\xc3\xa9 ##TEMPO##</p>\n"));
    ProjectModel model;
    model.ProjectInfo.Tempo = 97.5f;
    model.ProjectInfo.TimeSigNum = 4;
    model.ProjectInfo.TimeSigDenom = 4;
    FakeHost host;
    const GenerateResult result
        = GenerateDocument(model, outputPath, templatePath, DisplayPreferences(), host, FixedNow);
    QVERIFY2(result.ok(), qPrintable(result.message));
    // An existing page brings exactly one question, and the default answer of the host is yes.
    QCOMPARE(host.questions, 1);
    // One CR LF more than the expanded text, in the system code page.
    QCOMPARE(ReadBytes(outputPath), QByteArray("<p>\xc3\xa9 97.5 BPM 4/4</p>\n\r\n"));
    QCOMPARE(host.shown, QStringList { outputPath });
}

void TestGenerator::failedWriteKeepsExistingFile()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString templatePath = work.filePath(QStringLiteral("t.htm"));
    // The first token stands outside the track section, where nothing fills it in, so it stays as
    // text.
    QVERIFY(WriteBytes(templatePath,
        "##TRACK-NAME##<!-- TRACK-START -->##TRACK-NAME##,"
        "<!-- TRACK-END -->\n"));
    ProjectModel model;
    // 500 names of 100 characters make a page of about 50,000 characters, far more than the size
    // limit set below lets through.
    model.TrackCount = 500;
    for (int t = 1; t <= 500; ++t)
        model.Tracks(t).Name = QString(100, u'n');
    FakeHost host;

    // A folder that does not exist: nothing can be created.
    const QString nowhere = work.filePath(QStringLiteral("no/such/page.htm"));
    GenerateResult result
        = GenerateDocument(model, nowhere, templatePath, DisplayPreferences(), host, FixedNow);
    QCOMPARE(result.status, GenerateResult::Failed);
    QVERIFY2(result.message.startsWith(
                 QDir::toNativeSeparators(nowhere) + QStringLiteral(": cannot write the page: ")),
        qPrintable(result.message));
    // The system's own reason follows the fixed part. Only its presence is checked, since its
    // words differ between systems.
    QVERIFY(result.message.size() > (nowhere + QStringLiteral(": cannot write the page: ")).size());
    QVERIFY(host.shown.isEmpty());

    // A folder of that name is no file to replace: no question, and it stays as it was.
    const QString folder = work.filePath(QStringLiteral("folder.htm"));
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("folder.htm")));
    result = GenerateDocument(model, folder, templatePath, DisplayPreferences(), host, FixedNow);
    QCOMPARE(result.status, GenerateResult::Failed);
    QVERIFY2(result.message.startsWith(
                 QDir::toNativeSeparators(folder) + QStringLiteral(": cannot write the page: ")),
        qPrintable(result.message));
    // Covers both calls so far: neither the missing folder nor the folder in the way may lead to a
    // question.
    QCOMPARE(host.questions, 0);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QDir(work.path()).rmdir(QStringLiteral("folder.htm")));

#ifdef Q_OS_UNIX
    // A write that fails half-way (the file size limit stops it even for root) must leave the
    // existing page exactly as it was.
    const QString outputPath = work.filePath(QStringLiteral("page.htm"));
    QVERIFY(WriteBytes(outputPath, "the page from before"));
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with an error instead, which is the case wanted here.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    result
        = GenerateDocument(model, outputPath, templatePath, DisplayPreferences(), host, FixedNow);
    // Limit and signal handler are restored before the first check, because a check that fails
    // leaves the test at once and the small limit would then hold for all later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    QCOMPARE(result.status, GenerateResult::Failed);
    QVERIFY2(result.message.startsWith(QDir::toNativeSeparators(outputPath)
                 + QStringLiteral(": cannot write the page: ")),
        qPrintable(result.message));
    QCOMPARE(ReadBytes(outputPath), QByteArray("the page from before"));
    // The only other file is the template, so the part written before the failure is gone as well.
    QCOMPARE(QDir(work.path()).entryList(QDir::Files),
        (QStringList { QStringLiteral("page.htm"), QStringLiteral("t.htm") }));
    QVERIFY(host.shown.isEmpty());
#endif
}

// A name made of list tokens is expanded again by the list steps, so a small project can ask for
// a page of gigabytes; the conversion refuses it instead of exhausting memory.
void TestGenerator::pageSizeIsBounded()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString templatePath = work.filePath(QStringLiteral("t.htm"));
    const QString outputPath = work.filePath(QStringLiteral("page.htm"));
    // The name stands 200 times in the template and holds 3000 list tokens, so after the name step
    // there are 600,000 of them, about 6.6 million characters. Each then asks for 100 names of 300
    // characters, which would make some 18 thousand million characters.
    QVERIFY(WriteBytes(templatePath,
        "<!-- TRACK-START -->" + QByteArray("##TRACK-NAME##").repeated(200)
            + "<!-- TRACK-END -->"));
    QVERIFY(WriteBytes(outputPath, "the page from before"));
    ProjectModel model;
    model.TrackCount = 1;
    // Works because the track name is replaced before the effect list, so the tokens inside the
    // name are still met by the later step.
    model.Tracks(1).Name = QStringLiteral("##FX-LIST##").repeated(3000);
    model.Tracks(1).FxCount = 100;
    for (int n = 1; n <= 100; ++n)
        model.Fx(1, n).Name = QString(300, u'F');
    FakeHost host;
    const GenerateResult result
        = GenerateDocument(model, outputPath, templatePath, DisplayPreferences(), host, FixedNow);
    QCOMPARE(result.status, GenerateResult::Failed);
    QVERIFY2(result.message.startsWith(QDir::toNativeSeparators(outputPath)
                 + QStringLiteral(": cannot write the page: it would exceed "
                                  "64 million characters for one track")),
        qPrintable(result.message));
    // The size is found out while the page is being made, and the file from before has to stay as
    // it was.
    QCOMPARE(ReadBytes(outputPath), QByteArray("the page from before"));
    QVERIFY(host.shown.isEmpty());
    // The form that returns the page as a string has no message to give and reports the refusal by
    // a null string.
    QVERIFY(ExpandTemplate(model, QString::fromLatin1(ReadBytes(templatePath)), outputPath,
        templatePath, DisplayPreferences(), FixedNow)
                .isNull());
}

// Project-level sections whose entries go straight to the page, next to text that could join
// them into markers, inside other sections and around the track section: the page is the one
// successive expansion gives.
void TestGenerator::sectionsInPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    // The template path is optional, since only the row with a marker from a value needs raw
    // insertion.
    const auto row = [](const char *name, const char *text, const char *path = "t.htm") {
        QTest::newRow(name) << QString::fromLatin1(text) << QString::fromLatin1(path);
    };
    row("media in the head",
        "a<!-- MEDIA-START --><tr>##MEDIA-FILE##</tr><!-- MEDIA-END -->b"
        "<!-- TRACK-START -->(##TRACK-NAME##)<!-- TRACK-END -->c");
    row("media and plug-ins in the tail",
        "<!-- TRACK-START -->(##TRACK-NAME##)<!-- TRACK-END --><!-- PLUGIN-START -->\n<p>"
        "##PLUGIN-NAME##<!-- PLUGIN-END --><!-- MEDIA-START -->\n<tr>##MEDIA-NUM##"
        "<!-- MEDIA-END -->z");
    // The media section runs before the plug-ins, so it is filled in while it is still part of the
    // plug-in entry, and each plug-in then repeats the whole list.
    row("media inside the plug-in entries",
        "<!-- PLUGIN-START -->[##PLUGIN-NAME##<!-- MEDIA-START -->\n<i>##MEDIA-FILE##"
        "<!-- MEDIA-END -->]<!-- PLUGIN-END -->");
    // The markers run before the media, so the entry is copied with the media section unexpanded.
    // Only the first copy is then filled in and the second stays as text.
    row("media inside the markers' entries",
        "<!-- MARKER-START -->[<!-- MEDIA-START -->\n<i>##MEDIA-FILE##<!-- MEDIA-END -->]"
        "<!-- MARKER-END -->");
    // The first media entry "-END -->" completes "<!-- PLUGIN" in front of it. The plug-in
    // section, which comes later, finds this end marker, so the media entries cannot go to the
    // page before the join is seen.
    row("a marker begun before the media",
        "<!-- PLUGIN-START -->p<!-- PLUGIN<!-- MEDIA-START -->-END --><!-- MEDIA-END -->");
    // The same pieces the other way round: the entries end before the broken marker begins,
    // nothing joins, and the plug-in start marker is dropped as unpaired.
    row("a marker begun before the media, completed by its entries",
        "<!-- MEDIA-START -->-END --><!-- MEDIA-END --><!-- PLUGIN-START -->p<!-- PLUGIN");
    // Each entry ends in '<', and the last one joins the "!-- PLUGIN-END -->" behind the section.
    // The join is made by the end of the list and not by its start.
    row("a marker from the entries' end and the text after",
        "<!-- PLUGIN-START -->p<!-- MEDIA-START -->\n<<!-- MEDIA-END -->!-- PLUGIN-END -->");
    // One file is named like the region's end marker and goes in raw here. The regions have been
    // expanded before the media, so this late marker has to stay as text.
    row("a marker from a value",
        "<!-- MEDIA-START -->\n<i>##MEDIA-FILE##<!-- MEDIA-END -->"
        "<!-- REGION-START -->r<!-- REGION-END -->",
        "t.txt");
    // The list is complete, but the start marker behind it has no end and still has to be taken
    // out.
    row("unpaired start after the media",
        "<!-- MEDIA-START -->\n<i>##MEDIA-KIND##<!-- MEDIA-END --><!-- PLUGIN-START -->x");
}

void TestGenerator::sectionsInPieces()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    ProjectModel model = SessionModel();
    // This name is a section marker as it stands. In a page template it is escaped and loses that
    // meaning; in the text template it keeps it.
    model.Media.push_back(
        MediaRec { QStringLiteral("<!-- REGION-END -->"), QStringLiteral("WAVE"), 1, true });
    model.Media.push_back(
        MediaRec { QStringLiteral("b & c.wav"), QStringLiteral("FLAC"), 2, false });
    // One of the rows repeats its text for each marker and would say nothing without any.
    if (model.Markers.empty())
        model.Markers.push_back(MarkerRec { 1, 2, QStringLiteral("m"), QString() });
    // The slow expansion gives the expected page, so the rows hold only templates and need no
    // pages written by hand.
    const QString expected = ReferenceExpand(
        model, text, QStringLiteral("p.htm"), path, DisplayPreferences(), FixedNow);
    QCOMPARE(
        ExpandTemplate(model, text, QStringLiteral("p.htm"), path, DisplayPreferences(), FixedNow),
        expected);
}

// A media list of more characters than a page may hold in memory at once is written in pieces;
// one entry that grows beyond that bound still stops the page, and the message names it.
void TestGenerator::longMediaList()
{
    ProjectModel model;
    const QString name = QStringLiteral("Audio/take.wav");
    // Each entry takes a little over 1000 characters, so the page comes to about 71.7 million,
    // which is more than may be held at once.
    for (int n = 0; n < 70000; ++n)
        model.Media.push_back(MediaRec { name, QStringLiteral("WAVE"), 1, true });
    const QString text = QStringLiteral("<table><!-- MEDIA-START -->\n<tr><td>##MEDIA-NUM##</td>")
        + QString(1000, u'x') + QStringLiteral("</tr><!-- MEDIA-END --></table>");
    qsizetype size = 0;
    QString last;
    // This form hands the page over piece by piece. The test keeps only the total size and the
    // last characters, so it does not hold the page itself.
    const ExpandStatus status = ExpandTemplate(model, text, QStringLiteral("p.htm"),
        QStringLiteral("t.htm"), DisplayPreferences(), FixedNow, [&](QStringView piece) {
            size += piece.size();
            last = piece.right(40).toString();
            return true;
        });
    QCOMPARE(status, ExpandStatus::Done);
    // The two table tags around the list. Each entry then adds 9 characters up to the number, the
    // digits, 5 for the closing cell, the filler and 5 for the closing row.
    qsizetype expected = 7 + 8;
    for (int n = 1; n <= 70000; ++n)
        expected += 9 + QString::number(n).size() + 5 + 1000 + 5;
    QCOMPARE(size, expected);
    // Keeps the test meaningful: if the bound were raised above this size, the entry count would
    // have to grow too.
    QVERIFY(size > MaxHeldCharacters);
    // 27 filler characters and the 13 of the two closing tags make the 40 kept. The last piece has
    // to hold all of them, so the end of the last entry and the text behind the list arrive
    // together.
    QCOMPARE(last, QString(27, u'x') + QStringLiteral("</tr></table>"));

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString templatePath = work.filePath(QStringLiteral("t.htm"));
    const QString outputPath = work.filePath(QStringLiteral("page.htm"));
    QVERIFY(WriteBytes(templatePath,
        "<!-- MEDIA-START -->\n<p>" + QByteArray("##MEDIA-FILE##").repeated(200)
            + "<!-- MEDIA-END -->"));
    model.Media.resize(2);
    // The file name is replaced before the kind, so its 3000 tokens, 200 times over, each grow
    // into 300 characters: 180 million for this one entry.
    model.Media[1].File = QStringLiteral("##MEDIA-KIND##").repeated(3000);
    model.Media[1].Kind = QString(300, u'K');
    FakeHost host;
    const GenerateResult result
        = GenerateDocument(model, outputPath, templatePath, DisplayPreferences(), host, FixedNow);
    QCOMPARE(result.status, GenerateResult::Failed);
    // The first entry is small and passes, so the message has to name entry 2, counted from 1.
    QVERIFY2(result.message.startsWith(QDir::toNativeSeparators(outputPath)
                 + QStringLiteral(": cannot write the page: it would exceed 64 million "
                                  "characters for one entry of the media list (entry 2)")),
        qPrintable(result.message));
    // There was no page before, and the failed attempt must not leave the part with the first
    // entry behind.
    QVERIFY(!QFile::exists(outputPath));
}

// A main function with a core application and no window system is enough here.
QTEST_GUILESS_MAIN(TestGenerator)
#include "tst_generator.moc"
