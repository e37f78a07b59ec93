#pragma once

// A page in the browser engine, headless: loaded, asked by a script, printed to PDF and read
// back as text with pdftotext.

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

// False when the page did not load, or not within a minute.
inline bool Load(QWebEnginePage &page, const QString &path)
{
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl::fromLocalFile(path));
    return loaded.wait(60000) && loaded.first().first().toBool();
}

// What a script on the page gives back.
inline QVariant RunScript(QWebEnginePage &page, const QString &script)
{
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        qWarning("the script did not answer: %s", qPrintable(script));
    return result;
}

// The page printed on `paper` with the margins a print dialog typically offers (the engine
// takes them over the page's own); false when printing failed.
inline bool PrintToPdf(QWebEnginePage &page, const QString &pdf, QPageSize::PageSizeId paper)
{
    QSignalSpy printed(&page, &QWebEnginePage::pdfPrintingFinished);
    page.printToPdf(pdf,
        QPageLayout(QPageSize(paper), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
            QPageLayout::Millimeter));
    return printed.wait(60000) && printed.first().at(1).toBool();
}

// The text of `pdf`, its sheets apart by form feeds; a null string when pdftotext failed.
inline QString PdfText(const QString &pdftotext, const QString &pdf)
{
    QProcess extract;
    extract.start(pdftotext, { pdf, QStringLiteral("-") });
    if (!extract.waitForFinished(60000) || extract.exitCode() != 0)
        return QString();
    return QString::fromUtf8(extract.readAllStandardOutput());
}

// The text of each sheet of `pdf`; none when pdftotext failed.
inline QStringList PdfSheets(const QString &pdftotext, const QString &pdf)
{
    const QString text = PdfText(pdftotext, pdf);
    if (text.isNull())
        return {};
    QStringList sheets = text.split(QLatin1Char('\f'));
    // pdftotext ends every sheet with a form feed, the last one too.
    if (!sheets.isEmpty() && sheets.constLast().trimmed().isEmpty())
        sheets.removeLast();
    return sheets;
}
