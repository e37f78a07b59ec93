// The catalogue page's expansion: its tokens in any letter case, escaping, the project section
// and the values of a project that could not be read.

#include "catalogue.h"

#include <QTest>

using namespace mixscribe;

namespace {

// A project that could be read. Its name holds &, #, < and >, so HTML escaping and the
// percent-encoding of the page link each have something to change.
CatalogueRow ReadRow()
{
    CatalogueRow row;
    row.Project = QStringLiteral("Client & Co/Song #1/mix <final>.rpp");
    row.Page = QStringLiteral("Client & Co/Song #1/mix <final>.htm");
    row.HasPage = true;
    row.Read = true;
    row.ReaperVersion = QStringLiteral("6.80/win64");
    row.SavedAt = 1700000000; // 2023-11-14 22:13:20 UTC
    // The half second tells two tokens apart: ##PROJECT-LENGTH## rounds it to 1:02:06, while
    // ##LENGTH-SECONDS## keeps 3725.5.
    row.LengthSeconds = 3725.5;
    row.Tempo = 97.5f;
    row.TimeSigNum = 6;
    row.TimeSigDenom = 8;
    row.TrackCount = 12;
    row.MediaCount = 30;
    row.MissingMediaCount = 2;
    row.MediaProblemCount = 1;
    return row;
}

// A project that could not be read: Read and HasPage stay at their defaults although Page has a
// name, and the expected status is "Failed No-Page".
CatalogueRow FailedRow()
{
    CatalogueRow row;
    row.Project = QStringLiteral("top.rpp");
    row.Page = QStringLiteral("top.htm");
    row.Error = QStringLiteral("root/top.rpp, line 2: type mismatch: \"x\" is not a number");
    return row;
}

CatalogueInfo Info(const QString &templatePath)
{
    CatalogueInfo info;
    info.root = QStringLiteral("/archive/<studio>");
    info.outputPath = QStringLiteral("/out/index.htm");
    info.templatePath = templatePath;
    info.now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return info;
}

} // namespace

class tst_Catalogue : public QObject
{
    Q_OBJECT

private slots:
    // The British locale fixes the date form the rows expect, day first with a four-digit year:
    // 14/11/2023.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void tokens_data();
    void tokens();
    void sectionRepeatsPerRow();
};

void tst_Catalogue::tokens_data()
{
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<QString>("page");
    const QString htm = QStringLiteral("c.htm");
    QTest::newRow("catalogue tokens")
        << "##ROOT## ##PROJECT-COUNT## ##FAILED-COUNT## ##date## ##Time##" << htm
        << "/archive/&lt;studio&gt; 2 1 14/11/2023 22:13";
    QTest::newRow("names, escaped")
        << "<!-- PROJECT-START -->[##PROJECT-NAME##|##PROJECT-FOLDER##|##PROJECT-FILE##]"
           "<!-- PROJECT-END -->"
        << htm
        << "[mix &lt;final&gt;|Client &amp; Co/Song #1|Client &amp; Co/Song #1/mix "
           "&lt;final&gt;.rpp][top||top.rpp]";
    QTest::newRow("names, raw")
        << "<!-- project-start -->[##project-name##|##PROJECT-FOLDER##]<!-- Project-End -->"
        << QStringLiteral("c.TXT") << "[mix <final>|Client & Co/Song #1][top|]";
    // The slashes between folders stay, and each name is percent-encoded: "#1" becomes "%231",
    // because a bare # would begin the fragment of a link.
    QTest::newRow("link") << "<!-- PROJECT-START -->##PROJECT-PAGE## <!-- PROJECT-END -->" << htm
                          << "Client%20%26%20Co/Song%20%231/mix%20%3Cfinal%3E.htm top.htm ";
    // For the failed project, the eleven tokens between the page status and the error are empty,
    // which leaves the twelve spaces around them. A count printed as 0 would break the row.
    QTest::newRow("facts")
        << "<!-- PROJECT-START -->##PROJECT-STATUS## ##PAGE-STATUS## ##REAPER-VERSION## "
           "##SAVED## ##SAVED-AT## ##PROJECT-LENGTH## ##LENGTH-SECONDS## ##TEMPO## ##TEMPO-BPM## "
           "##TRACK-COUNT## ##MEDIA-COUNT## ##MISSING-MEDIA-COUNT## ##MEDIA-PROBLEM-COUNT## "
           "[##ERROR##]\n<!-- PROJECT-END -->"
        << htm
        << "Read Page 6.80/win64 14/11/2023 22:13 1700000000 1:02:06 3725.5 97.5 BPM 6/8 97.5 12 "
           "30 "
           "2 1 []\n"
           "Failed No-Page            [root/top.rpp, line 2: type mismatch: &quot;x&quot; is not "
           "a number]\n";
    // A start marker without its end is dropped, and the project token behind it stays as text,
    // since it has a value only inside a complete section.
    QTest::newRow("unpaired start marker")
        << "a<!-- PROJECT-START -->##PROJECT-NAME##" << htm << "a##PROJECT-NAME##";
    QTest::newRow("no section") << "##PROJECT-NAME##" << htm << "##PROJECT-NAME##";
}

void tst_Catalogue::tokens()
{
    QFETCH(QString, templ);
    QFETCH(QString, templatePath);
    QFETCH(QString, page);
    QCOMPARE(ExpandCatalogue({ ReadRow(), FailedRow() }, templ, Info(templatePath)), page);
}

// Checks that what surrounds the section appears once and its content once for each row, with the
// line break inside the section repeated too.
void tst_Catalogue::sectionRepeatsPerRow()
{
    std::vector<CatalogueRow> rows(1000, ReadRow());
    const QString page = ExpandCatalogue(rows,
        QStringLiteral("<ul>\n<!-- PROJECT-START --><li>##TRACK-COUNT##</li>\n<!-- PROJECT-END -->"
                       "</ul>"),
        Info(QStringLiteral("c.htm")));
    QCOMPARE(page.count(QStringLiteral("<li>12</li>\n")), 1000);
    QVERIFY(page.startsWith(QStringLiteral("<ul>\n<li>")));
    QVERIFY(page.endsWith(QStringLiteral("</li>\n</ul>")));
    // With no rows the section vanishes together with its markers; the "x" between them must not
    // remain.
    QCOMPARE(
        ExpandCatalogue({}, QStringLiteral("<ul><!-- PROJECT-START -->x<!-- PROJECT-END --></ul>"),
            Info(QStringLiteral("c.htm"))),
        QStringLiteral("<ul></ul>"));
}

QTEST_GUILESS_MAIN(tst_Catalogue)
#include "tst_catalogue.moc"
