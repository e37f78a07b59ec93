#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;
class QWebEngineFindTextResult;
class QWebEngineView;

namespace mixscribe {

/// Find in Page: a line below the page with the text to find, how many matches there are and
/// which one is shown ("3 of 12", "No matches"), and buttons to step through them. Typing
/// searches at once and the view highlights every match; Enter steps to the next match and
/// Shift+Enter to the one before; Esc closes the bar and clears the highlights. A page loaded
/// while the bar is open is searched again, so the count is always the shown page's.
///
/// Its commands, View, Find in Page, Find Next and Find Previous, belong to `window`, so their
/// keys work wherever the keyboard is in it.
class FindBar : public QWidget
{
    Q_OBJECT
public:
    /// A hidden bar in `parent`, which lays it out.
    FindBar(QWebEngineView *view, QWidget *window, QWidget *parent);

    QAction *findAction() const { return mnuViewFind; }
    QAction *findNextAction() const { return mnuViewFindNext; }
    QAction *findPreviousAction() const { return mnuViewFindPrevious; }

    /// What the count says; empty while there is nothing to find.
    QString status() const;
    QString text() const;
    /// The matches of the last search that has answered, and the shown one (1-based; 0: none).
    int matchCount() const { return m_count; }
    int activeMatch() const { return m_active; }

public slots:
    /// Shows the bar with the text to find selected, so typing replaces it, and searches again.
    void open();
    /// Hides the bar, clears the highlights and gives the page the keyboard back.
    void dismiss();
    /// Steps to the next or the previous match; opens the bar first when it is closed.
    void findNext();
    void findPrevious();

signals:
    /// The bar was shown or hidden; the window lays itself out again.
    void visibilityChanged(bool visible);
    /// A search has answered.
    void searched(int activeMatch, int matchCount);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search(bool backward);
    void answered(const QWebEngineFindTextResult &result);
    void showCount();

    QWebEngineView *m_view;
    QAction *mnuViewFind = nullptr;
    QAction *mnuViewFindNext = nullptr;
    QAction *mnuViewFindPrevious = nullptr;
    QAction *m_escape = nullptr;
    QLineEdit *txtFind = nullptr;
    QLabel *lblCount = nullptr;
    QToolButton *cmdPrevious = nullptr;
    QToolButton *cmdNext = nullptr;
    QToolButton *cmdClose = nullptr;
    // The text the view last searched for: the same text again steps to the next match,
    // another text starts at the top.
    QString m_searched;
    int m_count = 0;
    int m_active = 0;
};

} // namespace mixscribe
