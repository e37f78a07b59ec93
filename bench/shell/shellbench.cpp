// The desktop program's timings, each against its reference, side by side in one run:
//  - start to help page painted: the program's own start-up (main window, settings, menus,
//    help page) against a bare browser view loading the same page, each a fresh process,
//    alternating;
//  - `mixscribe PROJECT.rpp` to the project's page painted, against a bare browser view
//    loading that page, each a fresh process, alternating;
//  - a conversion from the convert dialog's OK to the new page loaded, against the conversion
//    alone (reading and generating) plus one load of the same page in the same view;
//  - a save of the shown project (renamed over it) to the new page painted, against the quiet
//    period plus one conversion and one reload of the page painted, with the longest time the
//    window's thread went without turning its event loop meanwhile;
//  - `mixscribe --pdf` of a project against `mixscribe-convert` plus a bare printToPdf of the
//    same page, each a fresh process, alternating.
// Needs a display: run it under xvfb-run.

#include "conversion.h"
#include "documentgenerator.h"
#include "frmconvert.h"
#include "frmmain.h"
#include "pagepdf.h"
#include "projectreader.h"
#include "projectwatch.h"
#include "settingsstore.h"
#include "toolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

using namespace mixscribe;

namespace {

const char PaintedLine[] = "painted";

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}

// Counts the pages the window shows while it exists.
struct PageCounter
{
    explicit PageCounter(frmMain *window)
        : connection(QObject::connect(window, &frmMain::pageShown, window, [this] { ++count; }))
    { }
    ~PageCounter() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    int count = 0;
};

void Pause(int ms)
{
    const QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Once the view has loaded its page, two animation frames later the page has been painted.
void ReportPainted(QWebEngineView *view)
{
    QObject::connect(view, &QWebEngineView::titleChanged, view, [](const QString &title) {
        if (title == QLatin1String(PaintedLine)) {
            std::printf("%s\n", PaintedLine);
            std::fflush(stdout);
        }
    });
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view](bool) {
        view->page()->runJavaScript(
            QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => "
                           "{ document.title = 'painted'; }));"));
    });
}

int ProbeProgram()
{
    // The program's start, as its main() does it.
    frmMain window;
    ReportPainted(window.view());
    window.ShowHelp();
    window.show();
    return QApplication::exec();
}

int ProbeBare(const QString &page)
{
    QWebEngineView view;
    ReportPainted(&view);
    view.resize(428, 381);
    view.load(QUrl::fromLocalFile(page));
    view.show();
    return QApplication::exec();
}

int ProbeOpen(const QString &project)
{
    // `mixscribe PROJECT.rpp`, as its main() does it.
    frmMain window;
    ReportPainted(window.view());
    window.openProject(project);
    window.show();
    return QApplication::exec();
}

int ProbePrint(const QString &page, const QString &pdf)
{
    // A bare printToPdf of a page that is already written.
    QWebEnginePage view;
    int status = 1;
    QObject::connect(&view, &QWebEnginePage::loadFinished, &view, [&](bool ok) {
        if (!ok) {
            QCoreApplication::exit(1);
            return;
        }
        view.printToPdf(
            [&](const QByteArray &bytes) {
                QFile file(pdf);
                status = bytes.isEmpty() || !file.open(QIODevice::WriteOnly)
                        || file.write(bytes) != bytes.size()
                    ? 1
                    : 0;
                QCoreApplication::exit(status);
            },
            PdfPageLayout());
    });
    view.load(QUrl::fromLocalFile(page));
    return QApplication::exec();
}

// A project of `tracks` tracks as a studio session has them: a few effects, items and sends
// per track.
QByteArray LargeProject(int tracks)
{
    QByteArray text = "<REAPER_PROJECT 0.1 \"6.80/linux-x86_64\" 1700000000\n"
                      "  TEMPO 121 4 4\n  SAMPLERATE 48000 0 0\n"
                      "  <NOTES 0 2\n    |A session of the shell benchmark\n  >\n";
    for (int t = 1; t <= tracks; ++t) {
        const QByteArray n = QByteArray::number(t);
        text += "  <TRACK\n    NAME \"Track " + n
            + "\"\n    VOLPAN 0.8 0.1 -1 -1 1\n"
              "    MUTESOLO 0 0 0\n    ISBUS "
            + QByteArray(t % 10 == 1 ? "1 1" : (t % 10 == 0 ? "2 -1" : "0 0")) + "\n";
        if (t > 1 && t % 5 == 0)
            text
                += "    AUXRECV " + QByteArray::number(t - 1) + " 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n";
        text += "    <FXCHAIN\n";
        for (int f = 0; f < 4; ++f)
            text += "      BYPASS 0 0 0\n      <VST \"VST3: EQ " + QByteArray::number(f)
                + " (Maker)\" \"eq.vst3\" 0 \"\" 1{AB} \"\"\n        AAAA\n      >\n";
        text += "    >\n";
        for (int i = 0; i < 6; ++i)
            text += "    <ITEM\n      POSITION " + QByteArray::number(i * 4)
                + "\n      LENGTH 3.5\n"
                  "      NAME \"Take "
                + n + "-" + QByteArray::number(i)
                + "\"\n"
                  "      <SOURCE WAVE\n        FILE \"Audio/t"
                + n + "-" + QByteArray::number(i) + ".wav\"\n      >\n    >\n";
        text += "  >\n";
    }
    text += ">\n";
    return text;
}

// Milliseconds from starting a probe process to its page painted; the probe is then ended.
double TimeProbe(
    const QString &mode, const QProcessEnvironment &env, const QString &target = QString())
{
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    QStringList arguments { QStringLiteral("--probe"), mode };
    if (!target.isEmpty())
        arguments << QStringLiteral("--target") << target;
    probe.start(QCoreApplication::applicationFilePath(), arguments);
    double elapsed = -1;
    while (probe.state() != QProcess::NotRunning || probe.bytesAvailable()) {
        if (probe.canReadLine() || probe.waitForReadyRead(30000)) {
            if (probe.readLine().trimmed() == PaintedLine) {
                elapsed = double(timer.nsecsElapsed()) / 1e6;
                break;
            }
        } else {
            break;
        }
    }
    probe.kill();
    probe.waitForFinished(10000);
    return elapsed;
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class NoShow : public GeneratorHost
{
public:
    bool ConfirmOverwrite(const QString &, const QString &, const QString &) override
    {
        return true;
    }
    void ShowDocument(const QString &) override { }
};

std::vector<double> Rest(const std::vector<double> &values)
{
    return std::vector<double>(values.begin() + 1, values.end());
}

QString Figures(const std::vector<double> &values)
{
    return QStringLiteral("median %1 ms (min %2)")
        .arg(Median(values), 0, 'f', 1)
        .arg(*std::min_element(values.begin(), values.end()), 0, 'f', 1);
}

// Two animation frames after the call, the view has painted what it shows.
bool WaitPainted(QWebEngineView *view)
{
    static int token = 0;
    const QString title = QStringLiteral("painted %1").arg(++token);
    view->page()->runJavaScript(
        QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => "
                       "{ document.title = '%1'; }));")
            .arg(title));
    return WaitFor([&] { return view->title() == title; });
}

// The longest time the window's thread went without turning its event loop while `work` ran.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

// `mixscribe PROJECT.rpp` to the page painted, against a bare view of that page.
bool RunOpen(int runs, const QStringList &projects, QProcessEnvironment env, QTextStream &out)
{
    for (const QString &project : projects) {
        std::vector<double> program, bare;
        TimeProbe(QStringLiteral("open"), env, project); // writes the cache page, warms the disk
        const QString page
            = CachePagePath(project, ProgramFile(QStringLiteral("templates/default_template.htm")));
        if (!QFile::exists(page)) {
            out << "the program wrote no page at " << page << "\n";
            return false;
        }
        for (int i = 0; i < runs; ++i) {
            program.push_back(TimeProbe(QStringLiteral("open"), env, project));
            bare.push_back(TimeProbe(QStringLiteral("bare"), env, page));
        }
        if (*std::min_element(program.begin(), program.end()) < 0
            || *std::min_element(bare.begin(), bare.end()) < 0) {
            out << "a probe never painted its page\n";
            return false;
        }
        out << QStringLiteral("mixscribe %1 to its page painted, %2 runs each, alternating\n")
                   .arg(QFileInfo(project).fileName())
                   .arg(runs);
        out << QStringLiteral("  program            %1\n").arg(Figures(program));
        out << QStringLiteral("  bare view          %1\n").arg(Figures(bare));
        out << QStringLiteral("  ratio              %1 (limit 1.3)\n")
                   .arg(Median(program) / Median(bare), 0, 'f', 2);
        out.flush();
    }
    return true;
}

// A save of the shown project to the new page painted, against the quiet period plus one
// conversion and one reload of the page painted.
bool RunRefresh(int runs, const QStringList &projects, frmMain &window, QTextStream &out)
{
    QWebEngineView *view = window.view();
    QTemporaryDir work;
    StallMeter stalls;
    for (const QString &source : projects) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray original = in.readAll();
        const QString project = work.filePath(QFileInfo(source).fileName());
        const auto save = [&](int round) {
            // REAPER's way: a new file renamed over the old one; each save differs.
            QSaveFile file(project);
            file.open(QIODevice::WriteOnly);
            file.write(original + QByteArray(round % 7, ' '));
            file.commit();
        };
        save(0);
        PageCounter shown(&window);
        window.openProject(project);
        if (!WaitFor([&] { return shown.count > 0; }) || !WaitPainted(view))
            return false;

        std::vector<double> refresh, conversion, reload, stallRefresh, stallReload;
        for (int i = 0; i < runs + 1; ++i) {
            // Let the save of the round before settle.
            Pause(2 * window.projectWatch()->quietPeriod());
            const int before = shown.count;
            QElapsedTimer timer;
            stalls.start();
            timer.start();
            save(i + 1);
            if (!WaitFor([&] { return shown.count > before; }) || !WaitPainted(view))
                return false;
            const double refreshMs = double(timer.nsecsElapsed()) / 1e6;
            const double refreshStall = stalls.stop();

            // One conversion, as the refresh makes it.
            ConversionRequest request;
            request.projectPath = project;
            request.outputPath = work.filePath(QStringLiteral("reference.htm"));
            request.templatePath = ProgramFile(QStringLiteral("templates/default_template.htm"));
            request.prefs = Preferences();
            request.replaceWithoutAsking = true;
            timer.restart();
            const ConversionOutcome outcome = RunConversion(request);
            const double convertMs = double(timer.nsecsElapsed()) / 1e6;
            if (!outcome.ok())
                return false;

            // One reload of the shown page, painted.
            int loads = 0;
            const QMetaObject::Connection counting = QObject::connect(
                view, &QWebEngineView::loadFinished, view, [&loads](bool) { ++loads; });
            stalls.start();
            timer.restart();
            view->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
            const bool reloaded = WaitFor([&] { return loads > 0; }) && WaitPainted(view);
            const double reloadMs = double(timer.nsecsElapsed()) / 1e6;
            const double reloadStall = stalls.stop();
            QObject::disconnect(counting);
            if (!reloaded)
                return false;
            refresh.push_back(refreshMs);
            conversion.push_back(convertMs);
            reload.push_back(reloadMs);
            stallRefresh.push_back(refreshStall);
            stallReload.push_back(reloadStall);
        }
        // The first round warms the caches.
        refresh = Rest(refresh);
        conversion = Rest(conversion);
        reload = Rest(reload);
        stallRefresh = Rest(stallRefresh);
        stallReload = Rest(stallReload);
        const double quiet = window.projectWatch()->quietPeriod();
        const double factor = (Median(refresh) - quiet) / (Median(conversion) + Median(reload));
        out << QStringLiteral("save of %1 to its new page painted, %2 runs, alternating\n")
                   .arg(QFileInfo(project).fileName())
                   .arg(runs);
        out << QStringLiteral("  save to page       %1\n").arg(Figures(refresh));
        out << QStringLiteral("  quiet period       %1 ms\n").arg(quiet, 0, 'f', 0);
        out << QStringLiteral("  conversion alone   %1\n").arg(Figures(conversion));
        out << QStringLiteral("  reload painted     %1\n").arg(Figures(reload));
        out << QStringLiteral("  (save to page - quiet) / (conversion + reload)  %1 (limit 1.5)\n")
                   .arg(factor, 0, 'f', 2);
        out << QStringLiteral("  longest stall of the window's thread: refresh %1 ms, "
                              "reload alone %2 ms (medians)\n")
                   .arg(Median(stallRefresh), 0, 'f', 1)
                   .arg(Median(stallReload), 0, 'f', 1);
        out.flush();
    }
    return true;
}

// Milliseconds of one process from its start to its end; -1 when it failed.
double TimeProcess(
    const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// `mixscribe --pdf` against `mixscribe-convert` plus a bare printToPdf of the same page.
bool RunPdf(int runs, const QString &project, const QProcessEnvironment &env, QTextStream &out)
{
    QTemporaryDir work;
    const QString bin = QCoreApplication::applicationDirPath();
    const QString mixscribe = bin + QStringLiteral("/mixscribe");
    const QString convert = bin + QStringLiteral("/mixscribe-convert");
    const QString page = work.filePath(QStringLiteral("page.htm"));
    const QStringList pdfArguments { QStringLiteral("--pdf"),
        work.filePath(QStringLiteral("a.pdf")), project };
    const QStringList convertArguments { project, QStringLiteral("-o"), page,
        QStringLiteral("-f") };
    const QStringList printArguments { QStringLiteral("--probe"), QStringLiteral("print"),
        QStringLiteral("--target"), page };
    std::vector<double> program, reference, converting, printing;
    for (int i = 0; i < runs + 1; ++i) {
        const double whole = TimeProcess(mixscribe, pdfArguments, env);
        const double converted = TimeProcess(convert, convertArguments, env);
        const double printed
            = TimeProcess(QCoreApplication::applicationFilePath(), printArguments, env);
        if (whole < 0 || converted < 0 || printed < 0) {
            out << "a PDF run failed\n";
            return false;
        }
        if (i == 0)
            continue;
        program.push_back(whole);
        converting.push_back(converted);
        printing.push_back(printed);
        reference.push_back(converted + printed);
    }
    out << QStringLiteral("mixscribe --pdf of %1, %2 runs each, alternating\n")
               .arg(QFileInfo(project).fileName())
               .arg(runs);
    out << QStringLiteral("  mixscribe --pdf    %1\n").arg(Figures(program));
    out << QStringLiteral("  mixscribe-convert  %1\n").arg(Figures(converting));
    out << QStringLiteral("  bare printToPdf    %1\n").arg(Figures(printing));
    out << QStringLiteral("  ratio --pdf / (convert + printToPdf)  %1\n")
               .arg(Median(program) / Median(reference), 0, 'f', 2);
    out.flush();
    return true;
}

int Run(int runs, const QString &project)
{
    QTextStream out(stdout);
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A first start, with no stored settings.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());

    // Start-up.
    std::vector<double> program, bare;
    TimeProbe(QStringLiteral("bare"), env); // the first start of all warms the disk cache
    for (int i = 0; i < runs; ++i) {
        program.push_back(TimeProbe(QStringLiteral("program"), env));
        bare.push_back(TimeProbe(QStringLiteral("bare"), env));
    }
    if (*std::min_element(program.begin(), program.end()) < 0
        || *std::min_element(bare.begin(), bare.end()) < 0) {
        out << "a probe never painted its page\n";
        return 1;
    }
    const double startRatio = Median(program) / Median(bare);
    out << QStringLiteral("start to help page painted, %1 runs each, alternating\n").arg(runs);
    out << QStringLiteral("  program            median %1 ms (min %2)\n")
               .arg(Median(program), 0, 'f', 1)
               .arg(*std::min_element(program.begin(), program.end()), 0, 'f', 1);
    out << QStringLiteral("  bare view          median %1 ms (min %2)\n")
               .arg(Median(bare), 0, 'f', 1)
               .arg(*std::min_element(bare.begin(), bare.end()), 0, 'f', 1);
    out << QStringLiteral("  ratio              %1 (limit 1.3)\n").arg(startRatio, 0, 'f', 2);
    out.flush();

    // Conversion.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QTemporaryDir work;
    const QString output = work.filePath(QStringLiteral("page.htm"));
    const QString templ = ProgramFile(QStringLiteral("templates/default_template.htm"));
    frmMain window;
    window.show();
    QWebEngineView *view = window.view();
    int loads = 0;
    QObject::connect(view, &QWebEngineView::loadFinished, view, [&loads](bool) { ++loads; });
    const auto blank = [&] {
        const int before = loads;
        view->load(QUrl(QStringLiteral("about:blank")));
        WaitFor([&] { return loads > before; });
    };
    window.convert();
    frmConvert *dialog = window.convertDialog();
    dialog->findChild<QLineEdit *>(QStringLiteral("lbReaperFile"))->setText(project);
    dialog->findChild<QLineEdit *>(QStringLiteral("lbHTMLFile"))->setText(output);
    dialog->findChild<QLineEdit *>(QStringLiteral("lbTemplateFile"))->setText(templ);
    auto *ok = dialog->findChild<QAbstractButton *>(QStringLiteral("OKButton"));

    std::vector<double> viaOk, conversion, load, sum, clicks;
    NoShow noShow;
    ProjectModel model;
    for (int i = 0; i < runs + 1; ++i) {
        // From OK to the page loaded; no output file, so no question is asked.
        blank();
        QFile::remove(output);
        window.convert();
        // Let the dialog's showing settle, as it has when a user gets to press OK.
        const QDeadlineTimer settle(100);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        int before = loads;
        QElapsedTimer timer;
        timer.start();
        ok->click();
        const double clickMs = double(timer.nsecsElapsed()) / 1e6;
        if (!WaitFor([&] { return loads > before; }))
            return 1;
        const double okMs = double(timer.nsecsElapsed()) / 1e6;

        // The conversion alone.
        QFile::remove(output);
        timer.restart();
        const ReadResult read = ReadProject(model, project);
        const GenerateResult generated
            = GenerateDocument(model, output, templ, Preferences(), noShow);
        const double convertMs = double(timer.nsecsElapsed()) / 1e6;
        if (!read.ok() || !generated.ok()) {
            out << "the conversion failed: " << read.message() << generated.message << "\n";
            return 1;
        }

        // One load of that page in the same view.
        blank();
        before = loads;
        timer.restart();
        view->load(QUrl::fromLocalFile(output));
        if (!WaitFor([&] { return loads > before; }))
            return 1;
        const double loadMs = double(timer.nsecsElapsed()) / 1e6;
        if (i == 0)
            continue; // the first round warms the caches
        viaOk.push_back(okMs);
        clicks.push_back(clickMs);
        conversion.push_back(convertMs);
        load.push_back(loadMs);
        sum.push_back(convertMs + loadMs);
    }
    const double convRatio = Median(viaOk) / Median(sum);
    out << QStringLiteral("conversion of %1, %2 runs, alternating\n")
               .arg(QDir::toNativeSeparators(project))
               .arg(runs);
    out << QStringLiteral("  OK to page loaded  median %1 ms\n").arg(Median(viaOk), 0, 'f', 1);
    out << QStringLiteral("  OK returned after  median %1 ms\n").arg(Median(clicks), 0, 'f', 1);
    out << QStringLiteral("  conversion alone   median %1 ms\n").arg(Median(conversion), 0, 'f', 1);
    out << QStringLiteral("  one page load      median %1 ms\n").arg(Median(load), 0, 'f', 1);
    out << QStringLiteral("  ratio OK / (conversion + load)  %1 (limit 1.0)\n")
               .arg(convRatio, 0, 'f', 2);
    out.flush();

    // The projects of the newer timings: the sample and a session of 200 tracks.
    const QString large = work.filePath(QStringLiteral("session-200.rpp"));
    QFile largeFile(large);
    if (!largeFile.open(QIODevice::WriteOnly) || largeFile.write(LargeProject(200)) < 0)
        return 1;
    largeFile.close();
    const QStringList projects { QStringLiteral(SAMPLE_PROJECT), large };
    QTemporaryDir cache;
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const bool done = RunRefresh(runs, projects, window, out) && RunOpen(runs, projects, env, out)
        && RunPdf(runs, QStringLiteral(SAMPLE_PROJECT), env, out);
    window.close();
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
#if defined(Q_OS_UNIX)
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    // Chromium's console chatter would only hide the figures.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext.debug=false");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(ApplicationTitle());
    QCoreApplication::setApplicationName(ApplicationTitle());

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each timing."),
        QStringLiteral("n"), QStringLiteral("7"));
    QCommandLineOption projectOption(QStringLiteral("project"),
        QStringLiteral("Project to convert."), QStringLiteral("path"),
        QStringLiteral(SAMPLE_PROJECT));
    QCommandLineOption probeOption(QStringLiteral("probe"),
        QStringLiteral("Internal: one start-up (program, open, bare) or one PDF (print)."),
        QStringLiteral("mode"));
    QCommandLineOption targetOption(QStringLiteral("target"),
        QStringLiteral("Internal: the probe's project or page."), QStringLiteral("path"));
    parser.addOptions({ runsOption, projectOption, probeOption, targetOption });
    parser.process(app);

    if (parser.isSet(probeOption)) {
        const QString mode = parser.value(probeOption);
        const QString target = parser.value(targetOption);
        if (mode == QLatin1String("program"))
            return ProbeProgram();
        if (mode == QLatin1String("open"))
            return ProbeOpen(target);
        if (mode == QLatin1String("print"))
            return ProbePrint(target, target + QStringLiteral(".pdf"));
        return ProbeBare(target.isEmpty() ? ProgramFile(QStringLiteral("mixscribe.htm")) : target);
    }
    const int runs = parser.value(runsOption).toInt();
    if (runs < 1)
        parser.showHelp(1);
    return Run(runs, parser.value(projectOption));
}
