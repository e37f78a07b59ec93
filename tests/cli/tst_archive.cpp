// mixscribe-convert -r on a tree of real projects (the reader's fixtures, files REAPER wrote):
// which files it finds, the pages and the catalogue it writes, what a second run leaves alone,
// and whose files it never replaces.

#include "csvread.h"
#include "processrun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Converter = QStringLiteral(BIN_DIR "/mixscribe-convert");
const QString Projects = QStringLiteral(PROJECTS_DIR);

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QDateTime Modified(const QString &path)
{
    return QFileInfo(path).lastModified();
}

// Dates a file a minute into the future, or the past: a change that no clock's resolution hides.
bool SetModified(const QString &path, int seconds)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite)
        && f.setFileTime(
            QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime);
}

} // namespace

class tst_Archive : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void findsTheProjectsOfATree();
    void indexHoldsTheFactsOfEachProject();
    void csvIndexHoldsTheJsonIndex();
    void catalogueListsEveryProject();
    void secondRunConvertsOnlyWhatChanged();
    void indexIsReadBackExactly();
    void largeIndexIsReadBack();
    void filesOfTheUserAreNotReplaced();
    void usageErrors_data();
    void usageErrors();
    void parallelRunIsTheSameAsOneAtATime();

private:
    Run run(const QStringList &args);
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void copyProject(const QString &fixture, const QString &to);
    void writeEmptyProject(const QString &to);
    QJsonArray index();
    QStringList pages();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Archive::copyProject(const QString &fixture, const QString &to)
{
    QVERIFY(QDir().mkpath(QFileInfo(path(to)).absolutePath()));
    QVERIFY2(QFile::copy(Projects + u'/' + fixture, path(to)), qPrintable(fixture));
}

// A project as REAPER saves a new one before anything is added to it.
void tst_Archive::writeEmptyProject(const QString &to)
{
    QVERIFY(QDir().mkpath(QFileInfo(path(to)).absolutePath()));
    QFile f(path(to));
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(to));
    f.write("<REAPER_PROJECT 0.1 \"6.80/win64\" 1700000000\n  TEMPO 120 4 4\n>\n");
}

// The tree: real projects in folders per client and song, one of them spelt as REAPER
// writes it on some systems (.RPP), a project that cannot be read, and what must not be taken
// for a project: a Backups folder, a .rpp-bak, links out of the tree and a link in it that
// would loop.
void tst_Archive::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir dir(m_dir->path());
    QVERIFY(dir.mkpath("out") && dir.mkpath("outside"));
    copyProject("multizone-example-680.rpp", "root/Bach/Fugue/bwv879.rpp");
    copyProject("noisefarm-takes.rpp", "root/Noisefarm/Takes/takes.RPP");
    copyProject("perlence-vst.rpp", "root/Noisefarm/Takes/vst #2 & <b>.rpp");
    copyProject("ultraschall-studiolink.rpp", "root/top.rpp");
    copyProject("noisefarm-takes.rpp", "root/Noisefarm/Takes/Backups/takes-2020.rpp");
    copyProject("noisefarm-takes.rpp", "root/Noisefarm/Takes/takes.rpp-bak");
    copyProject("rppp-vst3-takefx.rpp", "outside/away.rpp");
    QFile broken(path("root/Broken/bad.rpp"));
    QVERIFY(dir.mkpath("root/Broken") && broken.open(QIODevice::WriteOnly));
    broken.write("<REAPER_PROJECT 0.1 \"6.0/x64\" 1600000000\n  TEMPO fast 4 4\n>\n");
    broken.close();
    // The page template, older than any page of the tests; the shipped one is as old as the
    // build.
    QVERIFY(
        QFile::copy(QStringLiteral(BIN_DIR "/templates/default_template.htm"), path("page.htm")));
    QVERIFY(SetModified(path("page.htm"), -600));
#if defined(Q_OS_UNIX)
    QVERIFY(QFile::link(path("outside"), path("root/Linked")));
    QVERIFY(QFile::link(path("outside/away.rpp"), path("root/Bach/away.rpp")));
    QVERIFY(QFile::link(path("root"), path("root/Bach/Fugue/loop")));
#endif
}

Run tst_Archive::run(const QStringList &args)
{
    QProcessEnvironment env = RunEnvironment();
    env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QStringLiteral("1700000000"));
    QStringList all = args;
    if (args.contains(QStringLiteral("-r")) && !args.contains(QStringLiteral("-t"))
        && !args.contains(QStringLiteral("--json")))
        all << QStringLiteral("-t") << QStringLiteral("page.htm");
    return RunProcess(Converter, all, m_dir->path(), env);
}

QJsonArray tst_Archive::index()
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(ReadAll(path("out/index.json")), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        qWarning("out/index.json: %s", qPrintable(error.errorString()));
    return doc.array();
}

// Every file under out, relative to it, hidden ones too.
QStringList tst_Archive::pages()
{
    QStringList found;
    const QDir out(path("out"));
    QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << out.relativeFilePath(it.next());
    found.sort();
    return found;
}

void tst_Archive::findsTheProjectsOfATree()
{
    const Run r = run({ "-r", "root", "-d", "out" });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err,
        QStringLiteral("%1, line 2: type mismatch: \"fast\" is not a number\n")
            .arg(QDir::toNativeSeparators("root/Broken/bad.rpp")));
    QCOMPARE(r.outText(), QString());
    QCOMPARE(pages(),
        QStringList({ "Bach/Fugue/bwv879.htm", "Noisefarm/Takes/takes.htm",
            "Noisefarm/Takes/vst #2 & <b>.htm", "index.csv", "index.htm", "index.json",
            "top.htm" }));
    QVERIFY(ReadAll(path("out/Bach/Fugue/bwv879.htm")).contains("bwv879.rpp"));
}

// index.csv: the columns of index.json in its order, a row per project with the same values,
// read back by a CSV reader whatever the names hold; no byte-order mark.
void tst_Archive::csvIndexHoldsTheJsonIndex()
{
    QCOMPARE(run({ "-r", "root", "-d", "out" }).exitCode, 1);
    const QJsonArray rows = index();
    const QByteArray bytes = ReadAll(path("out/index.csv"));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    bool ok = false;
    const std::vector<QStringList> csv = mixscribe::testing::ReadCsv(QString::fromUtf8(bytes), &ok);
    QVERIFY(ok);
    QCOMPARE(qsizetype(csv.size()), rows.size() + 1);

    // The order of the columns is that of the first row's members in index.json.
    const QByteArray json = ReadAll(path("out/index.json"));
    const QString firstRow = QString::fromUtf8(json.left(json.indexOf('}')));
    QStringList order;
    for (const QRegularExpressionMatch &m :
        QRegularExpression(QStringLiteral("\n  \"(\\w+)\": ")).globalMatch(firstRow))
        order << m.captured(1);
    QCOMPARE(csv[0], order);

    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QJsonObject row = rows[r].toObject();
        const QStringList &line = csv[size_t(r + 1)];
        QCOMPARE(line.size(), order.size());
        for (qsizetype c = 0; c < order.size(); ++c) {
            const QJsonValue value = row.value(order[c]);
            if (value.isString())
                QCOMPARE(line[c], value.toString());
            else if (value.isBool())
                QCOMPARE(
                    line[c], value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            else
                QCOMPARE(line[c].toDouble(), value.toDouble());
        }
    }
    QCOMPARE(csv[4][0], QStringLiteral("Noisefarm/Takes/vst #2 & <b>.rpp"));
    QVERIFY(csv[2][order.indexOf(QStringLiteral("Error"))].contains(u'"'));

    // A second run that changes nothing leaves both as they were; a lost table is made again.
    const QByteArray before = bytes;
    QCOMPARE(run({ "-r", "root", "-d", "out" }).exitCode, 1);
    QCOMPARE(ReadAll(path("out/index.csv")), before);
    QVERIFY(QFile::remove(path("out/index.csv")));
    QCOMPARE(run({ "-r", "root", "-d", "out" }).exitCode, 1);
    QCOMPARE(ReadAll(path("out/index.csv")), before);
}

void tst_Archive::indexHoldsTheFactsOfEachProject()
{
    QCOMPARE(run({ "-r", "root", "-d", "out", "-j", "3" }).exitCode, 1);
    const QJsonArray rows = index();
    QStringList projects;
    for (const QJsonValue &row : rows)
        projects << row.toObject().value("Project").toString();
    QCOMPARE(projects,
        QStringList({ "Bach/Fugue/bwv879.rpp", "Broken/bad.rpp", "Noisefarm/Takes/takes.RPP",
            "Noisefarm/Takes/vst #2 & <b>.rpp", "top.rpp" }));

    // The facts are those of --json, under its names.
    const QJsonObject takes = rows[2].toObject();
    QProcess json;
    json.setWorkingDirectory(m_dir->path());
    json.start(Converter, { "--json", "root/Noisefarm/Takes/takes.RPP" });
    QVERIFY(json.waitForFinished(60000));
    const QJsonObject model = QJsonDocument::fromJson(json.readAllStandardOutput()).object();
    const QJsonObject info = model.value("ProjectInfo").toObject();
    QCOMPARE(takes.keys(),
        QStringList({ "Error", "Errors", "HasPage", "LengthSeconds", "MediaCount",
            "MediaProblemCount", "MissingMediaCount", "Page", "Project", "ReaperVersion", "SavedAt",
            "Template", "Tempo", "TimeSigDenom", "TimeSigNum", "TrackCount", "Warnings" }));
    for (const char *key : { "ReaperVersion", "SavedAt", "Tempo", "TimeSigNum", "TimeSigDenom" })
        QCOMPARE(takes.value(key), info.value(key));
    QCOMPARE(takes.value("TrackCount"), model.value("TrackCount"));
    const QJsonArray media = model.value("Media").toArray();
    int missing = 0;
    for (const QJsonValue &m : media)
        missing += m.toObject().value("Found").toBool() ? 0 : 1;
    QCOMPARE(takes.value("MediaCount").toInt(), media.size());
    QCOMPARE(takes.value("MissingMediaCount").toInt(), missing);
    QVERIFY(media.size() > 0);
    QCOMPARE(takes.value("MediaProblemCount").toInt(), 0);
    QVERIFY(takes.value("LengthSeconds").toDouble() > 100);
    QCOMPARE(takes.value("Page").toString(), QStringLiteral("Noisefarm/Takes/takes.htm"));
    QCOMPARE(takes.value("HasPage").toBool(), true);
    QCOMPARE(takes.value("Error").toString(), QString());
    // The findings counted are those of --check.
    QProcess check;
    check.setWorkingDirectory(m_dir->path());
    check.start(Converter, { "--check", "--json", "root/Noisefarm/Takes/takes.RPP" });
    QVERIFY(check.waitForFinished(60000));
    int errors = 0, warnings = 0;
    const QJsonArray checked = QJsonDocument::fromJson(check.readAllStandardOutput()).array();
    QCOMPARE(checked.size(), 1);
    for (const QJsonValue &f : checked[0].toObject().value("Findings").toArray()) {
        errors += f.toObject().value("Severity").toString() == QLatin1String("error") ? 1 : 0;
        warnings += f.toObject().value("Severity").toString() == QLatin1String("warning") ? 1 : 0;
    }
    QVERIFY(errors > 0); // its media files are not there
    QCOMPARE(takes.value("Errors").toInt(), errors);
    QCOMPARE(takes.value("Warnings").toInt(), warnings);

    const QJsonObject bad = rows[1].toObject();
    QCOMPARE(bad.value("Error").toString(),
        QStringLiteral("%1, line 2: type mismatch: \"fast\" is not a number")
            .arg(QDir::toNativeSeparators("root/Broken/bad.rpp")));
    QCOMPARE(bad.value("HasPage").toBool(), false);
    QCOMPARE(bad.value("TrackCount").toInt(), 0);
}

void tst_Archive::catalogueListsEveryProject()
{
    QCOMPARE(run({ "-r", "root", "-d", "out" }).exitCode, 1);
    const QString page = QString::fromUtf8(ReadAll(path("out/index.htm")));
    QCOMPARE(page.count(QStringLiteral("<tr class=\"Read Page\">")), 4);
    QCOMPARE(page.count(QStringLiteral("<tr class=\"Failed No-Page\">")), 1);
    // Names are escaped for the page, links for a URL as well.
    QVERIFY(
        page.contains(QStringLiteral("<a href=\"Noisefarm/Takes/vst%20%232%20%26%20%3Cb%3E.htm\" "
                                     "title=\"Noisefarm/Takes/vst #2 &amp; &lt;b&gt;.rpp\">vst #2 "
                                     "&amp; &lt;b&gt;</a>")));
    QVERIFY(page.contains(QStringLiteral("type mismatch: &quot;fast&quot; is not a number")));
    QVERIFY(page.contains(QStringLiteral("<b>5</b> projects")));
    // The archive is named by its whole path, not "root" as typed.
    QVERIFY(page.contains(QStringLiteral("<title>Catalogue of %1</title>")
                              .arg(QDir::toNativeSeparators(QDir(path("root")).canonicalPath()))));
    QVERIFY(!page.contains(QStringLiteral("##")));
    QVERIFY(!page.contains(QStringLiteral("PROJECT-START")));
    // Self-contained, and clean HTML as the pages are.
    for (const char *forbidden : { "http://", "https://", "@import", "url(" })
        QVERIFY2(!page.contains(QLatin1String(forbidden)), forbidden);
    const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
    if (tidy.isEmpty())
        QSKIP("tidy is not installed (./mixscribe deps installs it)");
    QProcess p;
    p.start(tidy,
        { QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("--drop-empty-elements"),
            QStringLiteral("no"), path("out/index.htm") });
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

void tst_Archive::secondRunConvertsOnlyWhatChanged()
{
    // Pages dated in the past, so that a page rewritten now is seen to be.
    QCOMPARE(run({ "-r", "root", "-d", "out" }).exitCode, 1);
    const QStringList written { "Bach/Fugue/bwv879.htm", "Noisefarm/Takes/takes.htm",
        "Noisefarm/Takes/vst #2 & <b>.htm", "top.htm" };
    for (const QString &page : written) {
        QVERIFY(SetModified(path("out/" + page), -60));
    }
    for (const QString &project : { "root/Bach/Fugue/bwv879.rpp", "root/Noisefarm/Takes/takes.RPP",
             "root/Noisefarm/Takes/vst #2 & <b>.rpp", "root/top.rpp" })
        QVERIFY(SetModified(path(project), -120));
    const QByteArray firstIndex = ReadAll(path("out/index.json"));
    const auto unchanged = [&](const QString &page) {
        return Modified(path("out/" + page)) < QDateTime::currentDateTime().addSecs(-30);
    };

    // Nothing changed but the broken project, which is tried again.
    Run r = run({ "-r", "root", "-d", "out" });
    QCOMPARE(r.exitCode, 1);
    for (const QString &page : written)
        QVERIFY2(unchanged(page), qPrintable(page));
    QCOMPARE(ReadAll(path("out/index.json")), firstIndex);

    // A project saved again, one removed (its page stays, its row goes), the broken one mended.
    QVERIFY(SetModified(path("root/top.rpp"), 0));
    QVERIFY(QFile::remove(path("root/Bach/Fugue/bwv879.rpp")));
    QVERIFY(QFile::remove(path("root/Broken/bad.rpp")));
    writeEmptyProject("root/Broken/bad.rpp");
    r = run({ "-r", "root", "-d", "out" });
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!unchanged("top.htm"));
    QVERIFY(unchanged("Noisefarm/Takes/takes.htm"));
    QVERIFY(QFileInfo::exists(path("out/Bach/Fugue/bwv879.htm")));
    QVERIFY(QFileInfo::exists(path("out/Broken/bad.htm")));
    QStringList projects;
    for (const QJsonValue &row : index())
        projects << row.toObject().value("Project").toString();
    QCOMPARE(projects,
        QStringList({ "Broken/bad.rpp", "Noisefarm/Takes/takes.RPP",
            "Noisefarm/Takes/vst #2 & <b>.rpp", "top.rpp" }));
    QVERIFY(!ReadAll(path("out/index.htm")).contains("bwv879"));

    // A template changed after the pages: every page again; so does --force.
    QFile templ(path("page.txt"));
    QVERIFY(templ.open(QIODevice::WriteOnly));
    templ.write("##FILE-NAME## ##TRACK-COUNT##\n");
    templ.close();
    QVERIFY(SetModified(path("page.txt"), -90));
    QCOMPARE(run({ "-r", "root", "-d", "out", "-t", "page.txt", "-f" }).exitCode, 0);
    QVERIFY(ReadAll(path("out/top.htm")).startsWith("root/top.rpp "));
    for (const QString &page : { "top.htm", "Noisefarm/Takes/takes.htm" })
        QVERIFY(SetModified(path("out/" + page), -60));
    QVERIFY(SetModified(path("page.txt"), -30));
    QCOMPARE(run({ "-r", "root", "-d", "out", "-t", "page.txt" }).exitCode, 0);
    QVERIFY(!unchanged("top.htm"));
    QVERIFY(!unchanged("Noisefarm/Takes/takes.htm"));
    // Back to the default template, a file older than the pages: they are made with it again.
    QCOMPARE(run({ "-r", "root", "-d", "out" }).exitCode, 0);
    QVERIFY(ReadAll(path("out/top.htm")).startsWith("<!DOCTYPE"));
}

// Names that JSON escapes or writes beyond the Basic Multilingual Plane: a second run finds
// their rows (it converts nothing) and writes the same index.
void tst_Archive::indexIsReadBackExactly()
{
#if defined(Q_OS_UNIX)
    const QStringList names { QStringLiteral("root/Odd/quote \" back \\ slash.rpp"),
        QStringLiteral("root/Odd/bell \x07 tab \t.rpp"),
        QStringLiteral("root/Odd/caf\u00e9 \U0001D11E.rpp") };
    for (const QString &name : names)
        writeEmptyProject(name);
    QCOMPARE(run({ "-r", "root", "-d", "out" }).exitCode, 1);
    const QByteArray first = ReadAll(path("out/index.json"));
    QVERIFY(first.contains("\\u0007"));
    QVERIFY(first.contains("caf\xc3\xa9 \xf0\x9d\x84\x9e.rpp"));
    for (const QString &page : pages()) {
        if (page.startsWith(QLatin1StringView("Odd/")))
            QVERIFY(SetModified(path("out/" + page), 300));
    }
    const Run again = run({ "-r", "root", "-d", "out" });
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(ReadAll(path("out/index.json")), first);
    for (const QString &page : pages()) {
        if (page.startsWith(QLatin1StringView("Odd/")))
            QVERIFY2(Modified(path("out/" + page)) > QDateTime::currentDateTime().addSecs(200),
                qPrintable(page));
    }
    const QStringList written = pages();
    QCOMPARE(std::count_if(written.cbegin(), written.cend(),
                 [](const QString &p) { return p.startsWith(QLatin1StringView("Odd/")); }),
        3);
#endif
}

// A large index is read in parts, cut where a line starts a row: texts that look like such a
// place (an escaped line break before " {", "}, {") stay whole, and an index that does not scan
// in parts is still read.
void tst_Archive::largeIndexIsReadBack()
{
    QCOMPARE(run({ "-r", "root", "-d", "out" }).exitCode, 1);
    for (const QString &page : pages()) {
        if (page.endsWith(QLatin1StringView(".htm")) && page != QLatin1StringView("index.htm"))
            QVERIFY(SetModified(path("out/" + page), 300));
    }
    // top.rpp's row as the index has it, with a count that no reading gives: it comes back
    // only from the index.
    QByteArray expected = ReadAll(path("out/index.json"));
    const qsizetype top = expected.indexOf("\"Project\": \"top.rpp\"");
    QVERIFY(top > 0);
    const QByteArray field("\"TrackCount\": ");
    const qsizetype count = expected.indexOf(field, top) + field.size();
    expected.replace(count, expected.indexOf(',', count) - count, "77");
    // Rows of projects no longer there, which leave the index.
    QByteArray gone;
    for (int n = 0; n < 20000; ++n) {
        const QByteArray name = "Gone/p" + QByteArray::number(n) + " \\n {\\n }, {";
        gone += " {\n  \"Project\": \"" + name + ".rpp\",\n  \"Page\": \"" + name
            + ".htm\",\n  \"HasPage\": true,\n  \"Error\": \"\"\n },\n";
    }
    QByteArray nested = gone;
    nested.replace(nested.indexOf("\"HasPage\": true", nested.size() / 2), 15, "\"HasPage\": [1]");
    for (const QByteArray &rows : { gone, nested }) {
        QByteArray large = expected;
        large.insert(2, rows);
        QVERIFY(large.size() > (qsizetype(2) << 20));
        QFile index(path("out/index.json"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write(large);
        index.close();
        QCOMPARE(run({ "-r", "root", "-d", "out" }).exitCode, 1);
        QCOMPARE(ReadAll(path("out/index.json")), expected);
    }
}

void tst_Archive::filesOfTheUserAreNotReplaced()
{
    // A catalogue page of someone else's, and a page at a project's place that no run wrote.
    QFile own(path("out/index.htm"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("mine\n");
    own.close();
    Run r = run({ "-r", "root", "-d", "out" });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err,
        QStringLiteral("%1: already exists and was left alone, so nothing was converted; use "
                       "--force to replace it\n")
            .arg(QDir::toNativeSeparators("out/index.htm")));
    QCOMPARE(pages(), QStringList({ "index.htm" }));
    QCOMPARE(ReadAll(path("out/index.htm")), QByteArray("mine\n"));

    // An index.json that is no catalogue's index (here a cut one) is the user's too.
    QVERIFY(QFile::remove(path("out/index.htm")));
    for (const QByteArray &foreign :
        { QByteArray("[{\"Project\": \"top.rpp\", \"Page\": \"top.htm\""), QByteArray("{}\n") }) {
        QFile index(path("out/index.json"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write(foreign);
        index.close();
        r = run({ "-r", "root", "-d", "out" });
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err,
            QStringLiteral("%1: already exists and was left alone, so nothing was converted; "
                           "use --force to replace it\n")
                .arg(QDir::toNativeSeparators("out/index.json")));
        QCOMPARE(ReadAll(path("out/index.json")), foreign);
    }
    QVERIFY(QFile::remove(path("out/index.json")));

    // So is an index.csv where no run has written an index.
    {
        QFile table(path("out/index.csv"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("my,table\n");
    }
    r = run({ "-r", "root", "-d", "out" });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err,
        QStringLiteral("%1: already exists and was left alone, so nothing was converted; use "
                       "--force to replace it\n")
            .arg(QDir::toNativeSeparators("out/index.csv")));
    QCOMPARE(ReadAll(path("out/index.csv")), QByteArray("my,table\n"));
    QVERIFY(QFile::remove(path("out/index.csv")));

    QVERIFY(QDir().mkpath(path("out/Bach/Fugue")));
    QFile page(path("out/Bach/Fugue/bwv879.htm"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("notes of mine\n");
    page.close();
    QVERIFY(SetModified(path("out/Bach/Fugue/bwv879.htm"), 60));
    r = run({ "-r", "root", "-d", "out" });
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("%1: already exists and was left alone; use --force "
                                             "to replace it\n")
                                  .arg(QDir::toNativeSeparators("out/Bach/Fugue/bwv879.htm"))),
        qPrintable(r.err));
    QCOMPARE(ReadAll(path("out/Bach/Fugue/bwv879.htm")), QByteArray("notes of mine\n"));
    // Still not the catalogue's on a second run, though it is newer than its project.
    r = run({ "-r", "root", "-d", "out" });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(ReadAll(path("out/Bach/Fugue/bwv879.htm")), QByteArray("notes of mine\n"));
    QCOMPARE(run({ "-r", "root", "-d", "out", "-f" }).exitCode, 1);
    QVERIFY(ReadAll(path("out/Bach/Fugue/bwv879.htm")).startsWith("<!DOCTYPE html>"));
    QVERIFY(!pages().join(u' ').contains(QStringLiteral("/.")));
}

void tst_Archive::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("projects too") << QStringList { "-r", "root", "-d", "out", "x.rpp" }
                                  << "-r takes no project files: it finds them under ROOT";
    QTest::newRow("no -d") << QStringList { "-r", "root" } << "-r ROOT needs -d OUT, and no -o";
    QTest::newRow("-o") << QStringList { "-r", "root", "-o", "x.htm" }
                        << "-r ROOT needs -d OUT, and no -o";
    QTest::newRow("-q alone") << QStringList { "-q", "-d", "out", "x.rpp" } << "-q goes with -r";
    QTest::newRow("with --json") << QStringList { "--json", "-r", "root", "x.rpp" }
                                 << "--json cannot be combined with --root";
}

void tst_Archive::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("mixscribe-convert: ") + message + u'\n'),
        qPrintable(r.err));
    QCOMPARE(pages(), QStringList());

    const Run noRoot = run({ "-r", "nowhere", "-d", "out" });
    QCOMPARE(noRoot.exitCode, 1);
    QCOMPARE(noRoot.err, QStringLiteral("nowhere: no such folder\n"));
    // A project given where the folder belongs.
    const Run fileRoot = run({ "-r", "root/top.rpp", "-d", "out" });
    QCOMPARE(fileRoot.exitCode, 1);
    QCOMPARE(fileRoot.err,
        QStringLiteral("%1: this is a file, not a folder\n")
            .arg(QDir::toNativeSeparators("root/top.rpp")));
}

// Any number of workers: the same pages, rows and messages.
void tst_Archive::parallelRunIsTheSameAsOneAtATime()
{
    QByteArray firstIndex;
    QMap<QString, QByteArray> firstPages;
    QString firstErr;
    for (const char *jobs : { "1", "4" }) {
        QVERIFY(QDir(path("out")).removeRecursively() && QDir().mkpath(path("out")));
        const Run r = run({ "-r", "root", "-d", "out", "-j", jobs });
        QCOMPARE(r.exitCode, 1);
        QMap<QString, QByteArray> pagesRead;
        for (const QString &page : pages())
            pagesRead.insert(page, ReadAll(path("out/" + page)));
        if (firstPages.isEmpty()) {
            firstPages = pagesRead;
            firstErr = r.err;
        } else {
            QCOMPARE(pagesRead, firstPages);
            QCOMPARE(r.err, firstErr);
        }
    }

    // Pages replaced by workers keep the old ones' permissions and leave no new file behind.
    const QString page = path("out/Noisefarm/Takes/takes.htm");
    // Read and write for the owner only; Qt's user bits are the owner's for the owner.
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QVERIFY(QFile::setPermissions(page, own));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFile::permissions(page) & (own | others), own);
    QCOMPARE(run({ "-r", "root", "-d", "out", "-j", "4", "-f" }).exitCode, 1);
    QCOMPARE(QFile::permissions(page) & (own | others), own);
    for (const QString &name : pages())
        QVERIFY2(!QFileInfo(name).fileName().startsWith(u'.'), qPrintable(name));

#if defined(Q_OS_UNIX)
    // A page that is a link stays one; what it points to is replaced, as one at a time does it.
    for (const char *jobs : { "1", "4" }) {
        const QString kept = path(QStringLiteral("outside/kept-%1.htm").arg(QLatin1String(jobs)));
        QVERIFY(QFile::remove(path("out/top.htm")));
        QVERIFY(QFile::copy(path("out/index.json"), kept));
        QVERIFY(QFile::link(kept, path("out/top.htm")));
        QCOMPARE(run({ "-r", "root", "-d", "out", "-j", jobs, "-f" }).exitCode, 1);
        QVERIFY(QFileInfo(path("out/top.htm")).isSymLink());
        QVERIFY(ReadAll(kept).startsWith("<!DOCTYPE html>"));
    }
#endif
}

QTEST_GUILESS_MAIN(tst_Archive)
#include "tst_archive.moc"
