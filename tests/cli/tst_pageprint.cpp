// The default template's page for the sample project, printed by the browser engine the
// program shows pages in: everything a client should read must reach the paper, on A4 and on
// Letter, with no track card torn across two sheets.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>

namespace {

const QString Converter = QStringLiteral(BIN_DIR "/mixscribe-convert");
const QString Sample = QStringLiteral(RESOURCES_DIR "/samples/sample.rpp");

const QStringList TrackNames = { "Drums", "Kick", "Snare", "Overheads", "Bass DI", "Lead Vocal",
    "Acoustic Guitar", "Plate Reverb", "Vocal Delay" };
// Each item's name stands twice in its track's card: in the list at the top and in the items
// table at the bottom (and again in the media list after the cards, in its file's name). Both
// copies in the card on one page means the card was not split between them.
const QStringList ItemNames = { "Kick In", "Snare Top", "OH Pair - verse", "OH Pair - chorus (alt)",
    "Bob's bass - verse", "Bob's bass - chorus", "Verse 1 (keep)", "Chorus 1 (keep)",
    "Bridge & outro", "Acoustic - full take" };

QString Simplified(const QString &text)
{
    return text.simplified();
}

} // namespace

class tst_PagePrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printedPageHoldsTheProject_data();
    void printedPageHoldsTheProject();

private:
    QTemporaryDir m_dir;
    QString m_page;
    QString m_pdftotext;
};

void tst_PagePrint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (m_pdftotext.isEmpty())
        QSKIP("pdftotext is not installed (./mixscribe deps installs poppler-utils)");

    m_page = m_dir.filePath(QStringLiteral("sample.htm"));
    QProcess convert;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QStringLiteral("1700000000"));
    convert.setProcessEnvironment(env);
    convert.start(Converter, { Sample, QStringLiteral("-o"), m_page });
    QVERIFY(convert.waitForFinished(60000));
    QVERIFY2(convert.exitCode() == 0, convert.readAllStandardError().constData());
}

void tst_PagePrint::printedPageHoldsTheProject_data()
{
    QTest::addColumn<int>("paper");
    QTest::newRow("A4") << int(QPageSize::A4);
    QTest::newRow("Letter") << int(QPageSize::Letter);
}

void tst_PagePrint::printedPageHoldsTheProject()
{
    QFETCH(int, paper);

    QWebEnginePage page;
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl::fromLocalFile(m_page));
    QVERIFY(loaded.wait(60000));
    QCOMPARE(loaded.first().first().toBool(), true);

    const QString pdf = m_dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    QSignalSpy printed(&page, &QWebEnginePage::pdfPrintingFinished);
    // The margins a print dialog typically offers; the engine takes them over the page's own.
    page.printToPdf(pdf,
        QPageLayout(QPageSize(QPageSize::PageSizeId(paper)), QPageLayout::Portrait,
            QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    QVERIFY(printed.wait(60000));
    QCOMPARE(printed.first().at(1).toBool(), true);

    QProcess extract;
    extract.start(m_pdftotext, { pdf, QStringLiteral("-") });
    QVERIFY(extract.waitForFinished(60000));
    QCOMPARE(extract.exitCode(), 0);
    QStringList pages = QString::fromUtf8(extract.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.constLast().trimmed().isEmpty())
        pages.removeLast();
    // A handful of sheets: a layout fault can make the engine print thousands of blank ones.
    QVERIFY2(pages.size() >= 2 && pages.size() <= 8, qPrintable(QString::number(pages.size())));
    for (QString &text : pages)
        text = Simplified(text);
    const QString all = pages.join(QLatin1Char(' '));

    QVERIFY(all.contains(QLatin1String("Harbour Lights - mix 3 for Sara Lind")));
    QVERIFY(all.contains(QLatin1String("92.5 BPM 4/4")));
    for (const QString &name : TrackNames)
        QVERIFY2(all.contains(name), qPrintable(name));

    // The media list after the tracks names the items' files, which hold the item names too:
    // only the sheets of the track cards count here.
    QStringList cardPages;
    for (const QString &text : pages) {
        const qsizetype media = text.indexOf(QLatin1String("MEDIA FILES ("));
        cardPages << (media < 0 ? text : text.left(media));
        if (media >= 0)
            break;
    }
    QVERIFY(all.contains(QLatin1String("Audio/Kick In-01.wav")));
    for (const QString &item : ItemNames) {
        int pagesWithItem = 0;
        for (const QString &text : cardPages)
            pagesWithItem += text.contains(item) ? 1 : 0;
        QVERIFY2(pagesWithItem == 1,
            qPrintable(QStringLiteral("%1 is on %2 pages").arg(item).arg(pagesWithItem)));
    }

    // One effect of the sample is bypassed; its state is shown, the others read "Active".
    QCOMPARE(all.count(QLatin1String("Bypassed")), 1);
    QCOMPARE(all.count(QLatin1String("Active")), 9);
}

int main(int argc, char *argv[])
{
    // The browser engine wants to share GL contexts, and must be told before the application
    // object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_PagePrint test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pageprint.moc"
