#include "toolkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QWidget>

#include <cmath>

namespace mixscribe {

QString ApplicationTitle()
{
    return QStringLiteral("Mixscribe");
}

QString ProgramFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString ProgramFile(const QString &relativePath)
{
    return QDir::toNativeSeparators(
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + relativePath);
}

ProgramVersion Version()
{
    return ProgramVersion();
}

int TwipsToPixels(double twips)
{
    // Any stored number is applied, but one beyond what a window can have must not overflow.
    const double pixels = std::round(twips / TwipsPerPixel);
    return int(qBound(-double(QWIDGETSIZE_MAX), pixels, double(QWIDGETSIZE_MAX)));
}

float PixelsToTwips(int pixels)
{
    return float(pixels * TwipsPerPixel);
}

QFont CourierNewFont(qreal pointSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont ArialFont(qreal pointSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    return font;
}

QFont SystemFont(qreal pointSize, bool bold)
{
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

bool ShowMessage(
    QWidget *parent, const QString &text, const QString &caption, MessageButtons buttons)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(caption.isEmpty() ? ApplicationTitle() : caption);
    box.setText(text);
    // Paths and project texts are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    if (buttons == MessageButtons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    return box.exec() == QMessageBox::Ok;
}

namespace {

QList<QPointer<QWidget>> &Windows()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

void Prune()
{
    Windows().removeAll(QPointer<QWidget>());
}

} // namespace

void RegisterWindow(QWidget *window)
{
    Prune();
    Windows().append(window);
}

QList<QPointer<QWidget>> ProgramWindows()
{
    Prune();
    return Windows();
}

void DiscardWindowsExcept(QWidget *keep)
{
    const QList<QPointer<QWidget>> windows = ProgramWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QPointer<QWidget> window = *it;
        if (!window || window == keep)
            continue;
        window->close();
        // close() only schedules the deletion of a window that deletes itself; the window must
        // be gone before the settings are saved and the program ends.
        delete window.data();
    }
    Prune();
}

} // namespace mixscribe
