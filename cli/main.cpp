/*
 * Turns the command line into one of the converter's modes and returns the process's exit status.
 * main declares and parses the options, then tries the modes in a fixed order: --check, --compare
 * or --text, --json, and last the pages of -r, -d and -o. Each mode first refuses the options that
 * do not belong to it, then hands a filled request to the code that does the work and returns its
 * status. The page modes share one Batch of settings, from which -r fills its catalogue options.
 * The heap has to be prepared before the first project is read, so that step stands among the
 * option checks.
 */
#include "archive.h"
#include "batch.h"
#include "checkcommand.h"
#include "comparecommand.h"
#include "documentgenerator.h"
#include "findings.h"
#include "modeljson.h"
#include "pluginlists.h"
#include "projectreader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__) && defined(Q_OS_LINUX)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace mixscribe;

namespace {

// A large project's model is hundreds of thousands of small blocks from the heap, and the first
// touch of each 4 KiB page of them is a fault of its own, some 2.5 microseconds in a virtual
// machine: a sixth of the time a large project takes to read, more with a file per take. For a
// command that reads one project (or the two of a comparison) in this thread, the heap is grown
// ahead in one step and asked to be backed by huge pages where the system gives them on
// request, so that its pages come 2 MiB at a time. The cost is memory: a huge page is resident
// as a whole once touched, where the untouched pages of a block (the unused room of a growing
// list) would not be, and the heap's pad is never handed back before the process ends.
// Batches and catalogues, which run long and read on workers with heaps of their own, keep the
// C library's defaults.
void HeapForOneReading()
{
#if defined(__GLIBC__) && defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    // The huge page size, 2 MiB, which is also the alignment used below; the pad is 256 MiB, so
    // one growth of the heap covers many huge pages.
    constexpr size_t Huge = size_t(2) << 20;
    constexpr int Pad = 256 << 20;
    // mallopt returns 1 on success. Without the pad the heap would grow in small steps and there
    // would be no large range to advise, so the rest is skipped.
    if (mallopt(M_TOP_PAD, Pad) != 1)
        return;
    // The heap grows, by the block and the pad, when its free top cannot hold a block: a few
    // blocks of 64 KiB (below the size that gets a mapping of its own) make it grow.
    char *const before = static_cast<char *>(sbrk(0));
    char *after = before;
    void *blocks[8] = {};
    // Stops at the first block that moves the heap's end. With eight blocks at most 512 KiB is
    // asked for; entries not reached stay null, which free accepts.
    for (void *&block : blocks) {
        block = std::malloc(size_t(64) << 10);
        after = static_cast<char *>(sbrk(0));
        if (after != before)
            break;
    }
    for (void *block : blocks)
        std::free(block);
    // sbrk reports failure as -1. An end that has not moved means that the blocks came from room
    // the heap already had, or from elsewhere, and there is no new range to advise.
    if (before == reinterpret_cast<char *>(-1) || after <= before)
        return;
    // The start is rounded up and the end down, so that only whole huge pages inside the new range
    // are advised. A heap that grew from 3 MiB to 259 MiB gives 4 MiB to 258 MiB.
    const quintptr start = (quintptr(before) + Huge - 1) & ~quintptr(Huge - 1);
    const quintptr end = quintptr(after) & ~quintptr(Huge - 1);
    // Both are unsigned: without the test, a range too small to hold a whole huge page could give
    // a huge length. The result of madvise is not needed, since a refusal only leaves ordinary
    // pages.
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#endif
}

// RunCheck, RunCompare and RunText return 0 or 1 with the same meaning, so main passes their
// results on unchanged. 2 is kept for a command line that could not be carried out as given.
enum ExitStatus { ExitConverted = 0, ExitFailed = 1, ExitUsage = 2 };

// More workers than this only hold more models in memory.
constexpr int MaxWorkers = 256;

// The list is static because the table of choices in main keeps a reference to it. The words are
// both what the user may type and what is stored in the preferences.
const QStringList &ListSeparatorWords()
{
    static const QStringList words { QStringLiteral("<BR>"), QStringLiteral("Space"),
        QStringLiteral("Comma"), QStringLiteral("Tab") };
    return words;
}

const QStringList &DateTimeWords()
{
    static const QStringList words { QStringLiteral("Short"), QStringLiteral("Long") };
    return words;
}

// Returns the exit status, so that a check in main can report and leave in one statement. The text
// goes through PrintError because it often quotes what the user typed.
int UsageError(const QString &what)
{
    PrintError(QStringLiteral("mixscribe-convert: %1\nTry 'mixscribe-convert --help' for more "
                              "information.")
                   .arg(what));
    return ExitUsage;
}

// The date and time a page shows: the clock, or SOURCE_DATE_EPOCH (seconds since 1970 in UTC)
// so that a build or a script can reproduce a page byte for byte.
bool PageTime(QDateTime *fixed, QString *error)
{
    const QByteArray epoch = qgetenv("SOURCE_DATE_EPOCH");
    // An unset and an empty variable look the same here. Both leave *fixed as the caller passed
    // it, which for main is a null QDateTime.
    if (epoch.isEmpty())
        return true;
    // Twelve digits always fit a qint64. The digit test refuses signs and spaces, which toLongLong
    // would accept: "1700000000" passes, "+5" and "-5" do not.
    bool ok = epoch.size() <= 12;
    for (const char c : epoch)
        ok = ok && c >= '0' && c <= '9';
    const qint64 seconds = ok ? epoch.toLongLong(&ok) : 0;
    if (!ok) {
        *error = QStringLiteral("SOURCE_DATE_EPOCH: \"%1\" is not a number of seconds since "
                                "1970-01-01 00:00 UTC")
                     .arg(QString::fromLocal8Bit(epoch));
        return false;
    }
    *fixed = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return true;
}

// Nothing reaches standard output unless the project was read, so a script gets either a whole
// JSON text or none, with the reason on standard error.
int PrintJson(const QString &project)
{
    const ReadResult result = ReadProject(project);
    if (!result.ok()) {
        PrintError(result.message());
        return ExitFailed;
    }
    const QByteArray out = ModelToJson(Model());
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return ExitConverted;
}

} // namespace

// Every usage error is found before a project is read or a page written, so status 2 means that
// nothing was converted. The order of the modes matters, because --json is a mode of its own only
// when neither --check nor --compare is given.
int main(int argc, char *argv[])
{
    // The application object has to exist before arguments() and applicationDirPath() are used
    // below. The name and version set here are what --version prints.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mixscribe-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIXSCRIBE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Documents REAPER projects: reads each project file and expands a template into a page,\n"
        "with the same code as Mixscribe.\n"
        "\n"
        "  mixscribe-convert PROJECT.rpp -o OUT.htm [-t TEMPLATE] [options]\n"
        "  mixscribe-convert PROJECT.rpp... -d DIR [-t TEMPLATE] [options]\n"
        "  mixscribe-convert --json PROJECT.rpp\n"
        "  mixscribe-convert -r ROOT -d OUT [-t TEMPLATE] [options]\n"
        "  mixscribe-convert --compare OLD.rpp NEW.rpp (-o CHANGES.htm [-t TEMPLATE] | --json)\n"
        "  mixscribe-convert --text PROJECT.rpp\n"
        "  mixscribe-convert --check PROJECT.rpp... [--reaper-resources DIR] [--ignore ID,...]\n"
        "                    [--json]\n"
        "\n"
        "With -d, each project's page is DIR/<project base name>.htm (.csv, .tsv, .md or\n"
        ".json with a template of that format); a failed project is reported and the others\n"
        "are still converted. An existing page is replaced only with --force.\n"
        "\n"
        "With -r, every project under ROOT gets its page at the same place under OUT\n"
        "(ROOT/Client/song.rpp: OUT/Client/song.htm), and OUT/index.htm, OUT/index.json and\n"
        "OUT/index.csv list them all; a page newer than its project and the template, made\n"
        "with that template, is kept as it is, and pages of an earlier run are replaced\n"
        "without --force.\n"
        "\n"
        "Nothing is printed on success but the progress line of -r on a terminal; errors go to\n"
        "standard error as \"<file>, line <n>: <what>\" (without the line where none applies).\n"
        "\n"
        "The preferences stored by the Mixscribe window are not read: the page depends only on\n"
        "the options, the locale and the clock. When SOURCE_DATE_EPOCH is set (seconds since\n"
        "1970), it is the page's date and time, in UTC.\n"
        "\n"
        "--check prints what a receiver of each project should know before opening it, one\n"
        "line per finding (\"PROJECT: SEVERITY: TEXT [ID]\"), checked against the plug-ins in\n"
        "this machine's REAPER lists (--reaper-resources DIR, default the platform's REAPER\n"
        "folder); its exit status is 0 when no finding is an error or a warning, 1 when one\n"
        "is or a project cannot be read.\n"
        "\n"
        "Exit status: 0 when every project was converted, 1 when any failed, 2 for a usage\n"
        "error."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    // The short name comes first and the long one last. The messages below rely on this order when
    // they take names().constLast() to show "--output" rather than "--o".
    const QCommandLineOption output({ QStringLiteral("o"), QStringLiteral("output") },
        QStringLiteral("Write the page of the one PROJECT to OUT."), QStringLiteral("OUT"));
    const QCommandLineOption directory({ QStringLiteral("d"), QStringLiteral("directory") },
        QStringLiteral("Write the page of each PROJECT into the existing folder DIR."),
        QStringLiteral("DIR"));
    const QCommandLineOption templ({ QStringLiteral("t"), QStringLiteral("template") },
        QStringLiteral(
            "The template to expand (default: templates/default_template.htm beside "
            "this program). Its name says how values are written: .txt as they are; .csv as CSV "
            "fields, .tsv with tabs and line breaks as spaces, .md as Markdown text, .json "
            "as JSON string content; any other HTML-escaped."),
        QStringLiteral("TEMPLATE"));
    const QCommandLineOption force({ QStringLiteral("f"), QStringLiteral("force") },
        QStringLiteral("Replace output files that already exist."));
    // The fourth argument is the default that value() returns when the option is absent, while
    // isSet() stays false. The modes that refuse this option therefore object only when the user
    // typed it.
    const QCommandLineOption listSeparator(QStringLiteral("list-separator"),
        QStringLiteral("Between the names of a track's lists: <BR> (default), Space, Comma or "
                       "Tab."),
        QStringLiteral("WORD"), QStringLiteral("<BR>"));
    const QCommandLineOption dateFormat(QStringLiteral("date-format"),
        QStringLiteral("The locale's Short (default) or Long date format for the page's date."),
        QStringLiteral("WORD"), QStringLiteral("Short"));
    const QCommandLineOption timeFormat(QStringLiteral("time-format"),
        QStringLiteral("Short (24-hour hours and minutes, default) or the locale's Long time "
                       "format."),
        QStringLiteral("WORD"), QStringLiteral("Short"));
    const QCommandLineOption json(
        QStringLiteral("json"), QStringLiteral("Print the project model as JSON."));
    const QCommandLineOption jobsOption({ QStringLiteral("j"), QStringLiteral("jobs") },
        QStringLiteral("Convert up to N projects of a -d batch at once (default: the number of "
                       "processor cores). Pages, messages and exit status are those of one at a "
                       "time."),
        QStringLiteral("N"));
    const QCommandLineOption compare(QStringLiteral("compare"),
        QStringLiteral("Compare two versions of a project, OLD.rpp and NEW.rpp: the change page "
                       "to -o OUT (default template: templates/default_changes.htm), or with "
                       "--json the changes as JSON. Exit status 0 whenever both were read."));
    const QCommandLineOption text(QStringLiteral("text"),
        QStringLiteral("Print the project as plain text, one fact per line, for diff tools."));
    const QCommandLineOption rootOption({ QStringLiteral("r"), QStringLiteral("root") },
        QStringLiteral("Convert every project under the folder ROOT (not in Backups folders) into "
                       "the same tree under -d OUT, with a catalogue of them in OUT/index.htm."),
        QStringLiteral("ROOT"));
    const QCommandLineOption quietOption({ QStringLiteral("q"), QStringLiteral("quiet") },
        QStringLiteral("With -r, show no progress line on a terminal."));
    const QCommandLineOption check(QStringLiteral("check"),
        QStringLiteral("Check each PROJECT before it is opened: missing media and plug-ins, "
                       "muted master, armed, soloed or silent tracks, ... With --json, as JSON."));
    const QCommandLineOption ignore(QStringLiteral("ignore"),
        QStringLiteral("With --check, leave out the findings of these ids (comma-separated), "
                       "also from the exit status."),
        QStringLiteral("ID,..."));
    // The default folder appears here only as help text; it is not passed to SetReaperResources
    // when the option is absent.
    const QCommandLineOption reaperResources(QStringLiteral("reaper-resources"),
        QStringLiteral("REAPER's resource folder, whose plug-in lists the checks use (default: "
                       "%1).")
            .arg(QDir::toNativeSeparators(DefaultReaperResources())),
        QStringLiteral("DIR"));
    // An option missing from this list would be refused by parse() as unknown, even though it is
    // declared above.
    for (const QCommandLineOption &option :
        { output, directory, templ, force, listSeparator, dateFormat, timeFormat, json, jobsOption,
            compare, text, rootOption, quietOption, check, ignore, reaperResources })
        parser.addOption(option);
    parser.addPositionalArgument(QStringLiteral("project"),
        QStringLiteral("The REAPER project files (.rpp)."), QStringLiteral("PROJECT.rpp..."));

    // parse() is used rather than process(), which would end the program itself with status 1 on a
    // bad option. It also leaves --help and --version to the lines below.
    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(parser.errorText());
    // showHelp and showVersion end the process, so nothing after them runs. Since parsing comes
    // first, --help beside an unknown option is still a usage error.
    if (parser.isSet(helpOption))
        parser.showHelp(ExitConverted);
    if (parser.isSet(versionOption))
        parser.showVersion();

    const QStringList projects = parser.positionalArguments();
    // Done before any mode starts, so that the folder is in place when RunCheck asks for this
    // run's plug-in lists. An empty name is refused rather than taken as the default.
    if (parser.isSet(reaperResources)) {
        if (parser.value(reaperResources).isEmpty())
            return UsageError(QStringLiteral("--reaper-resources needs a folder name"));
        SetReaperResources(parser.value(reaperResources));
    }
    // Settles --ignore for all the other modes, which is why their lists of refused options below
    // do not name it.
    if (parser.isSet(ignore) && !parser.isSet(check))
        return UsageError(QStringLiteral("--ignore goes with --check"));
    // Comes before the --json mode, since here --json only selects the form of the findings. The
    // list holds the options that have no meaning for a check; --json, --ignore and
    // --reaper-resources are left out of it because they belong to one.
    if (parser.isSet(check)) {
        for (const QCommandLineOption &option : { output, directory, templ, force, listSeparator,
                 dateFormat, timeFormat, jobsOption, compare, text, rootOption, quietOption }) {
            if (parser.isSet(option))
                return UsageError(QStringLiteral("--check cannot be combined with --%1")
                                      .arg(option.names().constLast()));
        }
        if (projects.isEmpty())
            return UsageError(QStringLiteral("no project file given"));
        if (projects.size() == 1)
            HeapForOneReading();
        CheckRequest request;
        request.projects = projects;
        request.json = parser.isSet(json);
        // --ignore may be given several times, and each value may hold several ids. "a, b,,c"
        // gives a, b and c: the empty part is skipped and the blanks around an id are trimmed.
        for (const QString &value : parser.values(ignore)) {
            for (const QString &id : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString trimmed = id.trimmed();
                // A misspelt id is an error, as it would otherwise leave the finding in the exit
                // status without a word. The finding for a project that cannot be read comes from
                // a function of its own, so one is built from empty strings just to compare its
                // id.
                if (!FindingIds().contains(trimmed) && trimmed != UnreadableFinding({}, {}).Id)
                    return UsageError(
                        QStringLiteral("--ignore: \"%1\" is not the id of a check").arg(trimmed));
                request.ignored << trimmed;
            }
        }
        return RunCheck(request);
    }
    // These are the runs that read in this thread, and the heap must be set up before their first
    // read. -o is counted only with one project and without -r, as the other combinations end in a
    // usage error below.
    if (parser.isSet(compare) || parser.isSet(text) || parser.isSet(json)
        || (parser.isSet(output) && !parser.isSet(rootOption) && projects.size() == 1))
        HeapForOneReading();
    if (parser.isSet(compare) || parser.isSet(text)) {
        const bool comparing = parser.isSet(compare);
        const QString name = comparing ? QStringLiteral("--compare") : QStringLiteral("--text");
        // The last entry refuses the other of the two modes. With both given, comparing is true
        // and --text is reported; without --compare, the entry for it can never match.
        for (const QCommandLineOption &option :
            { directory, listSeparator, dateFormat, timeFormat, jobsOption, rootOption, quietOption,
                reaperResources, comparing ? text : compare }) {
            if (parser.isSet(option))
                return UsageError(QStringLiteral("%1 cannot be combined with --%2")
                                      .arg(name, option.names().constLast()));
        }
        if (!comparing) {
            // Plain text goes to standard output without a template, so the options about a page,
            // and --json, are refused here. --compare accepts these four, within the limits
            // checked further down.
            for (const QCommandLineOption &option : { output, templ, force, json }) {
                if (parser.isSet(option))
                    return UsageError(QStringLiteral("--text cannot be combined with --%1")
                                          .arg(option.names().constLast()));
            }
            if (projects.size() != 1)
                return UsageError(QStringLiteral("--text takes exactly one project file"));
            return RunText(projects.first(), PrintError);
        }
        if (projects.size() != 2)
            return UsageError(QStringLiteral("--compare takes two project files, OLD and NEW"));
        CompareRequest request;
        request.oldPath = projects[0];
        request.newPath = projects[1];
        request.json = parser.isSet(json);
        // Equal means both or neither, and exactly one is needed: the changes go either to a page
        // or to standard output as JSON.
        if (request.json == parser.isSet(output))
            return UsageError(QStringLiteral("--compare takes either -o OUT or --json"));
        // A template and --force concern only the change page. When both are given, the message
        // names the template.
        if (request.json && (parser.isSet(templ) || parser.isSet(force)))
            return UsageError(QStringLiteral("--json cannot be combined with --%1")
                                  .arg(parser.isSet(templ) ? QStringLiteral("template")
                                                           : QStringLiteral("force")));
        // An empty template path in the request stands for the default change template, so an
        // explicit -t "" has to be refused here or it would silently select that default.
        for (const QCommandLineOption *option : { &output, &templ }) {
            if (parser.isSet(*option) && parser.value(*option).isEmpty())
                return UsageError(
                    QStringLiteral("--%1 needs a file name").arg(option->names().constLast()));
        }
        request.output = parser.value(output);
        request.templatePath = parser.value(templ);
        request.force = parser.isSet(force);
        return RunCompare(request, PrintError);
    }
    // Reached only without --check, --compare and --text, so --json now means the model of a
    // single project.
    if (parser.isSet(json)) {
        for (const QCommandLineOption &option : { output, directory, templ, force, listSeparator,
                 dateFormat, timeFormat, jobsOption, rootOption, quietOption, reaperResources }) {
            if (parser.isSet(option))
                return UsageError(QStringLiteral("--json cannot be combined with --%1")
                                      .arg(option.names().constLast()));
        }
        if (projects.size() != 1)
            return UsageError(QStringLiteral("--json takes exactly one project file"));
        return PrintJson(projects.first());
    }

    // Only the page modes are left: -r with -d, -d alone, or -o. The -r branch makes sure that -d
    // is set and -o is not, so the next test always lets it through.
    if (parser.isSet(rootOption)) {
        if (!projects.isEmpty())
            return UsageError(
                QStringLiteral("-r takes no project files: it finds them under ROOT"));
        if (parser.isSet(output) || !parser.isSet(directory))
            return UsageError(QStringLiteral("-r ROOT needs -d OUT, and no -o"));
        // Tested here because the loop over empty values below covers only -o, -d and -t.
        if (parser.value(rootOption).isEmpty())
            return UsageError(QStringLiteral("--root needs a folder name"));
    } else if (parser.isSet(quietOption)) {
        return UsageError(QStringLiteral("-q goes with -r"));
    } else if (projects.isEmpty()) {
        return UsageError(QStringLiteral("no project file given"));
    }
    // Equal means both or neither: the page needs exactly one destination.
    if (parser.isSet(output) == parser.isSet(directory))
        return UsageError(QStringLiteral("give either -o OUT (one project) or -d DIR"));
    if (parser.isSet(output) && projects.size() != 1)
        return UsageError(QStringLiteral("-o takes one project; use -d DIR for several"));
    // Looks only at options that were typed. An absent -t has an empty value too, but gets the
    // default template further down.
    for (const QCommandLineOption *option : { &output, &directory, &templ }) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return UsageError(
                QStringLiteral("--%1 needs a file name").arg(option->names().constLast()));
    }

    DisplayPreferences prefs;
    // Ties each option to its allowed words and to the preference it sets, so one loop can check
    // and store them all. A further choice of this kind needs only a row here, besides its option.
    // The references stay valid because the options and the static lists outlive the loop.
    const struct
    {
        const QCommandLineOption &option;
        const QStringList &words;
        QString *value;
    } choices[] = { { listSeparator, ListSeparatorWords(), &prefs.ListSeparator },
        { dateFormat, DateTimeWords(), &prefs.DateFormat },
        { timeFormat, DateTimeWords(), &prefs.TimeFormat } };
    // The comparison is case-sensitive: "Short" passes and "short" is refused. Defaults take the
    // same path, so an option's default must be one of its words.
    for (const auto &choice : choices) {
        const QString value = parser.value(choice.option);
        if (!choice.words.contains(value))
            return UsageError(QStringLiteral("--%1: \"%2\" is not one of %3")
                                  .arg(choice.option.names().constFirst(), value,
                                      choice.words.join(QStringLiteral(", "))));
        *choice.value = value;
    }

    // The lower bound keeps at least one worker if the number of cores is not known.
    int workers = std::max(1, QThread::idealThreadCount());
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        const QString value = parser.value(jobsOption);
        workers = value.toInt(&ok);
        // toInt clears ok for text such as "4x" and for numbers too large for an int; the range
        // test then refuses 0 and 257.
        if (!ok || workers < 1 || workers > MaxWorkers)
            return UsageError(QStringLiteral("-j: \"%1\" is not a number of projects from 1 to %2")
                                  .arg(value)
                                  .arg(MaxWorkers));
    }

    Batch batch;
    batch.prefs = prefs;
    batch.force = parser.isSet(force);
    QString timeError;
    // Read once, before any work, so that all pages of the run share the same fixed time and a bad
    // value stops the run as a usage error.
    if (!PageTime(&batch.fixedTime, &timeError))
        return UsageError(timeError);

    // Looked up beside the program, not in the current folder. This has to be settled before the
    // jobs are made, because the suffix of their pages depends on the template.
    batch.templatePath = parser.isSet(templ) ? parser.value(templ)
                                             : QCoreApplication::applicationDirPath()
            + QStringLiteral("/templates/default_template.htm");

    // ConvertArchive finds the projects under the root itself, so batch.jobs stays empty and only
    // the settings are passed on. The page template follows -t, while the catalogue's own template
    // is always the one beside the program.
    if (parser.isSet(rootOption)) {
        CatalogueOptions archive;
        archive.root = parser.value(rootOption);
        archive.out = parser.value(directory);
        archive.templatePath = batch.templatePath;
        archive.catalogueTemplatePath = QCoreApplication::applicationDirPath()
            + QStringLiteral("/templates/default_catalogue.htm");
        archive.prefs = prefs;
        archive.fixedTime = batch.fixedTime;
        archive.force = batch.force;
        archive.quiet = parser.isSet(quietOption);
        archive.workers = workers;
        return ConvertArchive(archive) ? ExitConverted : ExitFailed;
    }

    // A reference, so that the jobs appended below land in the batch itself.
    QList<Job> &jobs = batch.jobs;
    if (parser.isSet(output)) {
        // The path is used exactly as typed, without a suffix from the template. mayReplace keeps
        // its default of false here and for -d, which leaves the replacing of a page to --force.
        jobs.append({ projects.first(), parser.value(output) });
    } else {
        const QString dir = parser.value(directory);
        // The folder must already exist; it is not created. This counts as a failed run, status 1,
        // and not as a usage error, since the command line itself was well formed.
        if (!QFileInfo(dir).isDir()) {
            PrintError((QFileInfo::exists(dir) ? QStringLiteral("%1: this is a file, not a folder")
                                               : QStringLiteral("%1: no such folder"))
                           .arg(Native(dir)));
            return ExitFailed;
        }
        // completeBaseName drops only the last suffix: with a .htm template, "live/song.v2.rpp"
        // becomes DIR/song.v2.htm. The project's own folder is not part of the result.
        for (const QString &project : projects)
            jobs.append({ project,
                QDir(dir).filePath(
                    QFileInfo(project).completeBaseName() + PageSuffixFor(batch.templatePath)) });
    }

    // Threads are used only when there is more than one worker and more than one job. A single
    // project, and so every -o run, is converted in this thread, which is the one the heap was
    // prepared for.
    const bool allConverted
        = workers > 1 && jobs.size() > 1 ? ConvertInParallel(batch, workers) : ConvertInTurn(batch);
    return allConverted ? ExitConverted : ExitFailed;
}
