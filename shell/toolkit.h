#pragma once

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

namespace mixscribe {

/// "Mixscribe": the caption of every message box that has no title of its own, and the name
/// under which the settings are stored.
QString ApplicationTitle();

/// The folder that holds the program's executable, in native separators, without a trailing
/// separator.
QString ProgramFolder();

/// `relativePath` (written with "/") below the program folder, in native separators.
QString ProgramFile(const QString &relativePath);

struct ProgramVersion
{
    int major = 1;
    int minor = 0;
    int revision = 6;
};
ProgramVersion Version();

/// Window geometry is designed in twips; the screen is addressed in logical pixels, 15 twips to
/// a pixel.
constexpr double TwipsPerPixel = 15.0;
int TwipsToPixels(double twips);
float PixelsToTwips(int pixels);

/// The fonts the windows were designed with, mapped to what is installed: Courier New and Arial
/// to their metric-compatible Liberation families, "MS Sans Serif" to the system font.
QFont CourierNewFont(qreal pointSize, bool bold = false);
QFont ArialFont(qreal pointSize);
QFont SystemFont(qreal pointSize, bool bold = false);

enum class MessageButtons { Ok, OkCancel };

/// A modal message box without icon. An empty `caption` gives the application title. With
/// OkCancel, OK is the default button and closing the box without a button counts as Cancel.
/// Returns true when the box was closed with OK.
bool ShowMessage(QWidget *parent, const QString &text, const QString &caption = QString(),
    MessageButtons buttons = MessageButtons::Ok);

/// The program's windows in the order they were created. A window joins the list with
/// RegisterWindow and leaves it when it is destroyed.
void RegisterWindow(QWidget *window);
QList<QPointer<QWidget>> ProgramWindows();

/// Closes and destroys every program window except `keep`, the most recently created first.
void DiscardWindowsExcept(QWidget *keep);

} // namespace mixscribe
