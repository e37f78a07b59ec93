// Pages in the data formats: values written as CSV fields, TSV values, Markdown text and JSON
// string content, read back by a parser of each format; and the shipped templates on real
// projects.

#include "csvread.h"
#include "documentgenerator.h"
#include "projectreader.h"
#include "sessionfacts.h"
#include "textsubst.h"
#include "valueformats.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace mixscribe;

namespace {

// The present handed to each page made here, so that no expected text depends on the clock or on
// the machine's time zone.
const QDateTime FixedNow(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
// BIN_DIR comes from the build as a string literal. Template names are appended to this path
// directly, so the slash at its end has to stay.
const QString Templates = QStringLiteral(BIN_DIR "/templates/");

// Names that each format has something to say about: separators, quotes, markup, escapes,
// characters beyond the Basic Multilingual Plane.
const QStringList HostileNames = {
    QStringLiteral("Kick, \"In\" | 1"),
    QStringLiteral("*take 2* _alt_ [x](y) ~~no~~"),
    QStringLiteral("<b>&amp;</b> #2"),
    QStringLiteral("back\\slash \\* `code`"),
    QStringLiteral("tab\there"),
    QStringLiteral(" padded , "),
    QStringLiteral("\U0001F3B8 guitar \U0001D11E"),
    QStringLiteral("# not a heading"),
};

// Stands in for the user interface that GenerateDocument asks and notifies: an overwrite question
// is answered yes and the finished page is not opened, so that a run needs nobody at the screen.
class FakeHost : public GeneratorHost
{
public:
    bool ConfirmOverwrite(const QString &, const QString &, const QString &) override
    {
        return true;
    }
    void ShowDocument(const QString &) override { }
};

// A file that cannot be opened and an empty file both give an empty array. The callers compare
// with pages that hold text, so a page that was not written fails there.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and took each byte. The file is opened without the Text flag, so
// LF and CR LF reach the disk as given; pageEnds depends on that.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A session with a hostile name in every place a text from the project goes.
ProjectModel HostileModel()
{
    ProjectModel model;
    model.ProjectInfo.ProjectFile = QStringLiteral("Set, \"one\" *a*.rpp");
    // Notes hold their line breaks as "<br>". The first of the three names has a '|' in it, which
    // the expansion removes from notes.
    model.ProjectInfo.Notes = HostileNames[0] + QStringLiteral("<br>") + HostileNames[1]
        + QStringLiteral("<br>") + HostileNames[2];
    model.TrackCount = int(HostileNames.size());
    for (int t = 1; t <= model.TrackCount; ++t) {
        // Tracks are numbered from 1 and the name list from 0, hence the t - 1 below.
        TrackRec &track = model.Tracks(t);
        track.Name = HostileNames[t - 1];
        // Half gain reads "-6,00db" under a locale with a decimal comma, which puts a comma into a
        // value that is not a name.
        track.Volume = 0.5f;
        track.FxCount = 2;
        // The effects take names two and three places after the track's own, wrapping at the end:
        // track 1 gets names 2 and 3, track 8 gets names 1 and 2 (counted from 0). With eight
        // names neither effect shares its track's name, so a mixed-up value shows.
        model.Fx(t, 1).Name = HostileNames[(t + 1) % HostileNames.size()];
        model.Fx(t, 2).Name = HostileNames[(t + 2) % HostileNames.size()];
    }
    for (const QString &name : HostileNames) {
        MarkerRec marker;
        marker.Name = name;
        model.Markers.push_back(marker);
    }
    return model;
}

// Text as cmark writes it in HTML.
QString CmarkText(const QString &text)
{
    QString out = text;
    // The ampersand has to go first. Were it replaced after '<', the "&lt;" just made would turn
    // into "&amp;lt;".
    out.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"));
    return out;
}

// The page rendered by cmark (raw HTML let through, so that any markup a value made shows), or
// a null string when there is no cmark.
QString RenderMarkdown(const QString &page)
{
    const QString cmark = QStandardPaths::findExecutable(QStringLiteral("cmark"));
    // A null string means "no renderer" and makes the callers skip. A renderer that fails gives a
    // text that is not null, so that the callers' checks fail instead of being skipped.
    if (cmark.isEmpty())
        return QString();
    QProcess p;
    p.start(cmark, { QStringLiteral("--unsafe") });
    p.write(page.toUtf8());
    // cmark reads its input up to the end, so without closing the channel it would wait for more
    // and the call below would run into its 30 seconds.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("cmark failed");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The elements of rendered HTML by name, with how often each opens.
QMap<QString, int> Elements(const QString &html)
{
    QMap<QString, int> found;
    // The letter required after '<' leaves out closing tags, and text written as "&lt;b" has no
    // '<' at all, so only real opening tags count. Names are lowered so that "<BR>" and "<br />"
    // are counted as one element.
    for (const QRegularExpressionMatch &m :
        QRegularExpression(QStringLiteral("<([a-zA-Z][a-zA-Z0-9]*)")).globalMatch(html))
        ++found[m.captured(1).toLower()];
    return found;
}

// What of `elements` is not one of `allowedNames` (separated by spaces), for a failure message.
QString Unexpected(const QMap<QString, int> &elements, const char *allowedNames)
{
    const QStringList allowed = QString::fromLatin1(allowedNames).split(u' ');
    QStringList extra;
    for (auto it = elements.constBegin(); it != elements.constEnd(); ++it) {
        // The map is ordered by name and holds each element once, so the message lists each
        // stranger once and in a fixed order; an empty result means nothing unexpected.
        if (!allowed.contains(it.key()))
            extra << it.key();
    }
    return extra.join(u' ');
}

// What a value becomes in a TSV field, where no quoting exists: each tab and line break turns into
// one space. CR LF is handled before the single characters, so "a\r\nb" gives "a b" with one space
// and not two.
QString TsvValue(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar c : { u'\t', u'\r', u'\n' })
        text.replace(c, u' ');
    return text;
}

// The records of a CSV, TSV or JSON page (an array of arrays of strings); `ok` false when the
// page does not parse.
std::vector<QStringList> Records(const QString &suffix, const QString &page, bool *ok)
{
    if (suffix == QLatin1StringView(".csv"))
        return mixscribe::testing::ReadCsv(page, ok);
    std::vector<QStringList> records;
    if (suffix == QLatin1StringView(".tsv")) {
        *ok = true;
        // A TSV value holds no tab or line break, so plain splitting is a full parser. The empty
        // piece after the last line break is skipped and does not count as a record.
        for (const QString &line : page.split(u'\n', Qt::SkipEmptyParts))
            records.push_back(line.split(u'\t'));
        return records;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(page.toUtf8(), &error);
    *ok = error.error == QJsonParseError::NoError && doc.isArray();
    // After a parse error the document is empty, so the loop below adds nothing and the caller
    // gets no records and a false `ok`.
    if (!*ok)
        qWarning("%s", qPrintable(error.errorString()));
    for (const QJsonValue &row : doc.array()) {
        QStringList record;
        for (const QJsonValue &field : row.toArray())
            record << field.toString();
        // The JSON template closes its list with an empty array, because each record before it
        // leaves a comma behind. That filler is dropped here and is not counted as a record.
        if (!record.isEmpty())
            records.push_back(record);
    }
    return records;
}

// The shared corpus, named by the test that runs on it (tst_formats_corpus); empty otherwise.
QString CorpusDir()
{
    return qEnvironmentVariable("MIXSCRIBE_CORPUS_DIR");
}

QStringList CorpusProjects()
{
    // An unset variable and a folder without projects both give an empty list. Callers that have
    // to tell the two apart look at CorpusDir as well.
    if (CorpusDir().isEmpty())
        return {};
    const QDir corpus(CorpusDir());
    QStringList projects;
    for (const QString &name : corpus.entryList({ QStringLiteral("*.rpp") }, QDir::Files))
        projects << corpus.filePath(name);
    return projects;
}

void AddTemplateRows(const QStringList &projects)
{
    // One row for each pair of template and project, so two projects make eight rows. The caller
    // declares the two text columns first, template name and then project, in the order the values
    // are streamed here.
    for (const char *name : { "track_sheet.csv", "markers.csv", "session.md", "chapters.txt" }) {
        for (const QString &project : projects)
            QTest::addRow("%s, %s", name, qPrintable(QFileInfo(project).fileName()))
                << QString::fromLatin1(name) << project;
    }
}

} // namespace

// Each slot ending in _data fills the table that the slot of the same name then runs over, row by
// row. The locale is the state they share: number and date texts follow the default locale, so it
// is set before the first test and set again after each row.
class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Runs after each row, also when a check has left the test early, so the German locale of
    // hostileNamesReadBack does not reach the tests after it.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void escapingByName_data();
    void escapingByName();
    void fieldEscapes_data();
    void fieldEscapes();
    void chapterTime_data();
    void chapterTime();
    void hostileNamesReadBack_data();
    void hostileNamesReadBack();
    void hostileNamesInMarkdown();
    void pageEnds_data();
    void pageEnds();
    void shippedTemplates_data();
    void shippedTemplates();
    void shippedTemplatesOnCorpus_data();
    // Runs the same body on its own table. QFETCH reads the row of the test that is running, so
    // both tables need the same two columns.
    void shippedTemplatesOnCorpus() { shippedTemplates(); }
};

// Only the last suffix of the file name counts, in any letter case. "a.csv.bak" and a name without
// a suffix fall back to HTML, and the ".md" of a folder in "d.md/a.tsv" has no say.
void TestFormats::escapingByName_data()
{
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<int>("escaping");
    const auto row = [](const char *path, ValueEscaping e) {
        QTest::newRow(path) << QString::fromLatin1(path) << int(e);
    };
    row("a.htm", ValueEscaping::Html);
    row("a.HTML", ValueEscaping::Html);
    row("a.csv.bak", ValueEscaping::Html);
    row("a", ValueEscaping::Html);
    row("a.txt", ValueEscaping::None);
    row("a.CSV", ValueEscaping::Csv);
    row("d.md/a.tsv", ValueEscaping::Tsv);
    row("a.Md", ValueEscaping::Markdown);
    row("a.JSON", ValueEscaping::Json);
}

void TestFormats::escapingByName()
{
    QFETCH(QString, templatePath);
    QFETCH(int, escaping);
    QCOMPARE(int(EscapingForTemplate(templatePath)), escaping);
}

void TestFormats::fieldEscapes_data()
{
    QTest::addColumn<int>("escaping");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    // The kinds of escaping travel through the table as plain integers and are cast back in the
    // test.
    const int csv = int(ValueEscaping::Csv), tsv = int(ValueEscaping::Tsv);
    const int md = int(ValueEscaping::Markdown), json = int(ValueEscaping::Json);
    // A CSV field is quoted only where a reader needs it. Semicolon, '|' and inner spaces stay
    // bare, while a comma, a quote, a line break or a space at the edge brings quotes, and inner
    // quotes are doubled.
    QTest::newRow("csv: plain") << csv << QStringLiteral("a b;c|d") << QStringLiteral("a b;c|d");
    QTest::newRow("csv: empty") << csv << QString() << QString();
    QTest::newRow("csv: comma") << csv << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
    QTest::newRow("csv: quotes") << csv << QStringLiteral("say \"hi\"")
                                 << QStringLiteral("\"say \"\"hi\"\"\"");
    // Inside quotes the line breaks stay as they are, CR LF and LF alike.
    QTest::newRow("csv: line breaks")
        << csv << QStringLiteral("a\r\nb\nc") << QStringLiteral("\"a\r\nb\nc\"");
    QTest::newRow("csv: edge spaces") << csv << QStringLiteral(" a") << QStringLiteral("\" a\"");
    QTest::newRow("csv: inner space only") << csv << QStringLiteral("a b") << QStringLiteral("a b");
    // CR LF becomes one space. Comma and quotes have no meaning in TSV and pass unchanged, without
    // quotes around the field.
    QTest::newRow("tsv") << tsv << QStringLiteral("a\tb\r\nc\nd\re,\"f\"")
                         << QStringLiteral("a b c d e,\"f\"");
    // Each of these twelve characters gets a backslash wherever it stands, since the writer of one
    // value does not know what text will surround it.
    QTest::newRow("md: every mark") << md << QStringLiteral("\\`*_[]<>|~&#")
                                    << QStringLiteral("\\\\\\`\\*\\_\\[\\]\\<\\>\\|\\~\\&\\#");
    QTest::newRow("md: other text kept") << md << QStringLiteral("a (b) !c -d +e 1. \U0001F3B8")
                                         << QStringLiteral("a (b) !c -d +e 1. \U0001F3B8");
    // A Markdown line break would end a table row or a list item, so breaks are written as "<br>",
    // one for each CR LF or LF.
    QTest::newRow("md: line breaks")
        << md << QStringLiteral("a\r\nb\nc") << QStringLiteral("a<br>b<br>c");
    QTest::newRow("json") << json << QStringLiteral("\"a\\b\"\n\t\r\x01 \U0001F3B8 </")
                          << QStringLiteral("\\\"a\\\\b\\\"\\n\\t\\r\\u0001 \U0001F3B8 </");
}

void TestFormats::fieldEscapes()
{
    QFETCH(int, escaping);
    QFETCH(QString, value);
    QFETCH(QString, written);
    // The output begins with a character of its own, which shows that the value is appended and
    // that what was there is kept.
    QString out = QStringLiteral("x");
    AppendFormattedValue(out, value, ValueEscaping(escaping));
    QCOMPARE(out, QStringLiteral("x") + written);
}

// Chapter times are cut and not rounded, so 59.99 stays 0:59 and 3599.9 stays 59:59. The hour
// field appears from 3600 on: 36062 is 10 hours, 1 minute and 2 seconds. A negative time and
// not-a-number both give 0:00.
void TestFormats::chapterTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0.0 << QStringLiteral("0:00");
    QTest::newRow("rounded down") << 59.99 << QStringLiteral("0:59");
    QTest::newRow("minutes") << 605.5 << QStringLiteral("10:05");
    QTest::newRow("last before the hour") << 3599.9 << QStringLiteral("59:59");
    QTest::newRow("an hour") << 3600.0 << QStringLiteral("1:00:00");
    QTest::newRow("hours") << 36062.0 << QStringLiteral("10:01:02");
    QTest::newRow("before the start") << -3.0 << QStringLiteral("0:00");
    QTest::newRow("unknown") << std::nan("") << QStringLiteral("0:00");
}

void TestFormats::chapterTime()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QString out;
    AppendChapterTime(out, seconds);
    QCOMPARE(out, text);
}

void TestFormats::hostileNamesReadBack_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("templateText");
    const QString csv = QStringLiteral(
        "<!-- TRACK-START -->T,##TRACK-NUM##,##TRACK-NAME##,##FX-LIST##,##NOTES##,##VOLUME##\n"
        "<!-- TRACK-END --><!-- MARKER-START -->M,##MARKER-NAME##\n<!-- MARKER-END -->");
    // The commas in the CSV text are all field separators, so swapping them for tabs gives the TSV
    // template.
    QString tsv = csv;
    tsv.replace(u',', u'\t');
    // Each record ends with a comma, which JSON does not allow before the closing bracket; the
    // empty array at the end takes that place and Records drops it.
    const QString json = QStringLiteral(
        "[<!-- TRACK-START -->[\"T\", \"##TRACK-NUM##\", \"##TRACK-NAME##\", \"##FX-LIST##\", "
        "\"##NOTES##\", \"##VOLUME##\"],\n<!-- TRACK-END --><!-- MARKER-START -->[\"M\", "
        "\"##MARKER-NAME##\"],\n<!-- MARKER-END -->[]]");
    // The three separators each bring a different risk: one stands for the format's own line
    // break, one is the CSV separator and one the TSV separator.
    for (const char *separator : { "<BR>", "Comma", "Tab" }) {
        QTest::addRow("csv, %s", separator) << ".csv" << separator << csv;
        QTest::addRow("tsv, %s", separator) << ".tsv" << separator << tsv;
        QTest::addRow("json, %s", separator) << ".json" << separator << json;
    }
}

// Every name comes back from its format's parser as it was: the lists and the notes one value
// each, their joints the format's line break (or the separator chosen), a decimal comma inside
// one field.
void TestFormats::hostileNamesReadBack()
{
    QFETCH(QString, suffix);
    QFETCH(QString, separator);
    QFETCH(QString, templateText);
    // German writes a decimal comma, which puts a CSV separator into the volume field. The cleanup
    // slot sets the locale back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const ProjectModel model = HostileModel();
    DisplayPreferences prefs;
    prefs.ListSeparator = separator;
    const QString page = ExpandTemplate(model, templateText, QStringLiteral("out") + suffix,
        QStringLiteral("t") + suffix, prefs, FixedNow);
    bool ok = false;
    const std::vector<QStringList> records = Records(suffix, page, &ok);
    QVERIFY2(ok, qPrintable(page));
    // One record for each track and one for each marker, both made from the same eight names, so
    // 16. A value that broke out of its field or line would change this count or the record below.
    QCOMPARE(qsizetype(records.size()), HostileNames.size() * 2);

    // With "<BR>" chosen, the entries of a list are joined by a real line break in these formats,
    // which the parser has to hand back inside one field.
    const QString joint = separator == QLatin1StringView("<BR>") ? QStringLiteral("\n")
        : separator == QLatin1StringView("Comma")                ? QStringLiteral(",")
                                                                 : QStringLiteral("\t");
    const bool tsv = suffix == QLatin1StringView(".tsv");
    // TSV cannot carry tabs and line breaks, so for it the expected texts go through the same
    // replacement. CSV and JSON have to return each character.
    const auto as = [tsv](const QString &text) { return tsv ? TsvValue(text) : text; };
    // The notes lose their '|', as on every page.
    const QString notes = as(HostileNames.mid(0, 3).join(u'\n').remove(u'|'));
    for (int t = 1; t <= model.TrackCount; ++t) {
        const QStringList expected
            = { QStringLiteral("T"), QString::number(t), as(model.Tracks(t).Name),
                  as(model.Fx(t, 1).Name + joint + model.Fx(t, 2).Name), notes, FormatDb(0.5f) };
        QCOMPARE(records[size_t(t - 1)], expected);
    }
    // Guards the test itself: if the locale gave no comma here, the volume field would prove
    // nothing about quoting.
    QVERIFY(FormatDb(0.5f).contains(u','));
    // The marker records follow the track records, so marker m (from 0) stands at 8 + m.
    for (qsizetype m = 0; m < HostileNames.size(); ++m)
        QCOMPARE(records[size_t(HostileNames.size() + m)],
            QStringList({ QStringLiteral("M"), as(HostileNames[m]) }));
}

// Rendered by a CommonMark renderer, every name is its own text: no emphasis, link, code,
// heading or markup made from it, also in a table row and a list.
void TestFormats::hostileNamesInMarkdown()
{
    const ProjectModel model = HostileModel();
    // CommonMark has no tables, so the rows come out as paragraph text with their '|' visible.
    // That is why no table element is among those allowed below.
    const QString templateText = QStringLiteral(
        "# ##FILE-NAME##\n\n| Name | Effects |\n|---|---|<!-- TRACK-START -->\n"
        "| ##TRACK-NAME## | ##FX-LIST## |<!-- TRACK-END -->\n\n"
        "<!-- MARKER-START -->- ##MARKER-NAME##\n<!-- MARKER-END -->\n##NOTES##\n");
    const QString page = ExpandTemplate(model, templateText, QStringLiteral("out.md"),
        QStringLiteral("t.md"), DisplayPreferences(), FixedNow);
    QVERIFY(!page.isEmpty());
    const QString html = RenderMarkdown(page);
    if (html.isNull())
        QSKIP("cmark is not installed (./mixscribe deps installs it)");
    const QMap<QString, int> elements = Elements(html);
    // These are the elements the template and the list joints make themselves. Anything else, such
    // as em, a, code or b, would have come out of a name.
    QVERIFY2(Unexpected(elements, "h1 p ul li br").isEmpty(),
        qPrintable(Unexpected(elements, "h1 p ul li br") + u'\n' + html));
    QCOMPARE(elements.value(QStringLiteral("h1")), 1);
    QCOMPARE(elements.value(QStringLiteral("li")), int(HostileNames.size()));
    QVERIFY2(html.contains(CmarkText(model.ProjectInfo.ProjectFile)), qPrintable(html));
    for (const QString &name : HostileNames) {
        // Markdown drops spaces at the edges of a list item, so the padded name is compared
        // without them; in the table row the '|' on both sides keep them.
        const QString text = CmarkText(name.trimmed());
        QVERIFY2(html.contains(QStringLiteral("<li>") + text + QStringLiteral("</li>")),
            qPrintable(name + u'\n' + html));
        // In the table's row: the name in its cell, the list's "<br>" between the effects.
        QVERIFY2(html.contains(QStringLiteral("| ") + CmarkText(name) + QStringLiteral(" |")),
            qPrintable(name));
    }
    // The joined notes are escaped as one text, then the three names' joints are turned back into
    // markup, because the breaks between note lines are real "<br>" elements.
    const QString notes = CmarkText(HostileNames.mid(0, 3).join(QStringLiteral("<br>")))
                              .replace(QStringLiteral("&lt;br&gt;"), QStringLiteral("<br>"))
                              .remove(u'|');
    QVERIFY2(html.contains(notes), qPrintable(notes + u'\n' + html));
}

void TestFormats::pageEnds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("templateBytes");
    QTest::addColumn<QByteArray>("page");
    // Two tracks make "12" out of this section.
    const QByteArray rows = "<!-- TRACK-START -->##TRACK-NUM##<!-- TRACK-END -->";
    QTest::newRow("csv, LF") << "t.csv" << QByteArray("a,b\n" + rows + "\n")
                             << QByteArray("a,b\n12\n");
    // The literal is split after the byte-order mark because a hex escape takes in each hex digit
    // that follows, and the 'a' would be read as part of it.
    QTest::newRow("csv, CR LF, byte-order mark") << "t.CSV"
                                                 << QByteArray("\xEF\xBB\xBF"
                                                               "a\r\n"
                                                        + rows + "\r\n")
                                                 << QByteArray("a\r\n12\r\n");
    // A page in a data format gets the missing last line break in the template's own style: LF
    // here, CR LF in the Markdown row, and LF when the template has no line break at all.
    QTest::newRow("csv, no last line break")
        << "t.csv" << QByteArray("a\n" + rows) << QByteArray("a\n12\n");
    QTest::newRow("md, CR LF, no last line break")
        << "t.md" << QByteArray("a\r\n" + rows) << QByteArray("a\r\n12\r\n");
    QTest::newRow("json on one line")
        << "t.json" << QByteArray("[" + rows + "]") << QByteArray("[12]\n");
    // The other formats get CR LF after the expanded text whatever its own end is, so a template
    // ending in LF gives a page ending in LF and CR LF.
    QTest::newRow("htm as before")
        << "t.htm" << QByteArray("a\n" + rows + "\n") << QByteArray("a\n12\n\r\n");
    QTest::newRow("txt as before")
        << "t.txt" << QByteArray("a\n" + rows) << QByteArray("a\n12\r\n");
}

// A page in a data format has no byte-order mark and ends its lines as its template does, with
// no empty line after the last.
void TestFormats::pageEnds()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, templateBytes);
    QFETCH(QByteArray, page);
    QTemporaryDir dir;
    const QString templatePath = dir.filePath(name);
    QVERIFY(WriteBytes(templatePath, templateBytes));
    ProjectModel model;
    model.TrackCount = 2;
    FakeHost host;
    const QString output = dir.filePath(QStringLiteral("out-") + name);
    QVERIFY(
        GenerateDocument(model, output, templatePath, DisplayPreferences(), host, FixedNow).ok());
    QCOMPARE(ReadBytes(output), page);
}

void TestFormats::shippedTemplates_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("project");
    AddTemplateRows({ QStringLiteral(TESTDATA_DIR "/formats/hostile.rpp"),
        QStringLiteral(BIN_DIR "/samples/sample.rpp") });
}

void TestFormats::shippedTemplatesOnCorpus_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("project");
    // An empty template name marks a row that is to be skipped. The project column then tells why:
    // empty when no corpus was named, the folder's path when it holds no projects.
    if (CorpusDir().isEmpty())
        QTest::newRow("not asked") << QString() << QString();
    else if (CorpusProjects().isEmpty())
        QTest::newRow("no corpus") << QString() << CorpusDir();
    else
        AddTemplateRows(CorpusProjects());
}

// Each shipped template on real projects (the corpus when it is beside the checkout) and on one
// of hostile names: the tables have a header and a row per track or marker and region, all of
// one width; the summary renders with every track name and nothing of the template left; the
// chapters start at 0:00 and go forward.
void TestFormats::shippedTemplates()
{
    QFETCH(QString, templateName);
    QFETCH(QString, project);
    if (templateName.isEmpty()) {
        if (project.isEmpty())
            QSKIP("the corpus rows run as tst_formats_corpus");
        QSKIP(qPrintable(QStringLiteral("skipped: the shared corpus is not beside the checkout (")
            + project + QStringLiteral(" holds no projects)")));
    }
    ProjectModel model;
    const ReadResult read = ReadProject(model, project);
    QVERIFY2(read.ok(), qPrintable(read.message()));
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("page-") + templateName);
    FakeHost host;
    const GenerateResult generated = GenerateDocument(
        model, output, Templates + templateName, DisplayPreferences(), host, FixedNow);
    QVERIFY2(generated.ok(), qPrintable(generated.message));
    const QByteArray bytes = ReadBytes(output);
    const QString page = QString::fromUtf8(bytes);
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    // The section markers are HTML comments, so one left in the page means a section that was
    // misspelled or not paired.
    QVERIFY2(!page.contains(QStringLiteral("<!--")), qPrintable(page));

    if (templateName.endsWith(QStringLiteral(".csv"))) {
        bool ok = false;
        const std::vector<QStringList> records = mixscribe::testing::ReadCsv(page, &ok);
        QVERIFY(ok);
        const bool tracks = templateName == QStringLiteral("track_sheet.csv");
        const size_t rows
            = tracks ? size_t(TrackCountOf(model)) : model.Markers.size() + model.Regions.size();
        QCOMPARE(records.size(), rows + 1);
        QCOMPARE(records[0].front(), tracks ? QStringLiteral("Number") : QStringLiteral("Kind"));
        // A value that was quoted wrongly would split into more fields, so each record has to be
        // as wide as the header.
        for (const QStringList &record : records)
            QCOMPARE(record.size(), records[0].size());
        // Record 0 is the header. In the track sheet record r is track r; in the other table the
        // markers come first and the regions after them, so with three markers record 4 is region
        // 0.
        for (size_t r = 1; r < records.size(); ++r) {
            if (tracks)
                QCOMPARE(records[r][1], model.Tracks(int(r)).Name);
            else if (r <= model.Markers.size())
                QCOMPARE(records[r][2], model.Markers[r - 1].Name);
            else
                QCOMPARE(records[r][2], model.Regions[r - 1 - model.Markers.size()].Name);
        }
        QVERIFY(!QRegularExpression(QStringLiteral("##[A-Z][A-Z-]*##")).match(page).hasMatch());
    } else if (templateName == QStringLiteral("session.md")) {
        // A heading has a space after its marks, so "## Title" does not match while a token left
        // in place does. A "##" right after a backslash is not counted.
        QVERIFY(!QRegularExpression(QStringLiteral("(?<!\\\\)##[A-Z]")).match(page).hasMatch());
        const QString html = RenderMarkdown(page);
        if (html.isNull())
            QSKIP("cmark is not installed (./mixscribe deps installs it)");
        QVERIFY2(Unexpected(Elements(html), "h1 h2 p br").isEmpty(),
            qPrintable(Unexpected(Elements(html), "h1 h2 p br") + u'\n' + html));
        QCOMPARE(Elements(html).value(QStringLiteral("h1")), 1);
        QCOMPARE(Elements(html).value(QStringLiteral("h2")), 6);
        for (int t = 1; t <= TrackCountOf(model); ++t) {
            const QString name = CmarkText(model.Tracks(t).Name);
            QVERIFY2(html.contains(QStringLiteral("| ") + name + QStringLiteral(" |")),
                qPrintable(name));
        }
    } else {
        // One chapter per marker, "m:ss Title" or "h:mm:ss Title", the first at 0:00, each
        // later than the one before.
        // The page's own CR LF follows the template's last line break.
        QString body = page;
        // The text format adds its own CR LF to the page, which is taken off before the template's
        // last line break.
        QVERIFY(body.endsWith(QStringLiteral("\r\n")));
        body.chop(2);
        QStringList lines;
        // Without markers the text is not split, because splitting even an empty string would give
        // one line and not none.
        if (!model.Markers.empty()) {
            QVERIFY(body.endsWith(QStringLiteral("\r\n")));
            body.chop(2);
            lines = body.split(QStringLiteral("\r\n"));
        }
        QCOMPARE(qsizetype(lines.size()), qsizetype(model.Markers.size()));
        // Two forms share the last two groups, seconds and title. "1:02:05 A" fills hours and
        // minutes in groups 1 and 2; "59:59 A" fills only group 3, which takes minutes up to 59.
        const QRegularExpression chapter(
            QStringLiteral("^(?:(\\d+):([0-5]\\d)|(\\d|[1-5]\\d)):([0-5]\\d) (.*)$"));
        qint64 before = -1;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const QRegularExpressionMatch m = chapter.match(lines[k]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[k]));
            const qint64 at = m.captured(1).isEmpty()
                ? m.captured(3).toLongLong() * 60 + m.captured(4).toLongLong()
                : m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60
                    + m.captured(4).toLongLong();
            // The hour form is for an hour or more only, so "0:10:05" would fail although its
            // value is right.
            QVERIFY(m.captured(1).isEmpty() == (at < 3600));
            if (k == 0)
                QCOMPARE(at, 0);
            // Equal times pass, since two markers within one second are cut to the same text.
            QVERIFY2(at >= before, qPrintable(lines[k]));
            before = at;
            QCOMPARE(m.captured(5), model.Markers[size_t(k)].Name);
        }
    }
}

// The tests need no window system, so the main function made here sets up a core application only.
// The moc output is included because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
