#pragma once

#include <QDialog>
#include <QRect>

class QLabel;
class QPushButton;

namespace mixscribe {

/// A dialog window with a fixed frame that has only the close button, and a client area of a
/// fixed size in twips. `clientTwips` with a null position leaves the placing to the window
/// system (a dialog with an owner is centred on it). Escape closes the dialog only when it has
/// a cancel button. The title bar's close button discards the dialog (it is deleted once control
/// is back in the event loop), while hiding it keeps it with everything its controls hold.
class FixedDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Escape { Ignored, Closes };
    FixedDialog(QWidget *owner, const QRect &clientTwips, Escape escape);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Escape m_escape;
};

/// Places `widget` in its parent's client area at left, top with the size width × height, all
/// in twips.
void PlaceTwips(QWidget *widget, int left, int top, int width, int height);

/// The caption in front of a dialog's box or list: right-aligned, bold Courier New 9.75, one
/// line (255 twips) high.
QLabel *MakeCaption(
    QWidget *parent, const char *name, const QString &caption, int left, int top, int width);

/// A dialog's command button, 1215 by 375 twips.
QPushButton *MakeButton(
    QWidget *parent, const char *name, const QString &caption, int left, int top);

} // namespace mixscribe
