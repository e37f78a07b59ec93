/*
 * Chooses the paper for a locale and prints a web page to a PDF file. WritePagePdf() returns
 * before the PDF exists: the engine later hands the bytes to a callback, which writes them and
 * reports through done once on each of its paths.
 */
#include "pagepdf.h"

#include <QDir>
#include <QPageSize>
#include <QSaveFile>
#include <QWebEnginePage>

namespace mixscribe {

QPageLayout PdfPageLayout(const QLocale &locale)
{
    // Canada and Mexico measure in metres and still print on Letter, so the measurement
    // system alone does not decide.
    static const QLocale::Territory letterTerritories[]
        = { QLocale::UnitedStates, QLocale::Canada, QLocale::Mexico, QLocale::Philippines,
              QLocale::Chile, QLocale::Colombia, QLocale::Venezuela, QLocale::PuertoRico,
              QLocale::Guatemala, QLocale::CostaRica, QLocale::Panama, QLocale::DominicanRepublic,
              QLocale::ElSalvador, QLocale::Nicaragua, QLocale::Honduras };
    // Either test is enough for Letter: Canada is metric but listed, while Germany meets neither
    // and gets A4.
    bool letter = locale.measurementSystem() == QLocale::ImperialUSSystem;
    for (QLocale::Territory territory : letterTerritories)
        letter = letter || locale.territory() == territory;
    return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

void WritePagePdf(QWebEnginePage *page, const QString &pdfPath, const QPageLayout &layout,
    const std::function<void(const QString &error)> &done)
{
    const QString shownPath = QDir::toNativeSeparators(pdfPath);
    // The captures are copies because the caller's strings and function may be gone when the
    // callback runs.
    page->printToPdf(
        [pdfPath, shownPath, done](const QByteArray &pdf) {
            if (pdf.isEmpty()) {
                done(QObject::tr("%1: the browser engine could not print the page").arg(shownPath));
                return;
            }
            QSaveFile file(pdfPath);
            // A short write counts as a failure too. Until commit() the bytes sit in a temporary
            // file, which is discarded when file goes out of scope.
            if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()
                || !file.commit()) {
                done(QStringLiteral("%1: %2").arg(shownPath, file.errorString()));
                return;
            }
            done(QString());
        },
        layout);
}

} // namespace mixscribe
