/*
 * Searches the page of a web view for the text typed in a bar and shows which match is current.
 * Typing, the buttons, the keys and the window's actions lead to search(), which asks the view and
 * returns at once; the reply arrives later in answered(), which updates the count. The last text
 * asked for, `m_searched`, decides whether a search steps on or starts afresh, and also which
 * replies still count. Clearing it is how open(), dismiss() and a page load force a fresh start.
 */
#include "findbar.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace mixscribe {

FindBar::FindBar(QWebEngineView *view, QWidget *window, QWidget *parent)
    : QWidget(parent), m_view(view)
{
    const auto command = [this, window](const char *name, const QString &caption,
                             QKeySequence::StandardKey keys, void (FindBar::*slot)()) {
        auto *action = new QAction(caption, window);
        action->setObjectName(QString::fromLatin1(name));
        // Takes all the platform's keys for the command, so Find Next can have more than one.
        action->setShortcuts(keys);
        window->addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    mnuViewFind
        = command("mnuViewFind", tr("&Find in Page..."), QKeySequence::Find, &FindBar::open);
    mnuViewFindNext
        = command("mnuViewFindNext", tr("Find &Next"), QKeySequence::FindNext, &FindBar::findNext);
    mnuViewFindPrevious = command("mnuViewFindPrevious", tr("Find Pre&vious"),
        QKeySequence::FindPrevious, &FindBar::findPrevious);
    // Esc closes the bar from the page too, and only while it is open: the page has no other
    // use for the key.
    m_escape = new QAction(window);
    m_escape->setObjectName(QStringLiteral("actFindClose"));
    m_escape->setShortcut(QKeySequence(Qt::Key_Escape));
    // Off to match the hidden bar; open() and dismiss() switch it together with the bar, leaving
    // Esc to others while the bar is closed.
    m_escape->setEnabled(false);
    window->addAction(m_escape);
    connect(m_escape, &QAction::triggered, this, &FindBar::dismiss);

    setObjectName(QStringLiteral("FindBar"));
    // Without this the Window colour set below would not be painted, as a child widget shows its
    // parent's background. Setting the text colour too keeps the count readable under a dark
    // system palette.
    setAutoFillBackground(true);
    QPalette bar = palette();
    bar.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    bar.setColor(QPalette::WindowText, Qt::black);
    setPalette(bar);

    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setPlaceholderText(tr("Find in page"));
    txtFind->setClearButtonEnabled(true);
    // Lets eventFilter() see Enter and Esc before the line edit does.
    txtFind->installEventFilter(this);
    setFocusProxy(txtFind);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblFindCount"));
    lblCount->setTextFormat(Qt::PlainText);

    // The buttons leave the keyboard in the text, where Enter and Esc work.
    const auto button = [this](const char *name, QStyle::StandardPixmap icon, const QString &tip) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    cmdPrevious = button("cmdFindPrevious", QStyle::SP_ArrowUp, tr("Previous match (Shift+Enter)"));
    cmdNext = button("cmdFindNext", QStyle::SP_ArrowDown, tr("Next match (Enter)"));
    cmdClose = button("cmdFindClose", QStyle::SP_TitleBarCloseButton, tr("Close (Esc)"));

    // The count keeps its place as it changes, and in a wide window the text does not run far
    // from its buttons.
    lblCount->setMinimumWidth(lblCount->fontMetrics().horizontalAdvance(tr("No matches")) + 8);
    lblCount->setContentsMargins(4, 0, 4, 0);
    txtFind->setMaximumWidth(txtFind->fontMetrics().averageCharWidth() * 40);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 3, 3);
    row->setSpacing(2);
    row->addWidget(txtFind, 1);
    row->addWidget(cmdPrevious);
    row->addWidget(cmdNext);
    row->addWidget(lblCount);
    // Once the text has reached its maximum width this spacer takes the rest of the row and holds
    // the close button at the right edge.
    row->addStretch(0);
    row->addWidget(cmdClose);

    // An edit makes the text differ from `m_searched`, so this starts at the first match rather
    // than stepping.
    connect(txtFind, &QLineEdit::textChanged, this, [this] { search(false); });
    connect(cmdPrevious, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(cmdNext, &QToolButton::clicked, this, &FindBar::findNext);
    connect(cmdClose, &QToolButton::clicked, this, &FindBar::dismiss);
    connect(m_view, &QWebEngineView::loadFinished, this, [this] {
        // A new page has no highlights and other matches.
        m_searched.clear();
        // isHidden() tells whether the bar itself was hidden; isVisible() would also be false
        // while only its window is.
        if (!isHidden())
            search(false);
    });
    // Hidden explicitly, or the bar would appear along with its parent.
    hide();
}

QString FindBar::status() const
{
    return lblCount->text();
}

QString FindBar::text() const
{
    return txtFind->text();
}

// On a bar already open this only takes the focus and selects the text; the shown match stays.
void FindBar::open()
{
    const bool wasHidden = isHidden();
    show();
    m_escape->setEnabled(true);
    txtFind->setFocus(Qt::ShortcutFocusReason);
    txtFind->selectAll();
    if (wasHidden) {
        emit visibilityChanged(true);
        // The text left from last time would otherwise count as a repeat and step instead of
        // starting afresh.
        m_searched.clear();
        search(false);
    }
}

void FindBar::dismiss()
{
    // Keeps visibilityChanged to real changes. The typed text is not cleared, so the next open()
    // finds it again.
    if (isHidden())
        return;
    hide();
    m_escape->setEnabled(false);
    // Also makes a reply still on its way be dropped, since its text no longer equals
    // `m_searched`.
    m_searched.clear();
    m_count = m_active = 0;
    lblCount->clear();
    // Searching for an empty text ends the search and removes the highlights.
    m_view->page()->findText(QString());
    m_view->setFocus(Qt::OtherFocusReason);
    emit visibilityChanged(false);
}

// Opening already searches, so from a closed bar this shows the first match, not the second. The
// same holds for findPrevious().
void FindBar::findNext()
{
    if (isHidden())
        open();
    else
        search(false);
}

void FindBar::findPrevious()
{
    if (isHidden())
        open();
    else
        search(true);
}

void FindBar::search(bool backward)
{
    const QString wanted = txtFind->text();
    if (wanted.isEmpty()) {
        m_searched.clear();
        m_count = m_active = 0;
        lblCount->clear();
        m_view->page()->findText(QString());
        return;
    }
    // The same text again steps from the shown match; a new text starts afresh, and backwards
    // that would begin at the last match instead of the first.
    const bool step = wanted == m_searched;
    // Set before the request, because the reply is compared with it. Typing "mi" then "mix" makes
    // the reply for "mi" stale; Enter then finds "mix" equal and steps.
    m_searched = wanted;
    QWebEnginePage::FindFlags flags;
    if (backward && step)
        flags |= QWebEnginePage::FindBackward;
    // The reply can come after the bar is destroyed; the guarded pointer is then null and the
    // reply is ignored.
    QPointer<FindBar> self(this);
    m_view->page()->findText(wanted, flags, [self, wanted](const QWebEngineFindTextResult &result) {
        // An answer for a text typed over since is not this search's.
        if (self && wanted == self->m_searched)
            self->answered(result);
    });
}

void FindBar::answered(const QWebEngineFindTextResult &result)
{
    m_count = result.numberOfMatches();
    // Keeps 0 as the sign for no shown match when nothing was found.
    m_active = m_count > 0 ? result.activeMatch() : 0;
    showCount();
    emit searched(m_active, m_count);
}

void FindBar::showCount()
{
    if (m_count == 0)
        lblCount->setText(tr("No matches"));
    else
        lblCount->setText(tr("%1 of %2").arg(m_active).arg(m_count));
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFind && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            // True stops the key here, so the line edit and the dialog or window around it do not
            // act on it as well.
            return true;
        case Qt::Key_Escape:
            dismiss();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mixscribe
