#pragma once

// Answers the modal windows that the code under test opens and waits on: each answer waits
// for the next visible window of its type and acts on it inside the nested event loop.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace mixscribe::test {

struct SeenMessage
{
    QString caption;
    QString text;
    QStringList buttons;
    bool hasIcon = false;
};

class ModalAnswerer : public QObject
{
public:
    /// Calls `answer` once on the first visible top-level `T` that shows up.
    template<typename T> void expect(std::function<void(T *)> answer)
    {
        m_pending.append([this, answer]() -> bool {
            m_handled.removeAll(QPointer<QWidget>());
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *t = qobject_cast<T *>(w);
                if (t && t->isVisible() && !m_handled.contains(w)) {
                    m_handled.append(w);
                    w->installEventFilter(this);
                    // Acting from a fresh event lets the answer open further modal windows
                    // that later answers handle.
                    QPointer<T> target(t);
                    QTimer::singleShot(0, [target, answer] {
                        if (target)
                            answer(target);
                        // A failed check inside the answer must not leave the test waiting on
                        // a window nobody closes.
                        if (target && target->isVisible() && QTest::currentTestFailed())
                            target->close();
                    });
                    return true;
                }
            }
            return false;
        });
        start();
    }

    /// Records the next message box and closes it with the button that has `buttonText`, or
    /// with no button when there is none of that text.
    void answerMessage(const QString &buttonText, SeenMessage *seen = nullptr)
    {
        expect<QMessageBox>([buttonText, seen](QMessageBox *box) {
            SeenMessage m;
            m.caption = box->windowTitle();
            m.text = box->text();
            m.hasIcon = box->icon() != QMessageBox::NoIcon;
            QAbstractButton *chosen = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                m.buttons.append(b->text().remove(QLatin1Char('&')));
                if (b->text().remove(QLatin1Char('&')) == buttonText)
                    chosen = b;
            }
            if (seen)
                *seen = m;
            if (chosen)
                QTest::mouseClick(chosen, Qt::LeftButton);
            else
                box->close(); // as the title bar's close button does
        });
    }

    bool done() const { return m_pending.isEmpty(); }
    int pending() const { return int(m_pending.size()); }

protected:
    // A window that was answered and hidden again may be shown anew.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            m_handled.removeAll(QPointer<QWidget>(qobject_cast<QWidget *>(watched)));
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    void start()
    {
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setInterval(20);
            connect(m_timer, &QTimer::timeout, this, [this] {
                if (!m_pending.isEmpty() && m_pending.first()())
                    m_pending.removeFirst();
                if (m_pending.isEmpty())
                    m_timer->stop();
            });
        }
        m_timer->start();
    }

    QList<std::function<bool()>> m_pending;
    QList<QPointer<QWidget>> m_handled;
    QTimer *m_timer = nullptr;
};

// Closes what a failed test left open, so that the next test's window gets the keyboard.
inline void RejectOpenDialogs()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            dialog->reject();
}

} // namespace mixscribe::test
