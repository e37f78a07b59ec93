// How long the browser view takes to load and lay out the default page of a long session,
// against the same text as one plain <pre> of about the same size, alternately in one view in
// one run. Then, on the long page, whether printing still holds every track card, whether
// in-page links and find reach the last one, and how long the filter field takes to narrow the
// page after each key.
//
//   xvfb-run -a bench_pageload [--runs N] [--tracks 200] [--items 40] [--template PATH]
//                              [--keep DIR]
//   xvfb-run -a bench_pageload --look PAGE.htm OUT [FILTER]
//
// --look only shows a page the way a person would look at it: screenshots in the program's
// narrow default width and in a wide window, at the top and at the end (OUT-narrow.png,
// OUT-narrow-end.png, OUT-wide.png, OUT-wide-end.png), and the page
// printed on A4 and Letter (OUT-a4.pdf, OUT-letter.pdf). With FILTER, also each width with
// that typed into the page's filter field, from the field on (OUT-narrow-filtered.png,
// OUT-wide-filtered.png).

#include "benchsession.h"
#include "documentgenerator.h"
#include "textsubst.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace mixscribe;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// Milliseconds from asking the view to load `path` to the page loaded, laid out (the script
// reads the document's height, which forces layout) and painted (two animation frames later).
double TimeLoad(QWebEngineView &view, const QString &path, int round)
{
    const QString done = QStringLiteral("laid out %1").arg(round);
    bool finished = false;
    const auto connection
        = QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&](bool) {
              view.page()->runJavaScript(
                  QStringLiteral("document.documentElement.scrollHeight; requestAnimationFrame(() "
                                 "=> requestAnimationFrame(() => { document.title = '%1'; }));")
                      .arg(done));
          });
    const auto titled = QObject::connect(&view, &QWebEngineView::titleChanged, &view,
        [&](const QString &title) { finished = finished || title == done; });
    QElapsedTimer timer;
    timer.start();
    view.load(QUrl::fromLocalFile(path));
    const bool ok = WaitFor([&] { return finished; });
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    QObject::disconnect(titled);
    // Back to an empty page, so the next load starts from the same state.
    bool blank = false;
    const auto cleared = QObject::connect(
        view.page(), &QWebEnginePage::loadFinished, &view, [&](bool) { blank = true; });
    view.load(QUrl(QStringLiteral("about:blank")));
    WaitFor([&] { return blank; });
    QObject::disconnect(cleared);
    return ok ? ms : -1;
}

QVariant RunScript(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    WaitFor([&] { return done; });
    return result;
}

// The checks a person would make on the long page; prints what it found.
bool CheckLongPage(QWebEngineView &view, const QString &page, const QString &pdf, int tracks)
{
    bool loaded = false;
    const auto c = QObject::connect(
        view.page(), &QWebEnginePage::loadFinished, &view, [&](bool) { loaded = true; });
    view.load(QUrl::fromLocalFile(page));
    WaitFor([&] { return loaded; });
    QObject::disconnect(c);
    bool ok = true;

    const QString last = QStringLiteral("track-%1").arg(tracks);
    const double width
        = RunScript(view.page(), QStringLiteral("document.documentElement.scrollWidth")).toDouble();
    const double client
        = RunScript(view.page(), QStringLiteral("document.documentElement.clientWidth")).toDouble();
    std::printf("page width %.0f px in a view of %.0f px: %s\n", width, client,
        width <= client ? "no sideways scrolling" : "SCROLLS SIDEWAYS");
    ok = ok && width <= client;

    // A link to the last card takes the view to it.
    RunScript(view.page(), QStringLiteral("location.hash = '#%1';").arg(last));
    WaitFor([] { return false; }, 300);
    const double top = RunScript(view.page(),
        QStringLiteral("document.getElementById('%1').getBoundingClientRect().top").arg(last))
                           .toDouble();
    const double scrolled = RunScript(view.page(), QStringLiteral("window.scrollY")).toDouble();
    const bool linkOk = scrolled > 1000 && std::abs(top) < 5;
    std::printf("link to #%s: scrolled to %.0f px, card top at %.0f px: %s\n", qPrintable(last),
        scrolled, top, linkOk ? "reached" : "NOT REACHED");
    ok = ok && linkOk;

    // Find reaches the last card's name from the top of the page.
    RunScript(view.page(), QStringLiteral("window.scrollTo(0, 0);"));
    bool found = false;
    bool answered = false;
    view.page()->findText(
        QStringLiteral("Track %1 <").arg(tracks), {}, [&](const QWebEngineFindTextResult &r) {
            found = r.numberOfMatches() > 0;
            answered = true;
        });
    WaitFor([&] { return answered; });
    WaitFor([] { return false; }, 300);
    const double afterFind = RunScript(view.page(), QStringLiteral("window.scrollY")).toDouble();
    std::printf("find \"Track %d <\": %s, view scrolled to %.0f px\n", tracks,
        found ? "found" : "NOT FOUND", afterFind);
    ok = ok && found && afterFind > 1000;
    view.page()->findText(QString());

    // The filter field, typed into key by key: from the input event to the page painted (two
    // animation frames later). The first key also gathers what each card is found by.
    const bool hasFilter
        = RunScript(view.page(), QStringLiteral("!!document.querySelector('#filter input')"))
              .toBool();
    if (hasFilter) {
        const QString typed = QStringLiteral("track %1 <").arg(tracks);
        // As a person would: the field scrolled into view and clicked into first.
        RunScript(view.page(),
            QStringLiteral("(function () { var f = document.querySelector('#filter input'); "
                           "f.scrollIntoView(); f.focus(); })()"));
        WaitFor([] { return false; }, 300);
        std::vector<double> keyMs;
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            RunScript(view.page(),
                QStringLiteral(
                    "window.filterMs = -1; (function () { var f = document.querySelector("
                    "'#filter input'); var t0 = performance.now(); f.value = '%1'; "
                    "f.dispatchEvent(new Event('input')); document.body.offsetHeight; "
                    "requestAnimationFrame(function () { requestAnimationFrame(function () { "
                    "window.filterMs = performance.now() - t0; }); }); })()")
                    .arg(typed.left(n)));
            double ms = -1;
            WaitFor([&] {
                ms = RunScript(view.page(), QStringLiteral("window.filterMs")).toDouble();
                return ms >= 0;
            });
            keyMs.push_back(ms);
        }
        const int shownCards = RunScript(view.page(),
            QStringLiteral("document.querySelectorAll('article.track:not(.filtered)').length"))
                                   .toInt();
        std::printf("filter \"%s\" typed key by key: first key %.0f ms, median %.0f ms, slowest "
                    "%.0f ms; %d card(s) left\n  per key:",
            qPrintable(typed), keyMs.front(), Median(keyMs),
            *std::max_element(keyMs.begin(), keyMs.end()), shownCards);
        for (const double ms : keyMs)
            std::printf(" %.0f", ms);
        std::printf("\n");
        ok = ok && shownCards == 1;
        RunScript(view.page(),
            QStringLiteral("(function () { var f = document.querySelector('#filter input'); "
                           "f.value = ''; f.dispatchEvent(new Event('input')); })()"));
    } else {
        std::printf("filter: the page has no filter field\n");
    }

    // A reload keeps the scroll offset, but the cards above it that were laid out before are
    // back to their estimated size, so the offset may show another card: reported, not counted
    // as a failure (keeping the place is for the window to do, by the card at the top).
    RunScript(view.page(), QStringLiteral("window.scrollTo(0, document.body.scrollHeight * 0.6);"));
    WaitFor([] { return false; }, 300);
    const QString cardAtTop = QStringLiteral(
        "(function () { var e = document.elementFromPoint(200, 40); e = e && e.closest('article');"
        " return e ? e.id : ''; })()");
    const double before = RunScript(view.page(), QStringLiteral("window.scrollY")).toDouble();
    const QString cardBefore = RunScript(view.page(), cardAtTop).toString();
    bool reloaded = false;
    const auto r = QObject::connect(
        view.page(), &QWebEnginePage::loadFinished, &view, [&](bool) { reloaded = true; });
    view.reload();
    WaitFor([&] { return reloaded; });
    QObject::disconnect(r);
    WaitFor([] { return false; }, 500);
    const double after = RunScript(view.page(), QStringLiteral("window.scrollY")).toDouble();
    const QString cardAfter = RunScript(view.page(), cardAtTop).toString();
    const bool kept = before > 1000 && !cardBefore.isEmpty() && cardAfter == cardBefore;
    std::printf("reload at %.0f px (%s at the top): back at %.0f px (%s): %s\n", before,
        qPrintable(cardBefore), after, qPrintable(cardAfter),
        kept ? "the same card" : "another card");

    bool printed = false;
    bool printOk = false;
    const auto p = QObject::connect(view.page(), &QWebEnginePage::pdfPrintingFinished, &view,
        [&](const QString &, bool success) {
            printed = true;
            printOk = success;
        });
    view.page()->printToPdf(pdf,
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
            QPageLayout::Millimeter));
    WaitFor([&] { return printed; }, 300000);
    QObject::disconnect(p);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (!printOk || pdftotext.isEmpty()) {
        std::printf("print: %s\n", printOk ? "pdftotext missing, not checked" : "FAILED");
        return ok && printOk;
    }
    QProcess extract;
    extract.start(pdftotext, { pdf, QStringLiteral("-") });
    extract.waitForFinished(120000);
    const QString text = QString::fromUtf8(extract.readAllStandardOutput());
    int cards = 0;
    for (int t = 1; t <= tracks; ++t)
        cards += text.contains(QStringLiteral("Track %1 <").arg(t)) ? 1 : 0;
    std::printf("printed to A4: %lld sheets, %d of %d track names on them\n",
        qlonglong(text.count(QLatin1Char('\f'))), cards, tracks);
    return ok && cards == tracks;
}

bool LoadAndWait(QWebEngineView &view, const QString &path)
{
    bool loaded = false;
    bool ok = false;
    const auto c
        = QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&](bool success) {
              loaded = true;
              ok = success;
          });
    view.load(QUrl::fromLocalFile(path));
    WaitFor([&] { return loaded; });
    QObject::disconnect(c);
    WaitFor([] { return false; }, 700); // painted
    return ok;
}

int Look(const QString &page, const QString &out, const QString &filter)
{
    QWebEngineView view;
    for (const auto &[name, width] : { std::pair { "narrow", 433 }, std::pair { "wide", 1000 } }) {
        view.resize(width, 1800);
        view.show();
        if (!LoadAndWait(view, page))
            return 1;
        // A page loaded again keeps its scroll position; the first shot is of its top.
        RunScript(view.page(), QStringLiteral("window.scrollTo(0, 0);"));
        WaitFor([] { return false; }, 300);
        const double scroll
            = RunScript(view.page(), QStringLiteral("document.documentElement.scrollWidth"))
                  .toDouble();
        std::printf("%s: %d px wide, page %.0f px wide\n", name, width, scroll);
        view.grab().save(out + QStringLiteral("-%1.png").arg(QLatin1String(name)));
        RunScript(view.page(), QStringLiteral("window.scrollTo(0, document.body.scrollHeight);"));
        WaitFor([] { return false; }, 700);
        view.grab().save(out + QStringLiteral("-%1-end.png").arg(QLatin1String(name)));
        if (filter.isEmpty())
            continue;
        RunScript(view.page(),
            QStringLiteral("(function () { var f = document.querySelector('#filter input'); "
                           "f.scrollIntoView(); f.value = '%1'; f.dispatchEvent(new "
                           "Event('input')); })()")
                .arg(QString(filter).replace(QLatin1Char('\''), QStringLiteral("\\'"))));
        WaitFor([] { return false; }, 700);
        view.grab().save(out + QStringLiteral("-%1-filtered.png").arg(QLatin1String(name)));
        RunScript(view.page(),
            QStringLiteral("(function () { var f = document.querySelector('#filter input'); "
                           "f.value = ''; f.dispatchEvent(new Event('input')); })()"));
    }
    for (const auto &[name, size] :
        { std::pair { "a4", QPageSize::A4 }, std::pair { "letter", QPageSize::Letter } }) {
        bool printed = false;
        const auto p = QObject::connect(view.page(), &QWebEnginePage::pdfPrintingFinished, &view,
            [&](const QString &, bool) { printed = true; });
        view.page()->printToPdf(out + QStringLiteral("-%1.pdf").arg(QLatin1String(name)),
            QPageLayout(QPageSize(size), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                QPageLayout::Millimeter));
        WaitFor([&] { return printed; }, 120000);
        QObject::disconnect(p);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    int runs = 7;
    int tracks = 200;
    int items = 40;
    QString keep;
    QString templatePath = QStringLiteral(DEFAULT_TEMPLATE);
    const QStringList args = app.arguments();
    if ((args.size() == 4 || args.size() == 5) && args[1] == QStringLiteral("--look"))
        return Look(args[2], args[3], args.size() == 5 ? args[4] : QString());
    for (int k = 1; k + 1 < args.size(); ++k) {
        if (args[k] == QStringLiteral("--runs"))
            runs = std::max(1, args[++k].toInt());
        else if (args[k] == QStringLiteral("--tracks"))
            tracks = std::max(1, args[++k].toInt());
        else if (args[k] == QStringLiteral("--items"))
            items = std::max(1, args[++k].toInt());
        else if (args[k] == QStringLiteral("--template"))
            templatePath = args[++k];
        else if (args[k] == QStringLiteral("--keep"))
            keep = args[++k];
    }
    QTemporaryDir work;
    const QString dir = keep.isEmpty() ? work.path() : keep;
    QDir().mkpath(dir);
    const QString page = QDir(dir).filePath(QStringLiteral("session.htm"));
    const QString plain = QDir(dir).filePath(QStringLiteral("plain.htm"));

    ProjectModel model;
    BuildSession(model, tracks, items);
    QuietHost host;
    const GenerateResult result = GenerateDocument(model, page, templatePath, DisplayPreferences(),
        host, QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.message));
        return 1;
    }
    QFile pageFile(page);
    pageFile.open(QIODevice::ReadOnly);
    const QString pageText = QString::fromUtf8(pageFile.readAll());
    // Text of the same size, shown as it stands: the page's source escaped into one <pre>, cut
    // to the page's length.
    QFile plainFile(plain);
    plainFile.open(QIODevice::WriteOnly);
    plainFile.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>plain</title>"
                    "</head><body><pre>");
    plainFile.write(HtmlEscaped(pageText).left(pageText.size()).toUtf8());
    plainFile.write("</pre></body></html>\n");
    plainFile.close();
    std::printf("%d tracks x %d items: page %.1f MB, plain text %.1f MB\n", tracks, items,
        double(QFileInfo(page).size()) / 1e6, double(QFileInfo(plain).size()) / 1e6);

    // The program's main window opens at 6500 x 6500 twips: about 433 pixels a side.
    QWebEngineView view;
    view.resize(433, 400);
    view.show();
    TimeLoad(view, plain, 0); // warm-up
    TimeLoad(view, page, 0);
    std::vector<double> pageMs, plainMs, ratios;
    for (int r = 1; r <= runs; ++r) {
        const double a = TimeLoad(view, page, r);
        const double b = TimeLoad(view, plain, r);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a page did not finish loading\n");
            return 1;
        }
        pageMs.push_back(a);
        plainMs.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("default page: %.0f ms to load and lay out (median of %d)\n", Median(pageMs), runs);
    std::printf("plain <pre>: %.0f ms\n", Median(plainMs));
    std::printf("ratio page / plain: %.2f (median of per-run ratios)\n", Median(ratios));

    const bool ok
        = CheckLongPage(view, page, QDir(dir).filePath(QStringLiteral("session.pdf")), tracks);
    return ok ? 0 : 2;
}
