#pragma once

// What the browser tests do with files and with the page in the view: save as REAPER saves,
// wait in a running event loop, ask the page, read a PDF, pick a file in a file dialog.

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <functional>

namespace mixscribe::test {

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// As REAPER saves: a new file written beside the old one and renamed over it.
inline void SaveByRename(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.commit());
}

inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits in a running event loop. QTest's waits sleep between rounds of events, and the browser
// engine, whose work is many small tasks on this thread, then takes seconds for a page.
inline bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    return done();
}

inline void Pause(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    WaitUntil([&elapsed, ms] { return elapsed.elapsed() >= ms; }, ms + 1000);
}

// What a script on the page gives back.
inline QVariant Evaluate(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    WaitUntil([&done] { return done; }, 5000);
    return result;
}

// Where the page is scrolled to, as the page itself says.
inline double ScrollY(QWebEngineView *view)
{
    const QVariant y = Evaluate(view, QStringLiteral("window.scrollY"));
    return y.isValid() ? y.toDouble() : -1;
}

// Scrolls until the page is there; a page just loaded may not take it at the first try.
inline bool ScrollTo(QWebEngineView *view, int y)
{
    return WaitUntil([view, y] {
        view->page()->runJavaScript(QStringLiteral("window.scrollTo(0, %1);").arg(y));
        return qFuzzyCompare(ScrollY(view), double(y));
    });
}

inline QString PlainText(QWebEngineView *view)
{
    QString text;
    bool done = false;
    view->page()->toPlainText([&](const QString &result) {
        text = result;
        done = true;
    });
    if (!WaitUntil([&done] { return done; }))
        qWarning("the page's text did not arrive");
    return text;
}

inline QString PdfText(const QString &pdf)
{
    QProcess process;
    process.start(
        QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString PdfPageSize(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), { pdf });
    process.waitForFinished(30000);
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString &line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Page size:")))
            return line.mid(10).simplified();
    return QString();
}

// What a user does in the file dialog: type the name and press its button.
inline void Pick(QFileDialog *dialog, const QString &path)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QTest::mouseClick(
        buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                        : QDialogButtonBox::Open),
        Qt::LeftButton);
}

} // namespace mixscribe::test
