// Text on every platform: project files, templates and pages are UTF-8. Qt's "System"
// converter is UTF-8 on Linux and the ANSI code page on Windows, so what runs here must not
// depend on it: the converters are fixed, and text goes through the reader and the generator
// byte for byte.

#include "acceptinghost.h"
#include "documentgenerator.h"
#include "projectreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mixscribe;

namespace {

const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");

QByteArray Project(const QByteArray &name)
{
    return QByteArrayLiteral("<REAPER_PROJECT 0.1 \"7.27/win64\" 1734870000\n"
                             "  TEMPO 120 4 4\n"
                             "  <TRACK {A1E0C6F2-3B4D-4E5F-8A9B-0C1D2E3F4A01}\n"
                             "    NAME ")
        + name
        + QByteArrayLiteral("\n"
                            "  >\n"
                            ">\n");
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_Encoding : public QObject
{
    Q_OBJECT

private slots:
    void fixedConverters();
    void roundTrip_data();
    void roundTrip();
};

void tst_Encoding::fixedConverters()
{
    // Not QStringConverter::System, which is the ANSI code page on Windows.
    QCOMPARE(ProjectFileEncoding, QStringConverter::Utf8);
    QCOMPARE(PageEncoding, QStringConverter::Utf8);
}

void tst_Encoding::roundTrip_data()
{
    QTest::addColumn<QByteArray>("nameBytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("pageBytes");
    QTest::addColumn<QByteArray>("projectPrefix");
    QTest::addColumn<QByteArray>("templatePrefix");

    const QByteArray strasse = QByteArrayLiteral("Stra\xC3\x9F"
                                                 "e");
    const QByteArray japanese = QByteArrayLiteral("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    const QByteArray replacement = QByteArrayLiteral("\xEF\xBF\xBD");
    QTest::newRow("Latin letters")
        << strasse << QStringLiteral("Stra\u00DFe") << strasse << QByteArray() << QByteArray();
    QTest::newRow("CJK") << japanese << QStringLiteral("\u65E5\u672C\u8A9E") << japanese
                         << QByteArray() << QByteArray();
    // An invalid byte becomes U+FFFD, and the page gets its UTF-8 form.
    QTest::newRow("invalid byte") << QByteArrayLiteral("Bad\xFFName")
                                  << QStringLiteral("Bad\uFFFDName")
                                  << QByteArray("Bad" + replacement + "Name") << QByteArray()
                                  << QByteArray();
    // REAPER writes none, but an editor may add one; it is no part of the first line.
    QTest::newRow("project file with a byte-order mark")
        << strasse << QStringLiteral("Stra\u00DFe") << strasse << Bom << QByteArray();
    QTest::newRow("template with a byte-order mark")
        << strasse << QStringLiteral("Stra\u00DFe") << strasse << QByteArray() << Bom;
}

void tst_Encoding::roundTrip()
{
    QFETCH(QByteArray, nameBytes);
    QFETCH(QString, name);
    QFETCH(QByteArray, pageBytes);
    QFETCH(QByteArray, projectPrefix);
    QFETCH(QByteArray, templatePrefix);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("song.rpp"));
    const QString templ = dir.filePath(QStringLiteral("page.txt"));
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    QVERIFY(Write(project, projectPrefix + Project(nameBytes)));
    // Literal text of the template is copied through unchanged, whatever its letters.
    const QByteArray literal = QByteArrayLiteral("\xC3\x9C"
                                                 "berschrift \xE2\x80\x94 ");
    QVERIFY(Write(templ,
        templatePrefix + literal
            + QByteArrayLiteral("<!-- TRACK-START -->[##TRACK-NAME##]<!-- TRACK-END -->")));

    ProjectModel model;
    const ReadResult read = ReadProject(model, project);
    QVERIFY2(read.ok(), qPrintable(read.message()));
    QCOMPARE(model.ProjectInfo.Version, QStringLiteral("0.1"));
    QCOMPARE(model.TrackCount, qint16(1));
    QCOMPARE(model.Tracks(1).Name, name);

    AcceptingHost host;
    const GenerateResult generated
        = GenerateDocument(model, page, templ, DisplayPreferences(), host);
    QVERIFY2(generated.ok(), qPrintable(generated.message));
    QCOMPARE(Read(page), literal + '[' + pageBytes + "]\r\n");
}

QTEST_GUILESS_MAIN(tst_Encoding)
#include "tst_encoding.moc"
