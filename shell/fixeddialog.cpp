/*
 * Gives dialogs a fixed size measured in twips, and places their controls in the same unit.
 * FixedDialog converts its client rectangle once, in the constructor, and settles what Escape and
 * closing do; the helpers create children that belong to the parent they are given.
 */
#include "fixeddialog.h"

#include "toolkit.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace mixscribe {

FixedDialog::FixedDialog(QWidget *owner, const QRect &clientTwips, Escape escape)
    : QDialog(owner), m_escape(escape)
{
    setWindowFlags(
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QSize size(TwipsToPixels(clientTwips.width()), TwipsToPixels(clientTwips.height()));
    // isNull() is true only when left and top are both 0, so (0, 240) still counts as a position.
    if (!clientTwips.topLeft().isNull())
        setGeometry(QRect(
            QPoint(TwipsToPixels(clientTwips.left()), TwipsToPixels(clientTwips.top())), size));
    setFixedSize(size);
}

void FixedDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject the dialog on this key. Accepting it ends its journey, so the owner
    // does not get it either; Escape with a modifier goes on to QDialog.
    if (m_escape == Escape::Ignored && event->key() == Qt::Key_Escape
        && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A plain hide() does not pass through here, so a hidden dialog lives on.
void FixedDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    // Not Qt::WA_DeleteOnClose: exec() would then delete a dialog that was only hidden.
    if (event->isAccepted())
        deleteLater();
}

void PlaceTwips(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(
        TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

QLabel *MakeCaption(
    QWidget *parent, const char *name, const QString &caption, int left, int top, int width)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setFont(CourierNewFont(9.75, true));
    PlaceTwips(label, left, top, width, 255);
    return label;
}

QPushButton *MakeButton(
    QWidget *parent, const char *name, const QString &caption, int left, int top)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    PlaceTwips(button, left, top, 1215, 375);
    return button;
}

} // namespace mixscribe
