// The desktop program's two timings, each against its reference, side by side in one run:
//  - start to help page painted: the program's own start-up (main window, settings, menus,
//    help page) against a bare browser view loading the same page, each a fresh process,
//    alternating;
//  - a conversion from the convert dialog's OK to the new page loaded, against the conversion
//    alone (reading and generating) plus one load of the same page in the same view.
// Needs a display: run it under xvfb-run.

#include "documentgenerator.h"
#include "frmconvert.h"
#include "frmmain.h"
#include "projectreader.h"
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

int ProbeBare()
{
    QWebEngineView view;
    ReportPainted(&view);
    view.resize(428, 381);
    view.load(QUrl::fromLocalFile(ProgramFile(QStringLiteral("mixscribe.htm"))));
    view.show();
    return QApplication::exec();
}

// Milliseconds from starting a probe process to its page painted; the probe is then ended.
double TimeProbe(const QString &mode, const QProcessEnvironment &env)
{
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    probe.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--probe"), mode });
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
    window.close();
    return 0;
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
        QStringLiteral("Internal: one start-up, program or bare."), QStringLiteral("mode"));
    parser.addOptions({ runsOption, projectOption, probeOption });
    parser.process(app);

    if (parser.isSet(probeOption))
        return parser.value(probeOption) == QLatin1String("program") ? ProbeProgram() : ProbeBare();
    const int runs = parser.value(runsOption).toInt();
    if (runs < 1)
        parser.showHelp(1);
    return Run(runs, parser.value(projectOption));
}
