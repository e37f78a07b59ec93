// The default change page in the browser engine the program shows pages in: no sideways
// scrolling in the narrow window or a wide one, and printed on A4 and on Letter with every
// change on the paper and no change torn from its values.

#include "acceptinghost.h"
#include "printedpage.h"
#include "sessioncompare.h"

#include <QApplication>
#include <QFile>
#include <QPageSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace mixscribe;

namespace {

// Forty tracks with a change of every kind of value each, and a name with no place to break.
ChangePage LongPage()
{
    ProjectModel a, b;
    a.TrackCount = b.TrackCount = 40;
    for (int t = 1; t <= 40; ++t) {
        for (ProjectModel *m : { &a, &b }) {
            TrackRec &track = m->Tracks(t);
            track.Name = QStringLiteral("Track %1").arg(t);
            track.Guid = QStringLiteral("{%1}").arg(t);
            track.Volume = 1;
        }
        TrackRec &edited = b.Tracks(t);
        edited.Volume = 0.5f;
        edited.Pan = -0.25f;
        edited.Mute = FlagTrue;
        edited.RecInput = 4096 + (63 << 5);
    }
    b.Tracks(7).Name = QStringLiteral("A") + QString(160, QLatin1Char('x'));
    MediaRec media;
    media.File = QStringLiteral("/Volumes/Session Drive/") + QString(120, QLatin1Char('y'))
        + QStringLiteral(".wav");
    b.Media.push_back(media);
    return { QStringLiteral("song-v7.rpp"), QStringLiteral("song-v9.rpp"), CompareModels(a, b) };
}

} // namespace

class tst_ChangePageView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noSidewaysScrolling_data();
    void noSidewaysScrolling();
    void printedPageHoldsEveryChange_data();
    void printedPageHoldsEveryChange();
    void movedTrackAndRenamedEffect();

private:
    QTemporaryDir m_dir;
    QString m_page;
};

void tst_ChangePageView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_page = m_dir.filePath(QStringLiteral("changes.htm"));
    AcceptingHost host;
    const ChangePage page = LongPage();
    QCOMPARE(int(page.Changes.size()), 40 * 4 + 1 + 1);
    QVERIFY(GenerateChangePage(page, m_page,
        QStringLiteral(RESOURCES_DIR "/templates/") + DefaultChangeTemplateName(), host)
                .ok());
}

void tst_ChangePageView::noSidewaysScrolling_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow window") << 433;
    QTest::newRow("wide window") << 1000;
}

void tst_ChangePageView::noSidewaysScrolling()
{
    QFETCH(int, width);
    QWebEngineView view;
    view.resize(width, 800);
    view.show();
    QVERIFY(Load(*view.page(), m_page));
    const double scroll
        = RunScript(*view.page(), QStringLiteral("document.documentElement.scrollWidth"))
              .toDouble();
    const double client
        = RunScript(*view.page(), QStringLiteral("document.documentElement.clientWidth"))
              .toDouble();
    QVERIFY(client > 0);
    QVERIFY2(scroll <= client, qPrintable(QStringLiteral("%1 px in %2").arg(scroll).arg(client)));
    // One heading per track, shown; the empty ones of the other changes are not.
    QCOMPARE(RunScript(*view.page(),
                 QStringLiteral("Array.from(document.querySelectorAll('h2.group'))"
                                ".filter(h => h.offsetHeight > 0).length"))
                 .toInt(),
        41);
    QCOMPARE(RunScript(*view.page(),
                 QStringLiteral("getComputedStyle(document.querySelector('.none')).display"))
                 .toString(),
        QStringLiteral("none"));
}

void tst_ChangePageView::printedPageHoldsEveryChange_data()
{
    QTest::addColumn<int>("paper");
    QTest::newRow("A4") << int(QPageSize::A4);
    QTest::newRow("Letter") << int(QPageSize::Letter);
}

void tst_ChangePageView::printedPageHoldsEveryChange()
{
    QFETCH(int, paper);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed (./mixscribe deps installs poppler-utils)");

    QWebEnginePage page;
    QVERIFY(Load(page, m_page));
    const QString pdf = m_dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(PrintToPdf(page, pdf, QPageSize::PageSizeId(paper)));
    QStringList pages = PdfSheets(pdftotext, pdf);
    QVERIFY2(pages.size() >= 2 && pages.size() <= 20, qPrintable(QString::number(pages.size())));
    const QString all = pages.join(QLatin1Char(' ')).simplified();
    for (int t = 1; t <= 40; ++t) {
        if (t != 7)
            QVERIFY2(all.contains(QStringLiteral("Track %1: Track %1 ").arg(t)),
                qPrintable(QString::number(t)));
    }
    QCOMPARE(all.count(QStringLiteral("0.00db")), 40);
    QCOMPARE(all.count(QStringLiteral("-6.00db")), 40);
    // A change and its two values on one sheet: the value pairs of every sheet are whole.
    for (const QString &text : pages) {
        const QString sheet = text.simplified();
        QCOMPARE(sheet.count(QStringLiteral("0.00db")), sheet.count(QStringLiteral("-6.00db")));
        QCOMPARE(sheet.count(QStringLiteral("Pan")), sheet.count(QStringLiteral("L 25%")));
    }
}

// A moved track says where from and where to; an effect its user renamed shows that name with
// the plug-in's under it.
void tst_ChangePageView::movedTrackAndRenamedEffect()
{
    ProjectModel a, b;
    a.TrackCount = b.TrackCount = 3;
    const char *names[] = { "Kick", "Snare", "Bass" };
    for (int t = 1; t <= 3; ++t) {
        TrackRec &before = a.Tracks(t);
        before.Name = QString::fromLatin1(names[t - 1]);
        before.Guid = QStringLiteral("{%1}").arg(t);
        // Kick goes to the end.
        TrackRec &after = b.Tracks(t);
        after.Name = QString::fromLatin1(names[t % 3]);
        after.Guid = QStringLiteral("{%1}").arg(t % 3 + 1);
    }
    FxRec eq;
    eq.Kind = QStringLiteral("VST");
    eq.Name = QStringLiteral("VST: ReaEQ (Cockos)");
    eq.Guid = QStringLiteral("{E}");
    a.Tracks(2).FxCount = b.Tracks(1).FxCount = 1;
    a.Fx(2, 1) = b.Fx(1, 1) = eq;
    b.Fx(1, 1).CustomName = QStringLiteral("monoizer & house eq");
    const QString path = m_dir.filePath(QStringLiteral("named.htm"));
    AcceptingHost host;
    QVERIFY(GenerateChangePage(
        { QStringLiteral("a.rpp"), QStringLiteral("b.rpp"), CompareModels(a, b) }, path,
        QStringLiteral(RESOURCES_DIR "/templates/") + DefaultChangeTemplateName(), host)
                .ok());

    QWebEnginePage page;
    QVERIFY(Load(page, path));
    QCOMPARE(RunScript(page,
                 QStringLiteral("document.querySelector('.change.moved').innerText"
                                ".replace(/\\s+/g, ' ').trim()"))
                 .toString(),
        QStringLiteral("MOVED from 1 to 3"));
    QCOMPARE(RunScript(page,
                 QStringLiteral("(() => { const c = document.querySelector('.scope-fx .custom');"
                                " const n = c.nextElementSibling;"
                                " return c.innerText + '|' + n.innerText + '|'"
                                " + (n.getBoundingClientRect().top"
                                " >= c.getBoundingClientRect().bottom - 1); })()"))
                 .toString(),
        QStringLiteral("monoizer & house eq|VST: ReaEQ (Cockos)|true"));
}

int main(int argc, char *argv[])
{
    // The browser engine wants to share GL contexts, and must be told before the application
    // object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_ChangePageView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_changepageview.moc"
