// mixscribe-convert as a script sees it: run as a process in a scratch folder, judged by its
// exit status, its standard error and the files it leaves behind.

#include "processrun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// BIN_DIR, RESOURCES_DIR and TESTDATA_DIR are string macros that the build must define; adjacent
// literals join into one path.
const QString Converter = QStringLiteral(BIN_DIR "/mixscribe-convert");
const QString Resources = QStringLiteral(RESOURCES_DIR);
// 2023-11-14 22:13:20 UTC.
const QByteArray FixedEpoch = "1700000000";

// A file that cannot be opened reads as empty, so a missing page looks like an empty one. Callers
// must therefore compare with content that is not empty, or check the size, for a missing page to
// fail the test.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. The file is closed when f goes out of scope, so the converter
// started next sees all the bytes. QVERIFY2 returns from this helper only: after a failed open the
// test is marked as failed, but its body runs on.
void Write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

} // namespace

// Qt Test calls init() before each test function and again before each data row, so a test starts
// with a new scratch folder and cannot see another's files. A test adds what it needs there,
// starts the converter through run() with that folder as its working directory, and then judges
// the Run it gets back and the files left over. Relative names in the arguments and in the
// expected messages are therefore names in the scratch folder, while path() turns them into
// absolute ones for the test's own reads and writes.
class tst_Cli : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();

    void convertsOneProject();
    void valuesAreEscapedOnlyForPageTemplates();
    void preferenceWords_data();
    void preferenceWords();
    void sourceDateEpochGivesIdenticalPages();

    void windowSettingsAreNotRead();
    void linksNoGuiLibrary();

    void existingOutputNeedsForce();
    void inputsAreNeverOverwritten_data();
    void inputsAreNeverOverwritten();
    void batchGoesOnAfterAFailure();
    void batchPagesTakeTheDataFormatsSuffix();
    void batchKeepsTheFirstOfTwoSameNamedPages();
    void parallelBatchIsTheSameAsOneAtATime();
    void failuresNameTheFile_data();
    void failuresNameTheFile();

    void check_data();
    void check();
    void checkJson();
    void pagesCheckAgainstTheListsGiven();

    void defaultTemplateUsesEveryToken();
    void defaultTemplateLeavesNoMarkupBehind();
    void defaultTemplateShowsTheSessionsWords();
    void pagesAreCleanHtml_data();
    void pagesAreCleanHtml();

private:
    // A null epoch takes SOURCE_DATE_EPOCH out of the environment; extra holds variables laid over
    // the rest.
    Run run(const QStringList &args, const QByteArray &epoch = FixedEpoch,
        const QProcessEnvironment &extra = QProcessEnvironment());
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QStringList files() const;
    void writeCheckProjects();

    // Owns the folder of the current test; replacing or destroying it deletes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Cli::init()
{
    // The assignment destroys the previous test's folder, so nothing of it can be read from here
    // on.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Takes the files directly in the test data folder, not its subfolders. QFile::copy refuses to
    // replace a file, so test data with a file called sample.rpp would make the copy after this
    // loop fail.
    for (const QString &name : QDir(QStringLiteral(TESTDATA_DIR)).entryList(QDir::Files))
        QVERIFY(QFile::copy(QStringLiteral(TESTDATA_DIR "/") + name, path(name)));
    QVERIFY(QFile::copy(Resources + QStringLiteral("/samples/sample.rpp"), path("sample.rpp")));
}

Run tst_Cli::run(const QStringList &args, const QByteArray &epoch, const QProcessEnvironment &extra)
{
    QProcessEnvironment env = RunEnvironment();
    // The test is for null, not for empty: QByteArray() removes the variable, while "" would set
    // it to an empty value.
    if (epoch.isNull())
        env.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
    else
        env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QString::fromLatin1(epoch));
    // Laid over last, so a variable in extra wins over RunEnvironment() and over the epoch set
    // above.
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    return RunProcess(Converter, args, m_dir->path(), env);
}

// Names at the top level of the scratch folder, folders included, in name order. Two such lists
// show whether an entry came or went; they do not show changed contents or files added inside a
// subfolder.
QStringList tst_Cli::files() const
{
    return QDir(m_dir->path())
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The message column holds just the part that differs from row to row; usageErrors() adds the
// program's name before it and the hint about --help after it.
void tst_Cli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("epoch");
    QTest::addColumn<QString>("message");

    // The epoch comes last here so that it can default to FixedEpoch, though its column stands
    // before the message. The stream in the body must keep the order of the columns.
    const auto row
        = [](const char *name, QStringList args, QString message, QByteArray epoch = FixedEpoch) {
              QTest::newRow(name) << args << epoch << message;
          };
    row("no arguments", {}, QStringLiteral("no project file given"));
    row("no output", { "two-tracks.rpp" },
        QStringLiteral("give either -o OUT (one project) or -d DIR"));
    // The same message as with neither option: exactly one of the two has to be given.
    row("both -o and -d", { "two-tracks.rpp", "-o", "a.htm", "-d", "." },
        QStringLiteral("give either -o OUT (one project) or -d DIR"));
    row("-o with two projects", { "two-tracks.rpp", "sample.rpp", "-o", "a.htm" },
        QStringLiteral("-o takes one project; use -d DIR for several"));
    // An option given with an empty value is told apart from one not given, which has the message
    // of the "no output" row.
    row("empty -o", { "two-tracks.rpp", "-o", "" }, QStringLiteral("--output needs a file name"));
    row("unknown option", { "two-tracks.rpp", "-o", "a.htm", "--colour" },
        QStringLiteral("Unknown option 'colour'."));
    row("-o without value", { "two-tracks.rpp", "-o" },
        QStringLiteral("Missing value after '-o'."));
    // The words are case-sensitive: "Comma" is accepted in preferenceWords(), "comma" is not.
    row("separator in lower case", { "two-tracks.rpp", "-o", "a.htm", "--list-separator", "comma" },
        QStringLiteral("--list-separator: \"comma\" is not one of <BR>, Space, Comma, Tab"));
    row("date format word", { "two-tracks.rpp", "-o", "a.htm", "--date-format", "Medium" },
        QStringLiteral("--date-format: \"Medium\" is not one of Short, Long"));
    row("time format in lower case", { "two-tracks.rpp", "-o", "a.htm", "--time-format", "long" },
        QStringLiteral("--time-format: \"long\" is not one of Short, Long"));
    // A refused combination is reported with the long name of the option, whichever was typed: -o
    // becomes --output here, and -j becomes --jobs below.
    row("--json with -o", { "--json", "two-tracks.rpp", "-o", "a.htm" },
        QStringLiteral("--json cannot be combined with --output"));
    // The range is 1 to 256 with both ends in it, so 0 is the first value below it.
    row("-j of no projects", { "two-tracks.rpp", "-d", ".", "-j", "0" },
        QStringLiteral("-j: \"0\" is not a number of projects from 1 to 256"));
    row("-j not a number", { "two-tracks.rpp", "-d", ".", "-j", "all" },
        QStringLiteral("-j: \"all\" is not a number of projects from 1 to 256"));
    row("--json with -j", { "--json", "two-tracks.rpp", "-j", "2" },
        QStringLiteral("--json cannot be combined with --jobs"));
    row("--json with two projects", { "--json", "two-tracks.rpp", "sample.rpp" },
        QStringLiteral("--json takes exactly one project file"));
    // The value is a list split at commas: "solo" is a known id and passes, and the message names
    // "loud" alone.
    row("--ignore of no check", { "--check", "two-tracks.rpp", "--ignore", "solo,loud" },
        QStringLiteral("--ignore: \"loud\" is not the id of a check"));
    row("--ignore without --check", { "two-tracks.rpp", "-o", "a.htm", "--ignore", "solo" },
        QStringLiteral("--ignore goes with --check"));
    row("--check with -o", { "--check", "two-tracks.rpp", "-o", "a.htm" },
        QStringLiteral("--check cannot be combined with --output"));
    row("--check without a project", { "--check" }, QStringLiteral("no project file given"));
    // --reaper-resources is refused with --json alone; checkJson() uses the two together with
    // --check, where they are accepted.
    row("--json with --reaper-resources", { "--json", "two-tracks.rpp", "--reaper-resources", "." },
        QStringLiteral("--json cannot be combined with --reaper-resources"));
    // The arguments are good in this row and the next, so the refusal comes from the variable
    // alone.
    row("SOURCE_DATE_EPOCH not a number", { "two-tracks.rpp", "-o", "a.htm" },
        QStringLiteral("SOURCE_DATE_EPOCH: \"yesterday\" is not a number of seconds since "
                       "1970-01-01 00:00 UTC"),
        "yesterday");
    // A number, but below zero: it gets the same message as text that is no number.
    row("SOURCE_DATE_EPOCH negative", { "two-tracks.rpp", "-o", "a.htm" },
        QStringLiteral("SOURCE_DATE_EPOCH: \"-5\" is not a number of seconds since "
                       "1970-01-01 00:00 UTC"),
        "-5");
}

void tst_Cli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, epoch);
    QFETCH(QString, message);

    // Taken before the run, so that the last comparison shows that a refused command line left no
    // new file or folder.
    const QStringList before = files();
    const Run r = run(args, epoch);
    // Status 2 means a wrong command line. Conversions that were tried and failed end with 1, as
    // in failuresNameTheFile().
    QCOMPARE(r.exitCode, 2);
    // The whole of standard error is compared, so an extra warning line would fail the row as
    // well.
    QCOMPARE(r.err,
        QStringLiteral("mixscribe-convert: %1\nTry 'mixscribe-convert --help' for more "
                       "information.\n")
            .arg(message));
    QCOMPARE(r.outText(), QString());
    QCOMPARE(files(), before);
}

void tst_Cli::helpAndVersion()
{
    const Run help = run({ QStringLiteral("--help") });
    QCOMPARE(help.exitCode, 0);
    QCOMPARE(help.err, QString());
    // Looks for fragments, not for the whole text, so other parts of the help can be reworded
    // without touching this test.
    for (const char *expected :
        { "mixscribe-convert PROJECT.rpp -o OUT.htm [-t TEMPLATE] [options]",
            "mixscribe-convert PROJECT.rpp... -d DIR [-t TEMPLATE] [options]",
            "mixscribe-convert --json PROJECT.rpp", "-f, --force", "--list-separator <WORD>",
            "--date-format <WORD>", "--time-format <WORD>", "SOURCE_DATE_EPOCH", "Exit status: 0" })
        QVERIFY2(help.outText().contains(QLatin1String(expected)), expected);

    const Run version = run({ QStringLiteral("--version") });
    QCOMPARE(version.exitCode, 0);
    // The version is written out here, so a new version number in the program needs this line
    // changed too.
    QCOMPARE(version.outText(), QStringLiteral("mixscribe-convert 1.0.6\n"));
    QCOMPARE(version.err, QString());
}

void tst_Cli::convertsOneProject()
{
    const Run r = run({ "two-tracks.rpp", "-t", "list.txt", "-o", "page.txt" });
    QCOMPARE(r.err, QString());
    QCOMPARE(r.outText(), QString());
    QCOMPARE(r.exitCode, 0);
    const QByteArray page = ReadAll(path("page.txt"));
    // Stops before the date, whose form preferenceWords() checks.
    QVERIFY2(page.startsWith("two-tracks.rpp / 120 BPM 4/4 / "), page.constData());
    // One line for each track, with its effects in brackets; a track without effects leaves the
    // brackets empty. The "&" and the apostrophe stay as they are because the template is a .txt
    // file.
    QVERIFY2(page.contains("\n1 Bass & Keys [VST: ReaEQ (Cockos)<BR>Bob's limiter]\n"
                           "2 Drums []\n"),
        page.constData());
}

void tst_Cli::valuesAreEscapedOnlyForPageTemplates()
{
    // Both copies have the same contents as list.txt, so a difference between the two pages can
    // come only from the template's name.
    QVERIFY(QFile::copy(path("list.txt"), path("list.htm")));
    QVERIFY(QFile::copy(path("list.txt"), path("LIST.TXT")));
    QCOMPARE(run({ "two-tracks.rpp", "-t", "list.htm", "-o", "page.htm" }).exitCode, 0);
    // The output is called .htm in this run too. Its values still come out plain, so the
    // template's suffix decides about escaping, not the output's, and it does so in upper case as
    // well.
    QCOMPARE(run({ "two-tracks.rpp", "-t", "LIST.TXT", "-o", "upper.htm" }).exitCode, 0);

    // "&" becomes "&amp;" and the apostrophe "&#39;", but the <BR> between the effects stays
    // markup: the values are escaped, the separator is not.
    QVERIFY(ReadAll(path("page.htm"))
                .contains("1 Bass &amp; Keys [VST: ReaEQ (Cockos)<BR>Bob&#39;s limiter]"));
    QVERIFY(ReadAll(path("upper.htm"))
                .contains("1 Bass & Keys [VST: ReaEQ (Cockos)<BR>Bob's limiter]"));
}

// The expected dates and times are made with QLocale rather than written out, so they follow the
// locale data of the Qt that the tests run with.
void tst_Cli::preferenceWords_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("list");

    // The moment that run() gives the converter by default. It is taken in UTC, which is why the
    // rows expect 22:13.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(FixedEpoch.toLongLong(), Qt::UTC);
    const QLocale us(QStringLiteral("en_US"));
    const QString shortDate = us.toString(when.date(), QLocale::ShortFormat);
    const QString longDate = us.toString(when.date(), QLocale::LongFormat);
    // Formats the whole QDateTime, not just its time: the long format can hold the time zone,
    // which a QTime does not know.
    const QString longTime = us.toString(when, us.timeFormat(QLocale::LongFormat));
    // The effect list of track 1, with %1 in place of the separator that each row fills in.
    const QString ours = QStringLiteral("VST: ReaEQ (Cockos)%1Bob's limiter");

    // The short time is the 24-hour 22:13, written out here because it is not the en_US short form
    // with AM or PM.
    QTest::newRow("defaults") << QStringList() << QStringLiteral("%1 / 22:13").arg(shortDate)
                              << ours.arg(QLatin1String("<BR>"));
    // Expects the same page as the row above, which shows that <BR> is the default separator.
    QTest::newRow("<BR> given") << QStringList { "--list-separator", "<BR>" }
                                << QStringLiteral("%1 / 22:13").arg(shortDate)
                                << ours.arg(QLatin1String("<BR>"));
    QTest::newRow("Space") << QStringList { "--list-separator", "Space" }
                           << QStringLiteral("%1 / 22:13").arg(shortDate) << ours.arg(' ');
    // Written with "=" in one argument, while the other rows pass the word as an argument of its
    // own; both spellings have to work.
    QTest::newRow("Comma") << QStringList { "--list-separator=Comma" }
                           << QStringLiteral("%1 / 22:13").arg(shortDate) << ours.arg(',');
    QTest::newRow("Tab") << QStringList { "--list-separator", "Tab" }
                         << QStringLiteral("%1 / 22:13").arg(shortDate) << ours.arg('\t');
    QTest::newRow("Long date") << QStringList { "--date-format", "Long" }
                               << QStringLiteral("%1 / 22:13").arg(longDate)
                               << ours.arg(QLatin1String("<BR>"));
    QTest::newRow("Long time") << QStringList { "--time-format", "Long" }
                               << QStringLiteral("%1 / %2").arg(shortDate, longTime)
                               << ours.arg(QLatin1String("<BR>"));
}

void tst_Cli::preferenceWords()
{
    QFETCH(QStringList, options);
    QFETCH(QString, header);
    QFETCH(QString, list);

    // The options follow the project and the output, so they are also shown to be read after the
    // positional argument.
    const Run r
        = run(QStringList { "two-tracks.rpp", "-t", "list.txt", "-o", "page.txt" } + options);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    const QString page = QString::fromUtf8(ReadAll(path("page.txt")));
    QCOMPARE(page.section(QLatin1Char('\n'), 0, 0),
        QStringLiteral("two-tracks.rpp / 120 BPM 4/4 / ") + header);
    QCOMPARE(page.section(QLatin1Char('\n'), 1, 1), QStringLiteral("1 Bass & Keys [%1]").arg(list));
}

void tst_Cli::sourceDateEpochGivesIdenticalPages()
{
    QCOMPARE(run({ "sample.rpp", "-o", "first.htm" }).exitCode, 0);
    QCOMPARE(run({ "sample.rpp", "-o", "second.htm" }).exitCode, 0);
    const QByteArray first = ReadAll(path("first.htm"));
    // Two missing pages would both read as empty and be equal; the size rules that out.
    QVERIFY(first.size() > 1000);
    // The pages name their own output file, so compare them with that name set aside.
    QByteArray second = ReadAll(path("second.htm"));
    // The names have different lengths, but the whole page is compared after the replacement, so
    // that does not matter.
    second.replace("second.htm", "first.htm");
    QVERIFY(first == second);
    const QString shortDate
        = QLocale(QStringLiteral("en_US"))
              .toString(QDateTime::fromSecsSinceEpoch(FixedEpoch.toLongLong(), Qt::UTC).date(),
                  QLocale::ShortFormat);
    // The default template puts a comma between the date and the time, where list.txt has a slash.
    QVERIFY2(first.contains((shortDate + QStringLiteral(", 22:13")).toUtf8()), first.constData());

    // Without the variable the page shows the clock's date.
    QCOMPARE(run({ "sample.rpp", "-t", "list.txt", "-o", "now.txt" }, QByteArray()).exitCode, 0);
    // Read after the run, so midnight may have passed in between: a page made at 23:59:59 on the
    // 14th is compared on the 15th. The check below therefore takes today's date or the day
    // before.
    const QDate today = QDate::currentDate();
    const QByteArray now = ReadAll(path("now.txt"));
    QVERIFY2(now.contains(
                 QLocale(QStringLiteral("en_US")).toString(today, QLocale::ShortFormat).toUtf8())
            || now.contains(QLocale(QStringLiteral("en_US"))
                                .toString(today.addDays(-1), QLocale::ShortFormat)
                                .toUtf8()),
        now.constData());
}

void tst_Cli::windowSettingsAreNotRead()
{
    // What the window would have stored after someone chose other preferences there.
    QVERIFY(QDir(m_dir->path()).mkpath("config/Mixscribe"));
    // All three values differ from the defaults, so reading any of them would change the page:
    // Comma, for example, would give "ReaEQ (Cockos),Bob's limiter".
    Write(path("config/Mixscribe/Mixscribe.conf"),
        "[Settings]\nListSeparator=Comma\nDateFormat=Long\nTimeFormat=Long\n");
    // Holds just the two changes; run() lays them over the usual environment.
    QProcessEnvironment env;
    // Qt looks for settings under XDG_CONFIG_HOME and, where that is not set, under .config in
    // HOME. Both point into the scratch folder, so the user's own settings play no part.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    env.insert(QStringLiteral("HOME"), m_dir->path());

    const Run r = run({ "two-tracks.rpp", "-t", "list.txt", "-o", "page.txt" }, FixedEpoch, env);
    QCOMPARE(r.exitCode, 0);
    const QString shortDate
        = QLocale(QStringLiteral("en_US"))
              .toString(QDateTime::fromSecsSinceEpoch(FixedEpoch.toLongLong(), Qt::UTC).date(),
                  QLocale::ShortFormat);
    // The whole page is compared, down to its final line ends, and shows the default <BR>, short
    // date and short time.
    QCOMPARE(QString::fromUtf8(ReadAll(path("page.txt"))),
        QStringLiteral("two-tracks.rpp / 120 BPM 4/4 / %1 / 22:13\n"
                       "1 Bass & Keys [VST: ReaEQ (Cockos)<BR>Bob's limiter]\n"
                       "2 Drums []\n\n\r\n")
            .arg(shortDate));
}

void tst_Cli::linksNoGuiLibrary()
{
    // ldd also lists the libraries that other libraries bring in, so a GUI library pulled in
    // indirectly is found too.
    const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
    if (ldd.isEmpty())
        QSKIP("ldd is not available here");
    QProcess p;
    p.start(ldd, { Converter });
    QVERIFY(p.waitForFinished(60000));
    const QString libraries = QString::fromLocal8Bit(p.readAllStandardOutput());
    // Shows that ldd gave a real list. Without it, empty output would pass the loop below.
    QVERIFY2(libraries.contains(QLatin1String("libQt6Core")), qPrintable(libraries));
    // These are beginnings of names: "libQt6WebEngine" also finds the libraries whose names go on
    // after it.
    for (const char *gui : { "libQt6Gui", "libQt6Widgets", "libQt6WebEngine" })
        QVERIFY2(!libraries.contains(QLatin1String(gui)), gui);
}

void tst_Cli::existingOutputNeedsForce()
{
    Write(path("page.htm"), "precious\n");
    const Run refused = run({ "two-tracks.rpp", "-t", "list.txt", "-o", "page.htm" });
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.err,
        QStringLiteral("page.htm: already exists and was left alone; use --force to "
                       "replace it\n"));
    // The refusal must leave the old bytes alone, not just report an error.
    QCOMPARE(ReadAll(path("page.htm")), QByteArray("precious\n"));

    for (const char *flag : { "-f", "--force" }) {
        // Written again for each flag. The page left by -f would otherwise satisfy the last check
        // even if --force wrote nothing.
        Write(path("page.htm"), "precious\n");
        const Run forced = run({ "two-tracks.rpp", "-t", "list.txt", "-o", "page.htm", flag });
        QCOMPARE(forced.err, QString());
        QCOMPARE(forced.exitCode, 0);
        QVERIFY(ReadAll(path("page.htm")).startsWith("two-tracks.rpp / "));
    }
}

// The rows all pass -f: permission to replace a page does not reach the files that the conversion
// reads.
void tst_Cli::inputsAreNeverOverwritten_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("victim");
    QTest::addColumn<QString>("message");

    // The output is spelt "./two-tracks.rpp" and the project "two-tracks.rpp", so comparing the
    // two names as text would not be enough to see that they are one file.
    QTest::newRow("output is the project")
        << QStringList { "two-tracks.rpp", "-t", "list.txt", "-o", "./two-tracks.rpp", "-f" }
        << "two-tracks.rpp"
        << "./two-tracks.rpp: not written: it is the project file of this conversion\n";
    QTest::newRow("output is the template")
        << QStringList { "two-tracks.rpp", "-t", "list.txt", "-o", "list.txt", "-f" } << "list.txt"
        << "list.txt: not written: it is the template of this conversion\n";
}

void tst_Cli::inputsAreNeverOverwritten()
{
    QFETCH(QStringList, args);
    QFETCH(QString, victim);
    QFETCH(QString, message);

    // Read before the run, so that the comparison at the end covers every byte of the project or
    // template.
    const QByteArray before = ReadAll(path(victim));
    const Run r = run(args);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, message);
    QCOMPARE(ReadAll(path(victim)), before);
}

void tst_Cli::batchGoesOnAfterAFailure()
{
    // The folder for -d has to exist; the last part of this test shows the error when it does not.
    QVERIFY(QDir(m_dir->path()).mkdir("pages"));
    // The two failures stand between two good projects, so sample.rpp gets a page only if the
    // batch goes on after them.
    const Run r = run({ "-d", "pages", "two-tracks.rpp", "bad-volume.rpp", "missing.rpp",
        "sample.rpp", "-t", "list.txt" });
    QCOMPARE(r.exitCode, 1);
    // One line for each failure, in the order of the command line. A project that cannot be read
    // is named with the line at fault.
    QCOMPARE(r.err,
        QStringLiteral("bad-volume.rpp, line 5: type mismatch: \"loud\" is not a number\n"
                       "missing.rpp: file not found: no such file\n"));
    QCOMPARE(r.outText(), QString());
    // No page, not even an empty one, is left for the projects that failed.
    QCOMPARE(QDir(path("pages")).entryList(QDir::Files, QDir::Name),
        QStringList({ "sample.htm", "two-tracks.htm" }));
    QVERIFY(ReadAll(path("pages/two-tracks.htm")).startsWith("two-tracks.rpp / "));
    QVERIFY(ReadAll(path("pages/sample.htm")).startsWith("sample.rpp / 92.5 BPM 4/4 / "));

    // All good: status 0; existing pages need --force like single pages do.
    QCOMPARE(
        run({ "-d", "pages", "two-tracks.rpp", "sample.rpp", "-t", "list.txt", "-f" }).exitCode, 0);
    // The page is there from the run before and -f is missing, so the batch refuses it and ends
    // with 1.
    const Run again = run({ "-d", "pages", "two-tracks.rpp", "-t", "list.txt" });
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(again.err,
        QStringLiteral("%1: already exists and was left alone; use --force to replace it\n")
            .arg(QDir::toNativeSeparators("pages/two-tracks.htm")));

    const Run noFolder = run({ "-d", "nowhere", "two-tracks.rpp" });
    QCOMPARE(noFolder.exitCode, 1);
    QCOMPARE(noFolder.err, QStringLiteral("nowhere: no such folder\n"));
}

// A batch names the pages of a data-format template with its suffix; a text template's pages
// keep theirs as before.
void tst_Cli::batchPagesTakeTheDataFormatsSuffix()
{
    QVERIFY(QDir(m_dir->path()).mkdir("pages"));
    // The suffix is in upper case, yet the pages expected below end in ".csv": it is recognised in
    // either case and written in lower case.
    QVERIFY(QFile::copy(QStringLiteral(BIN_DIR "/templates/track_sheet.csv"), path("Sheet.CSV")));
    QCOMPARE(run({ "-d", "pages", "two-tracks.rpp", "sample.rpp", "-t", "Sheet.CSV" }).exitCode, 0);
    QCOMPARE(QDir(path("pages")).entryList(QDir::Files, QDir::Name),
        QStringList({ "sample.csv", "two-tracks.csv" }));
    QVERIFY(ReadAll(path("pages/sample.csv")).startsWith("Number,Name,Folder,"));
}

void tst_Cli::batchKeepsTheFirstOfTwoSameNamedPages()
{
    QDir dir(m_dir->path());
    QVERIFY(dir.mkpath("a") && dir.mkpath("b") && dir.mkpath("pages"));
    QVERIFY(QFile::copy(path("two-tracks.rpp"), path("a/song.rpp")));
    QVERIFY(QFile::copy(path("sample.rpp"), path("b/song.rpp")));
    // --force is given, so the refusal of the second project cannot come from the rule about
    // existing files: a batch does not replace a page that it has just written itself.
    const Run r = run({ "-d", "pages", "a/song.rpp", "b/song.rpp", "-t", "list.txt", "--force" });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err,
        QStringLiteral("%1: not converted: its page %2 is the one just written for %3\n")
            .arg(QDir::toNativeSeparators("b/song.rpp"), QDir::toNativeSeparators("pages/song.htm"),
                QDir::toNativeSeparators("a/song.rpp")));
    // The page begins with the project's name as it was typed, folder included, which tells whose
    // page was kept.
    QVERIFY(ReadAll(path("pages/song.htm")).startsWith("a/song.rpp / 120 BPM"));
}

// Many projects with failures among them, and same-named projects whose first one fails (so the
// second one's page is the one kept): any number of workers gives the pages, the messages in
// project order and the exit status of one at a time.
void tst_Cli::parallelBatchIsTheSameAsOneAtATime()
{
    QDir dir(m_dir->path());
    QStringList projects;
    // k % 3 picks the folder and k / 3 the song, so each of the names song0 to song7 occurs in p0,
    // p1 and p2, next to each other in the list. For k = 7 that is p1/song2.rpp.
    for (int k = 0; k < 24; ++k) {
        const QString sub = QStringLiteral("p%1").arg(k % 3);
        QVERIFY(dir.mkpath(sub));
        const QString name = QStringLiteral("%1/song%2.rpp").arg(sub).arg(k / 3);
        // Unreadable for k = 2, 7, 12, 17 and 22. k = 12 is p0/song4.rpp, the first of its name,
        // so the page song4.htm has to come from p1/song4.rpp (k = 13), and p2/song4.rpp is
        // refused.
        const char *source = k % 5 == 2 ? "bad-volume.rpp"
            : k % 2                     ? "sample.rpp"
                                        : "two-tracks.rpp";
        QVERIFY(QFile::copy(path(source), path(name)));
        projects << name;
    }
    // Comes last, so its message has to be last too, however soon a worker finds the file missing.
    projects << QStringLiteral("missing.rpp");
    QByteArray firstErr;
    QMap<QString, QByteArray> firstPages;
    for (const char *jobs : { "1", "2", "7" }) {
        // Each number of workers gets a folder of its own, so no run meets the pages of another.
        const QString out = QStringLiteral("pages-%1").arg(QLatin1String(jobs));
        QVERIFY(dir.mkpath(out));
        const Run r = run(QStringList { "-d", out, "-j", jobs } + projects);
        QCOMPARE(r.exitCode, 1);
        QMap<QString, QByteArray> pages;
        // The pages and the messages can name the output folder, which differs between the runs;
        // "pages" stands in for it on both sides so that the rest can be compared byte for byte.
        for (const QString &page : QDir(path(out)).entryList(QDir::Files))
            pages.insert(page, ReadAll(path(out + u'/' + page)).replace(out.toUtf8(), "pages"));
        const QByteArray err = r.err.toUtf8().replace(out.toUtf8(), "pages");
        if (firstPages.isEmpty()) {
            // Eight different song names give eight pages.
            QCOMPARE(pages.size(), 8);
            // Of 24 projects 5 are unreadable and 8 get a page, which leaves 11 refused for their
            // page's name; with missing.rpp that makes 17 messages. Fewer than 11 lines would mean
            // that the projects no longer mix the cases as intended.
            QVERIFY(err.count('\n') > 10);
            firstErr = err;
            firstPages = pages;
        } else {
            QCOMPARE(err, firstErr);
            QCOMPARE(pages, firstPages);
        }
    }
}

// The column holds the beginning of the message: the rows for the template and the output folder
// fix only the file's name, not the reason that follows it.
void tst_Cli::failuresNameTheFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("messageStart");

    QTest::newRow("unreadable project") << QStringList { "bad-volume.rpp", "-o",
        "page.htm" } << "bad-volume.rpp, line 5: type mismatch: \"loud\" is not a number\n";
    QTest::newRow("missing template")
        << QStringList { "two-tracks.rpp", "-t", "none.htm", "-o", "page.htm" } << "none.htm: ";
    QTest::newRow("empty template")
        << QStringList { "two-tracks.rpp", "-t", "empty.htm", "-o", "page.htm" } << "empty.htm: ";
    // The folder "no" does not exist, and the comparison of files() in the test shows that it is
    // not created either.
    QTest::newRow("output folder missing") << QStringList { "two-tracks.rpp", "-t", "list.txt",
        "-o", "no/page.htm" } << QDir::toNativeSeparators("no/page.htm: ");
}

void tst_Cli::failuresNameTheFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, messageStart);

    // Written for every row, though one uses it, and before the list is taken, so that it counts
    // as present before and after.
    Write(path("empty.htm"), QByteArray());
    const QStringList before = files();
    const Run r = run(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith(messageStart), qPrintable(r.err));
    // Exactly one line: a failure is reported once, with nothing after it.
    QVERIFY2(r.err.endsWith(QLatin1Char('\n')) && r.err.count(QLatin1Char('\n')) == 1,
        qPrintable(r.err));
    QCOMPARE(files(), before);
}

// Small projects for --check, and an empty REAPER resource folder ("res") that has no lists.
void tst_Cli::writeCheckProjects()
{
    // Builds a project with one track called A. The header text goes in before the track, the
    // track text inside it after its own lines.
    const auto project = [](const QByteArray &header, const QByteArray &track) {
        return "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1700000000\n  TEMPO 120 4 4\n"
               "  MASTER_VOLUME 1 0 -1 -1 1\n"
            + header + "  <TRACK\n    NAME A\n    MUTESOLO 0 0 0\n" + track + "  >\n>\n";
    };
    Write(path("clean.rpp"), project("", ""));
    // The track then has two MUTESOLO lines, first 0 0 0 and then 0 1 0; the tests count on the
    // later one to make it soloed.
    Write(path("solo.rpp"), project("", "    MUTESOLO 0 1 0\n"));
    Write(path("muted.rpp"), project("  MASTERMUTESOLO 1\n", ""));
    Write(path("notes.rpp"),
        project("",
            "    <FXCHAIN\n      BYPASS 0 0 0\n      <LV2 \"LV2: Eq\" urn:eq\n      >\n    >\n"));
    // The number 1919247729 also stands in the plug-in list that pagesCheckAgainstTheListsGiven()
    // writes. The two have to stay the same for the plug-in to be found there.
    Write(path("eq.rpp"),
        project("",
            "    <FXCHAIN\n      BYPASS 0 0 0\n      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"\" "
            "1919247729<5653> \"\"\n      >\n    >\n"));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("res")));
}

void tst_Cli::check_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    // The form of a finding is the project, the severity, the text and, in square brackets, the id
    // that --ignore takes.
    const QString solo = QStringLiteral(
        "solo.rpp: warning: track 1 \"A\" is soloed: the other tracks are silent [solo]\n");
    const QString muted = QStringLiteral(
        "muted.rpp: error: the master is muted: nothing is heard [master-muted]\n");
    // Puts --check and the empty folder "res" before the arguments of each row, so that the
    // results do not depend on the plug-ins of the machine running the tests.
    const auto row
        = [](const char *name, const QStringList &args, int exitCode, const QString &out) {
              QTest::newRow(name) << (QStringList { "--check", "--reaper-resources", "res" } + args)
                                  << exitCode << out;
          };
    row("nominal: nothing found", { "clean.rpp" }, 0, QString());
    // A note is printed but leaves the status at 0; a warning or an error makes it 1.
    row("nominal: notes alone are fine", { "notes.rpp" }, 0,
        QStringLiteral("notes.rpp: note: LV2 plug-ins are not checked against this machine "
                       "[plugins-unchecked]\n"));
    row("nominal: a warning", { "solo.rpp" }, 1, solo);
    row("nominal: an error", { "muted.rpp" }, 1, muted);
    row("nominal: each project in turn", { "clean.rpp", "solo.rpp", "muted.rpp" }, 1, solo + muted);
    // With --check an unreadable project is a finding like others, on standard output and with an
    // id. The file is named twice because the text of the finding is the reader's whole message.
    row("nominal: a project that cannot be read", { "bad-volume.rpp", "clean.rpp" }, 1,
        QStringLiteral("bad-volume.rpp: error: bad-volume.rpp, line 5: type mismatch: \"loud\" is "
                       "not a number [unreadable]\n"));
    row("ignore: an id leaves the exit status too", { "solo.rpp", "--ignore", "solo" }, 0,
        QString());
    // Names joined by a comma and a repeated option add up. "track-armed" matches no finding here,
    // and that is no error, since it is the id of a check.
    row("ignore: several, as a list and repeated",
        { "solo.rpp", "muted.rpp", "--ignore", "solo,track-armed", "--ignore", "master-muted" }, 0,
        QString());
    row("ignore: another id leaves the finding", { "solo.rpp", "--ignore", "master-muted" }, 1,
        solo);
    // Even a project that could not be read counts as fine once its id is ignored.
    row("ignore: unreadable", { "bad-volume.rpp", "--ignore", "unreadable" }, 0, QString());
}

void tst_Cli::check()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    writeCheckProjects();
    const Run r = run(args);
    // The findings are the output asked for, so standard error stays empty even when the status is
    // 1.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.outText(), out);
    QCOMPARE(r.exitCode, exitCode);
}

void tst_Cli::checkJson()
{
    writeCheckProjects();
    const Run r = run({ "--check", "--json", "--reaper-resources", "res", "solo.rpp",
        "bad-volume.rpp", "clean.rpp" });
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 1);
    QJsonParseError error;
    // If the text does not parse, the array is empty and error says why; the next check reports
    // that before the size is looked at.
    const QJsonArray projects = QJsonDocument::fromJson(r.out, &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // One object for each project in the order given, including the clean one, which has no
    // findings.
    QCOMPARE(projects.size(), 3);
    const QJsonObject solo = projects[0].toObject();
    // QJsonObject gives its keys in alphabetical order, so this fixes which members there are, not
    // the order in which they are written.
    QCOMPARE(solo.keys(), QStringList({ "Error", "Findings", "Project" }));
    QCOMPARE(solo.value("Project").toString(), QStringLiteral("solo.rpp"));
    QCOMPARE(solo.value("Error").toString(), QString());
    const QJsonArray findings = solo.value("Findings").toArray();
    QCOMPARE(findings.size(), 1);
    const QJsonObject finding = findings[0].toObject();
    QCOMPARE(finding.keys(), QStringList({ "Id", "Severity", "Subject", "Text", "Track" }));
    QCOMPARE(finding.value("Id").toString(), QStringLiteral("solo"));
    QCOMPARE(finding.value("Severity").toString(), QStringLiteral("warning"));
    // Tracks count from 1, as in the text of the finding.
    QCOMPARE(finding.value("Track").toInt(), 1);
    QCOMPARE(finding.value("Subject").toString(), QStringLiteral("A"));
    QCOMPARE(finding.value("Text").toString(),
        QStringLiteral("track 1 \"A\" is soloed: the other tracks are silent"));

    const QJsonObject bad = projects[1].toObject();
    const QString message
        = QStringLiteral("bad-volume.rpp, line 5: type mismatch: \"loud\" is not a number");
    // The message stands twice, as the project's Error and as the text of its one finding, so a
    // script can read either.
    QCOMPARE(bad.value("Error").toString(), message);
    const QJsonArray badFindings = bad.value("Findings").toArray();
    QCOMPARE(badFindings.size(), 1);
    QCOMPARE(badFindings[0].toObject().value("Id").toString(), QStringLiteral("unreadable"));
    QCOMPARE(badFindings[0].toObject().value("Severity").toString(), QStringLiteral("error"));
    QCOMPARE(badFindings[0].toObject().value("Text").toString(), message);
    QCOMPARE(
        badFindings[0].toObject().value("Subject").toString(), QStringLiteral("bad-volume.rpp"));
    QCOMPARE(projects[2].toObject().value("Findings").toArray().size(), 0);
}

// -o and -d check the page's plug-ins against the lists of --reaper-resources.
void tst_Cli::pagesCheckAgainstTheListsGiven()
{
    writeCheckProjects();
    // The block between the two markers is repeated for each finding, so the page becomes a list
    // of ids, each with a semicolon after it.
    Write(path("checks.htm"), "<!-- CHECK-START -->##CHECK-ID##;<!-- CHECK-END -->");
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("here")));
    // The file names differ (reaeq.vst.so here, reaeq.dll in the project), while the number
    // 1919247729 and the name ReaEQ agree.
    Write(path("here/reaper-vstplugins64.ini"), "[vstcache]\nreaeq.vst.so=00,1919247729,ReaEQ\n");
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    // eq.rpp is converted with an empty folder of lists and with one that knows its plug-in: the
    // first page reports plugins-unchecked, the second nothing. The third case does the same
    // through -d, next to a project with a finding of another kind.
    const struct
    {
        QStringList args;
        const char *page;
        QByteArray expected;
    } cases[] = {
        { { "eq.rpp", "-t", "checks.htm", "-o", "a.htm", "--reaper-resources", "res" }, "a.htm",
            "plugins-unchecked;\r\n" },
        { { "eq.rpp", "-t", "checks.htm", "-o", "b.htm", "--reaper-resources", "here" }, "b.htm",
            "\r\n" },
        { { "eq.rpp", "solo.rpp", "-t", "checks.htm", "-d", "out", "--reaper-resources", "here" },
            "out/solo.htm", "solo;\r\n" },
    };
    for (const auto &c : cases) {
        const Run r = run(c.args);
        QCOMPARE(r.err, QString());
        // Findings on a page do not change the status of a conversion: solo.rpp ends with 1 under
        // --check, but with 0 here.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(ReadAll(path(QString::fromLatin1(c.page))), c.expected);
    }
    // The batch of the last case wrote two pages and its row names one; this is the other, for the
    // project whose plug-in is in the list.
    QCOMPARE(ReadAll(path("out/eq.htm")), QByteArray("\r\n"));
}

void tst_Cli::defaultTemplateUsesEveryToken()
{
    // Reads the template among the resources, not the copy next to the built program. The check is
    // on its text and converts nothing.
    const QString text
        = QString::fromUtf8(ReadAll(Resources + QStringLiteral("/templates/default_template.htm")));
    QVERIFY(!text.isEmpty());
    // Positions in the project's own time: the ruler's form with the clock, exact lengths, the
    // tempo at the start in place of the header's.
    const QStringList tokens = { "FILE-NAME", "TEMPLATE-NAME", "OUTPUT-NAME", "VERSION",
        "START-TEMPO", "TEMPO-MAP", "RULER", "START-TIME", "START-TC", "FRAME-RATE", "SAMPLE-RATE",
        "NOTES", "DATE", "TIME", "TRACK-NUM", "TRACK-NAME", "VOLUME", "PAN", "MUTE", "SOLO",
        "FX-LIST", "ITEM-LIST", "SEND-LIST", "RCV-LIST", "IS-GROUP", "IN-GROUP", "FX-NUM",
        "FX-NAME", "FX-DLL", "FX-TYPE", "FX-ACTIVE", "ITEM-NUM", "ITEM-NAME", "ITEM-POS-RULER",
        "ITEM-POS-CLOCK", "ITEM-LEN-CLOCK", "ITEM-GROUP", "ITEM-MUTE", "ITEM-VOLUME", "ITEM-PAN",
        "SEND-NUM", "SEND-TRACK-NUM", "SEND-TRACK-NAME", "SEND-MUTE", "SEND-VOLUME", "SEND-PAN",
        "RCV-NUM", "RCV-TRACK-NUM", "RCV-TRACK-NAME", "RCV-MUTE", "RCV-VOLUME", "RCV-PAN",
        "REAPER-VERSION", "PROJECT-LENGTH-CLOCK", "TRACK-COUNT", "MARKER-COUNT", "REGION-COUNT",
        "MEDIA-COUNT", "MISSING-MEDIA-COUNT", "PLUGIN-COUNT", "MASTER-VOLUME", "MASTER-PAN",
        "SAVED", "TRACK-COLOR", "TRACK-DEPTH", "FOLDER-NAME", "ITEM-FILE", "ITEM-TAKES",
        "MARKER-NUM", "MARKER-NAME", "MARKER-POS-RULER", "MARKER-POS-CLOCK", "MARKER-COLOR",
        "REGION-NUM", "REGION-NAME", "REGION-START-RULER", "REGION-START-CLOCK", "REGION-END-RULER",
        "REGION-END-CLOCK", "REGION-LEN-CLOCK", "REGION-COLOR", "MEDIA-NUM", "MEDIA-FILE",
        "MEDIA-KIND", "MEDIA-USES", "MEDIA-STATUS", "MEDIA-LENGTH-CLOCK", "PLUGIN-NUM",
        "PLUGIN-NAME", "PLUGIN-TYPE", "PLUGIN-DLL", "PLUGIN-USES", "PLUGIN-TRACKS",
        "TEMPO-POS-BEATS", "TEMPO-POS-RULER", "TEMPO-POS-CLOCK", "TRACK-AUTOMATION", "CHECK-COUNT",
        "CHECK-ERROR-COUNT", "CHECK-WARNING-COUNT", "CHECK-NUM", "CHECK-SEVERITY", "CHECK-ID",
        "CHECK-TRACK", "CHECK-SUBJECT", "CHECK-TEXT" };
    // With the ## on both sides a longer token cannot stand in for a shorter one:
    // "##SEND-TRACK-NUM##" does not contain "##TRACK-NUM##".
    for (const QString &token : tokens)
        QVERIFY2(text.contains(QStringLiteral("##%1##").arg(token)), qPrintable(token));
    // The conditions are given without their end, so whatever follows the name in the template is
    // accepted.
    for (const char *marker : { "(#IF-IS-GROUP", "(#IF-IN-GROUP", "(#IF-IS-MUTED",
             "<!-- TRACK-START -->", "<!-- FX-START -->", "<!-- ITEM-START -->",
             "<!-- SEND-START -->", "<!-- RECEIVE-START -->", "<!-- MASTER-FX-START -->",
             "<!-- MARKER-START -->", "<!-- REGION-START -->", "<!-- MEDIA-START -->",
             "<!-- PLUGIN-START -->", "<!-- CHECK-START -->", "<!-- CHECK-NONE-START -->" })
        QVERIFY2(text.contains(QLatin1String(marker)), marker);
}

void tst_Cli::defaultTemplateLeavesNoMarkupBehind()
{
    const Run r = run({ "sample.rpp", "-o", "sample.htm" });
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    const QString page = QString::fromUtf8(ReadAll(path("sample.htm")));
    // These are pieces that all tokens, conditions and block markers share, so one that was not
    // replaced is found whatever its name.
    for (const char *leftover : { "##", "(#IF", "-START -->", "-END -->" })
        QVERIFY2(!page.contains(QLatin1String(leftover)), leftover);

    // Every track has its card, and the folder structure is marked on the right ones.
    static const QRegularExpression card(
        QStringLiteral("<article class=\"([a-z -]+)\" id=\"track-(\\d+)\""));
    // Collects the classes of the cards in page order. At each card its size is the number of
    // cards before it, so the id must be one more: track-1, track-2 and so on without a gap.
    QStringList classes;
    for (auto it = card.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QCOMPARE(m.captured(2).toInt(), classes.size() + 1);
        classes << m.captured(1);
    }
    // Nine tracks: the first is a folder, the next three lie in it, and the seventh is muted.
    QCOMPARE(classes,
        QStringList({ "track folder", "track in-folder", "track in-folder", "track in-folder",
            "track", "track", "track muted", "track", "track" }));
    // The notes element is written even for an item without notes, and then it is empty.
    QVERIFY(page.contains(QLatin1String(
        "<td class=\"main\">Bob&#39;s bass - verse<span class=\"item-notes\"></span></td>")));
    // Line breaks in the project's notes become <br>, while the characters of the text itself are
    // escaped.
    QVERIFY(page.contains(QLatin1String("Vocals &amp; acoustic guitar re-tracked on 14 December; "
                                        "use takes marked &quot;keep&quot;.<br>Master at")));
}

// Title and author at the head, each note on its card or under its item and all of them in one
// place, and the render settings with their metadata.
void tst_Cli::defaultTemplateShowsTheSessionsWords()
{
    // The track's note is not in the track but in the EXTENSIONS block, tied to it by the same
    // GUID, so the two GUIDs have to match. The item's note stands inside the item. A "|" starts
    // each line of a note and is not part of its text.
    Write(path("words.rpp"),
        "<REAPER_PROJECT 0.1 \"7.08/win64\" 1\n  TITLE \"Harbour Lights\"\n  AUTHOR Sara\n"
        "  RENDER_FMT 0 2 48000\n  RENDER_RANGE 3\n  <RENDER_CFG\n    Y2FsZhAAAAAFAAAA\n  >\n"
        "  <RENDER_METADATA\n    TAG ID3:COMM \"for streaming\"\n  >\n"
        "  <TRACK {1E2D3C4B-0000-4000-8000-000000000001}\n    NAME Vox\n    <ITEM\n"
        "      <NOTES\n        |take 3 & keeper\n      >\n      NAME take\n    >\n  >\n"
        "  <EXTENSIONS\n    <S&M_TRACKNOTES {1E2D3C4B-0000-4000-8000-000000000001}\n"
        "      |de-ess\n      |then bus\n    >\n  >\n>\n");
    const Run r = run({ "words.rpp", "-o", "words.htm" });
    QCOMPARE(r.exitCode, 0);
    const QString page = QString::fromUtf8(ReadAll(path("words.htm")));
    // Each note is looked for twice, at its track or item and in the table of all notes. The two
    // lines of the track's note are joined by <br>, and the "&" in the item's note is escaped.
    for (const char *shown :
        { "<span class=\"title\">Harbour Lights</span><span class=\"author\">Sara</span>",
            "<p class=\"track-notes\">de-ess<br>then bus</p>",
            "<td class=\"main\">take<span class=\"item-notes\">take 3 &amp; keeper</span></td>",
            "<td class=\"note-text\">de-ess<br>then bus</td>",
            "<td class=\"note-text\">take 3 &amp; keeper</td>",
            "<span class=\"d\">FLAC 16-bit</span>", "<span class=\"d\">48000 Hz</span>",
            "<span class=\"d\">Project regions</span>",
            "<td class=\"main\">ID3:COMM</td><td data-l=\"Value\">for streaming</td>" })
        QVERIFY2(page.contains(QLatin1String(shown)), shown);
    QVERIFY(!page.contains(QLatin1String("##")));
}

void tst_Cli::pagesAreCleanHtml_data()
{
    QTest::addColumn<QString>("page");
    // A bare name that pagesAreCleanHtml() recognises: the page has to be made first. The help
    // page exists already and is given by its full path.
    QTest::newRow("sample project on the default template") << QStringLiteral("sample.htm");
    QTest::newRow("help page") << Resources + QStringLiteral("/mixscribe.htm");
}

void tst_Cli::pagesAreCleanHtml()
{
    QFETCH(QString, page);
    const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
    // Comes before the other checks, so without tidy the whole row is skipped, the checks that do
    // not need it included.
    if (tidy.isEmpty())
        QSKIP("tidy is not installed (./mixscribe deps installs it)");
    if (page == QLatin1String("sample.htm")) {
        QCOMPARE(run({ "sample.rpp", "-o", "sample.htm" }).exitCode, 0);
        // tidy is started without a working directory of its own, so it needs the full path and
        // not the name in the scratch folder.
        page = path(page);
    }
    const QByteArray text = ReadAll(page);
    // Also fails when the page could not be read, since an empty text would pass the checks for
    // forbidden parts below.
    QVERIFY(text.contains("<meta charset=\"utf-8\">"));
    // Self-contained: nothing fetched from elsewhere. The default page's filter field is its
    // one script, written into the page.
    for (const char *forbidden :
        { "<script src", "<script type", "http://", "https://", "@import", "url(" })
        QVERIFY2(!text.contains(forbidden), forbidden);
    // Allows the one script of the default page; a page with none, too, is accepted.
    QVERIFY(text.count("<script") <= 1);

    QProcess p;
    // Exit status 0: no errors and no warnings. Empty elements are valid; the template relies
    // on them for state words and lists that are not there.
    p.start(tidy,
        { QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("--drop-empty-elements"),
            QStringLiteral("no"), page });
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

// Makes a main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
