// What comparing two versions of a large session costs, against reading them.
//
//   bench_compare [--mb N] [--runs N] [--keep DIR]
//
// Writes the reader benchmark's project (bench_reader --keep) and a second version with every
// tenth track changed (its name, volume and pan, one item moved, one effect bypassed), then:
// 1. in the process: ReadProject of both, and CompareModels of the two models;
// 2. as whole processes, alternating: `mixscribe-convert --compare OLD NEW --json`, against
//    the converter reading OLD and then NEW with a template of only ##VERSION##;
// 3. CompareModels of models built in code with 1x, 2x, 4x and 8x the tracks, effects and items,
//    which must take about 1x, 2x, 4x and 8x the time.

#include "projectreader.h"
#include "sessioncompare.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mixscribe;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString Beside(const char *program)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1StringView(program);
}

// The second version: every tenth track renamed, its volume and pan changed, its first item
// moved and its first effect bypassed. Lines are rewritten in place; everything else is kept
// byte for byte.
void WriteChanged(const QString &from, const QString &to)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(to));
    const QByteArray text = in.readAll();
    QByteArray result;
    result.reserve(text.size() + 4096);
    int track = 0;
    bool changing = false, volDone = false, itemDone = false, bypassDone = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end + 1;
        const QByteArrayView line(text.constData() + start, end - start);
        start = end;
        if (line.startsWith("  <TRACK")) {
            ++track;
            changing = track % 10 == 0;
            volDone = itemDone = bypassDone = false;
        } else if (changing) {
            if (line.startsWith("    NAME ")) {
                result += "    NAME \"Track " + QByteArray::number(track) + " (edited)\"\r\n";
                continue;
            }
            if (!volDone && line.startsWith("    VOLPAN ")) {
                result += "    VOLPAN 0.25 -0.5 -1 -1 1\r\n";
                volDone = true;
                continue;
            }
            if (!bypassDone && line.startsWith("      BYPASS ")) {
                result += "      BYPASS 1 0 0\r\n";
                bypassDone = true;
                continue;
            }
            if (!itemDone && line.startsWith("      POSITION ")) {
                result += "      POSITION 1.25\r\n";
                itemDone = true;
                continue;
            }
        }
        result += line;
    }
    out.write(result);
}

// Wall time of one process run, its output thrown away.
double RunOnce(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s %s failed: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
            p.readAllStandardError().constData());
    return timer.nsecsElapsed() / 1e9;
}

// A session of `tracks` tracks, each with five effects and `items` items, every track
// receiving from the one before; `edited` changes every tenth track as WriteChanged does.
void Build(ProjectModel &m, int tracks, int items, bool edited)
{
    m.ClearForReading();
    m.TrackCount = qint16(tracks);
    for (int t = 1; t <= tracks; ++t) {
        TrackRec &track = m.Tracks(t);
        track = TrackRec();
        const bool change = edited && t % 10 == 0;
        track.Name = QStringLiteral("Track %1").arg(t) + (change ? QStringLiteral(" (edited)") : QString());
        track.Guid = QStringLiteral("{8B53BAFF-%1}").arg(t);
        track.Volume = change ? 0.25f : 1.0f;
        track.FxCount = 5;
        track.ItemCount = qint16(items);
        for (int f = 1; f <= 5; ++f) {
            FxRec &fx = m.Fx(t, f);
            fx = FxRec();
            fx.Kind = QStringLiteral("VST3");
            fx.Name = QStringLiteral("Pro-Q 3 (FabFilter)");
            fx.Guid = QStringLiteral("{FX-%1-%2}").arg(t).arg(f);
            fx.Bypass = change && f == 1 ? FlagTrue : FlagFalse;
        }
        for (int i = 1; i <= items; ++i) {
            ItemRec &item = m.Items(t, i);
            item = ItemRec();
            item.Name = QStringLiteral("Take %1").arg(i);
            // One GUID per track and item number.
            item.Guid = QUuid(uint(t), ushort(i), 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 1);
            item.Position = change && i == 1 ? 1.25f : float(i * 4);
            item.Takes = 1;
        }
        if (t > 1) {
            track.RouteCount = 1;
            RouteRec &route = m.Routes(t, 1);
            route = RouteRec();
            route.Direction = QStringLiteral("R");
            route.PeerTrack = QString::number(t - 1);
        }
        track.Envelopes = { EnvelopeRec() };
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 mb = 64;
    int runs = 7;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--mb") && i + 1 < args.size())
            mb = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else {
            std::fprintf(stderr, "usage: bench_compare [--mb N] [--runs N] [--keep DIR]\n");
            return 2;
        }
    }

    QTemporaryDir temp;
    const QDir dir(keep.isEmpty() ? temp.path() : keep);
    const QString oldPath = dir.filePath(QStringLiteral("old.rpp"));
    const QString newPath = dir.filePath(QStringLiteral("new.rpp"));
    const QString templ = dir.filePath(QStringLiteral("version.htm"));
    const QString page = dir.filePath(QStringLiteral("out.htm"));
    RunOnce(Beside("bench_reader"),
        { QStringLiteral("--mb"), QString::number(mb), QStringLiteral("--runs"),
            QStringLiteral("1"), QStringLiteral("--keep"), oldPath });
    WriteChanged(oldPath, newPath);
    {
        QFile t(templ);
        if (!t.open(QIODevice::WriteOnly) || t.write("##VERSION##") != 11)
            qFatal("cannot write %s", qPrintable(templ));
    }

    // 1. In the process.
    std::vector<double> readTimes, compareTimes;
    size_t changes = 0;
    int tracks = 0, items = 0;
    for (int i = 0; i < runs; ++i) {
        ProjectModel a, b;
        QElapsedTimer timer;
        timer.start();
        if (!ReadProject(a, oldPath).ok() || !ReadProject(b, newPath).ok())
            qFatal("the benchmark's projects do not read");
        readTimes.push_back(timer.nsecsElapsed() / 1e9);
        timer.start();
        const ChangeList list = CompareModels(a, b);
        compareTimes.push_back(timer.nsecsElapsed() / 1e9);
        changes = list.size();
        tracks = a.TrackCount;
        items = 0;
        for (int t = 1; t <= a.TrackCount; ++t)
            items += a.Tracks(t).ItemCount;
    }
    std::printf("files: %.1f MB and %.1f MB, %d tracks, %d items each, %zu changes\n",
        QFile(oldPath).size() / 1e6, QFile(newPath).size() / 1e6, tracks, items, changes);
    std::printf("in the process: ReadProject of both %.1f ms, CompareModels %.2f ms (%.1f%%)\n",
        Median(readTimes) * 1e3, Median(compareTimes) * 1e3,
        100 * Median(compareTimes) / Median(readTimes));

    // 2. Whole processes, alternating.
    const QString converter = Beside("mixscribe-convert");
    std::vector<double> compareRuns, readRuns;
    for (int i = 0; i < runs; ++i) {
        compareRuns.push_back(RunOnce(
            converter, { QStringLiteral("--compare"), oldPath, newPath, QStringLiteral("--json") }));
        double both = 0;
        for (const QString &project : { oldPath, newPath })
            both += RunOnce(converter,
                { project, QStringLiteral("-t"), templ, QStringLiteral("-o"), page,
                    QStringLiteral("-f") });
        readRuns.push_back(both);
    }
    const double compareWhole = Median(compareRuns), readWhole = Median(readRuns);
    std::printf("whole process: --compare --json %.1f ms, reading OLD then NEW %.1f ms, "
                "ratio %.2f\n",
        compareWhole * 1e3, readWhole * 1e3, compareWhole / readWhole);

    // 3. Growth with the size of the session.
    double base = 0;
    for (const int scale : { 1, 2, 4, 8 }) {
        ProjectModel a, b;
        Build(a, 2000 * scale, 20, false);
        Build(b, 2000 * scale, 20, true);
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            const ChangeList list = CompareModels(a, b);
            times.push_back(timer.nsecsElapsed() / 1e9);
            changes = list.size();
        }
        const double t = Median(times);
        if (scale == 1)
            base = t;
        std::printf("%5d tracks, %6d effects, %6d items: CompareModels %.1f ms (%.2fx), %zu changes\n",
            2000 * scale, 10000 * scale, 40000 * scale, t * 1e3, t / base, changes);
    }
    return 0;
}
