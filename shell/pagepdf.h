#pragma once

#include <QLocale>
#include <QPageLayout>
#include <QString>

#include <functional>

class QWebEnginePage;

namespace mixscribe {

/// The paper a user of `locale` prints on: Letter in the countries that use it (the United
/// States, Canada, Mexico and a few more), A4 everywhere else; portrait with 15 mm margins.
QPageLayout PdfPageLayout(const QLocale &locale = QLocale());

/// Writes the page that `page` shows as a PDF file at `pdfPath` through the browser engine,
/// so the page's own print stylesheet applies. The file is written in one piece only once the
/// PDF is complete; an existing file is left as it was when anything fails. `done` is called
/// on the page's thread with an empty text on success, otherwise with what went wrong, naming
/// the file.
void WritePagePdf(QWebEnginePage *page, const QString &pdfPath, const QPageLayout &layout,
    const std::function<void(const QString &error)> &done);

} // namespace mixscribe
