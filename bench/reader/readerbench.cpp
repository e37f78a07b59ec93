// Reading speed and memory of ReadProject on a large generated project, against `wc -l` on the
// same file in the same run, so that the ratio holds on a busy machine.
//
//   bench_reader [--mb N] [--runs N] [--keep PATH] [--small-items] [--media per-take|one]
//                [--findings REAPER-RESOURCES]

#include "findings.h"
#include "projectreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mixscribe;

namespace {

// Kilobytes from a line of /proc/self/status ("VmRSS:", "VmHWM:").
qint64 StatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted(key);
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets VmHWM start again from the present resident size.
void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

class Writer
{
public:
    explicit Writer(QFile &file) : m_file(file) { m_buf.reserve(1 << 20); }
    ~Writer() { flush(); }
    Writer &operator<<(const QByteArray &s)
    {
        m_buf += s;
        if (m_buf.size() > (1 << 20))
            flush();
        return *this;
    }
    Writer &operator<<(const char *s) { return *this << QByteArray(s); }
    Writer &operator<<(qint64 n) { return *this << QByteArray::number(n); }
    void flush()
    {
        m_file.write(m_buf);
        m_buf.clear();
    }

private:
    QFile &m_file;
    QByteArray m_buf;
};

QByteArray Base64Line(QRandomGenerator &rng, int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(rng.bounded(256));
    return raw.toBase64();
}

QByteArray Num(double v)
{
    return QByteArray::number(v, 'g', 14);
}

// A project laid out as REAPER 6 writes one: header blocks with a tempo map, then tracks with
// effect chains (plug-in state as base64 lines, presets, now and then one offline), envelopes
// of the track, its receive and its effects' parameters, recording inputs, hardware outputs,
// items with sources (every fourth with three takes), receives. `smallItems`: a dialogue edit
// instead, 100 tracks of short one-take items and no plug-in state or envelopes, so that nearly
// every line belongs to an item. `media`: "per-take" gives every take a file of its own, "one"
// gives all takes the same file, with names of one length, so that the two files are the same
// size; empty keeps the usual files.
void Generate(const QString &path, qint64 targetBytes, bool smallItems, const QString &media)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QRandomGenerator rng(42);
    Writer w(file);
    const int tracks = smallItems ? 100 : 500;
    const int maxItems = smallItems ? 32767 : 500;
    w << "<REAPER_PROJECT 0.1 \"6.80/linux-x86_64\" 1700000000\r\n"
         "  RIPPLE 0\r\n  AUTOXFADE 129\r\n  PANLAW 1\r\n  SAMPLERATE 48000 0 0\r\n"
         "  TEMPO 123.5 7 8\r\n  <NOTES 0 2\r\n    |Generated for the reading benchmark\r\n  >\r\n"
         "  <RECORD_CFG\r\n    ZXZhdxgAAQ==\r\n  >\r\n";
    // A tempo map of 200 changes: jumps, ramps and a metre change every tenth.
    {
        QByteArray tempo = "  <TEMPOENVEX\r\n    EGUID {7C1D}\r\n    ACT 1 -1\r\n    VIS 1 0 1\r\n"
                           "    LANEHEIGHT 0 0\r\n    ARM 0\r\n    DEFSHAPE 1 -1 -1\r\n";
        for (int p = 0; p < 200; ++p) {
            tempo += "    PT " + Num(p * 7.5) + " " + Num(90 + rng.bounded(60.0)) + " "
                + QByteArray(p % 3 == 0 ? "0" : "1");
            if (p % 10 == 0)
                tempo += " " + QByteArray::number((p % 20 == 0 ? 4 : 8) << 16 | (3 + p % 5));
            tempo += "\r\n";
        }
        w << tempo + "  >\r\n";
    }
    // The source file of take k of item i on track t.
    const auto fileName = [&](int t, int i, int k) -> QByteArray {
        if (media == QLatin1String("per-take"))
            return QByteArray("Audio/t") + QByteArray::number(t).rightJustified(3, '0') + "-"
                + QByteArray::number(i).rightJustified(5, '0') + "-" + QByteArray::number(k)
                + ".wav";
        if (media == QLatin1String("one"))
            return "Audio/t000-00000-0.wav";
        if (k > 1)
            return "Audio/alt.wav";
        return "Audio/track" + QByteArray::number(t)
            + (smallItems ? "-line" + QByteArray::number(i / 8) : "-take") + ".wav";
    };
    // Per-track share of the size, spent on items once the fixed parts are written.
    const qint64 perTrack = targetBytes / tracks;
    for (int t = 1; t <= tracks; ++t) {
        const qint64 trackStart = file.pos() + 0;
        qint64 written = 0;
        QByteArray block;
        block += "  <TRACK {8B53BAFF-A840-E54F-B98A-" + QByteArray::number(100000000000LL + t)
            + "}\r\n";
        block += "    NAME \"Track " + QByteArray::number(t) + "\"\r\n";
        block += "    PEAKCOL 16576\r\n    BEAT -1\r\n    AUTOMODE 0\r\n";
        block += "    VOLPAN " + Num(rng.bounded(2.0)) + " " + Num(rng.bounded(2.0) - 1)
            + " -1 -1 1\r\n";
        block += "    MUTESOLO " + QByteArray::number(t % 7 == 0) + " 0 0\r\n";
        block += "    IPHASE 0\r\n    ISBUS "
            + QByteArray(t % 10 == 1 ? "1 1" : (t % 10 == 0 ? "2 -1" : "0 0")) + "\r\n";
        // Every eighth track armed, from a stereo pair, a MIDI input or a mono input.
        const QByteArray input
            = t % 3 == 0 ? "1026" : (t % 3 == 1 ? "6112" : QByteArray::number(t % 16));
        block += "    SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0\r\n    SEL 0\r\n    REC "
            + QByteArray(t % 8 == 0 ? "1 " : "0 ") + input
            + " 1 0 0 0 0\r\n"
              "    VU 2\r\n    TRACKHEIGHT 0 0 0 0 0 0\r\n    INQ 0 0 0 0.5 100 0 0 100\r\n"
              "    NCHAN 2\r\n    FX 1\r\n    TRACKID {8B53BAFF}\r\n    PERF 0\r\n    MIDIOUT "
              "-1\r\n"
              "    MAINSEND "
            + QByteArray(t % 10 == 3 ? "0" : "1") + " 0\r\n";
        // Every tenth track also straight to hardware outputs: a pair and a mono one.
        if (t % 10 == 3)
            block += "    HWOUT 2 0 1 0 0 0 -1\r\n    HWOUT 1028 1 0.5 0 0 0 -1\r\n";
        if (t > 1 && t % 5 == 0) {
            block += "    AUXRECV " + QByteArray::number(t - 1)
                + " 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\r\n";
            // The receive's volume rides.
            block += "    <AUXVOLENV\r\n      EGUID {0A0C}\r\n      ACT 1 -1\r\n      VIS 1 1 1\r\n"
                     "      LANEHEIGHT 0 0\r\n      ARM 0\r\n      DEFSHAPE 0 -1 -1\r\n";
            for (int p = 0; p < (smallItems ? 2 : 20); ++p)
                block += "      PT " + Num(p * 2.0) + " " + Num(rng.bounded(1.0)) + " 0\r\n";
            block += "    >\r\n";
        }
        block += "    <VOLENV2\r\n      EGUID {0A0B}\r\n      ACT 1 -1\r\n      VIS 1 1 1\r\n"
                 "      LANEHEIGHT 0 0\r\n      ARM 0\r\n      DEFSHAPE 0 -1 -1\r\n";
        for (int p = 0; p < (smallItems ? 2 : 60); ++p)
            block += "      PT " + Num(p * 0.5) + " " + Num(rng.bounded(1.0)) + " 0\r\n";
        if (t % 3 == 0) {
            block += "    >\r\n    <PANENV2\r\n      EGUID {0A0D}\r\n      ACT 0 -1\r\n"
                     "      VIS 1 1 1\r\n      LANEHEIGHT 0 0\r\n      ARM 0\r\n"
                     "      DEFSHAPE 0 -1 -1\r\n";
            for (int p = 0; p < (smallItems ? 2 : 30); ++p)
                block += "      PT " + Num(p * 1.5) + " " + Num(rng.bounded(2.0) - 1) + " 0\r\n";
        }
        block += "    >\r\n    <FXCHAIN\r\n      WNDRECT 0 0 0 0\r\n      SHOW 0\r\n      LASTSEL "
                 "0\r\n"
                 "      DOCKED 0\r\n";
        for (int f = 0; f < (smallItems ? 1 : 5); ++f) {
            // Now and then a plug-in offline (a studio without its licence).
            block += "      BYPASS " + QByteArray::number(f == 3) + " "
                + QByteArray::number(f == 1 && t % 25 == 0) + " 0\r\n";
            if (f == 2) {
                block += "      <JS utility/volume \"\"\r\n        0.000000 0.000000 - - - - - - - "
                         "-\r\n"
                         "      >\r\n";
            } else {
                block
                    += "      <VST \"VST3: Pro-Q 3 (FabFilter)\" \"FabFilter Pro-Q 3.vst3\" 0 \"\" "
                       "1919247729{ABCDEF019182FAEB} \"\"\r\n";
                // Plug-in states run from a few hundred bytes to tens of kilobytes.
                const int stateLines = 8 + int(rng.bounded(120));
                for (int l = 0; l < stateLines; ++l)
                    block += "        " + Base64Line(rng, 96) + "\r\n";
                block += "        AFByb2dyYW0gMQAQAAAA\r\n      >\r\n";
                block += "      PRESETNAME \"Preset " + QByteArray::number(f) + "\"\r\n";
            }
            block
                += "      FLOATPOS 0 0 0 0\r\n      FXID {28CBD85F-C9D2-5F49}\r\n      WAK 0 0\r\n";
            // The second plug-in's mix is automated on every other track.
            if (f == 1 && t % 2 == 0) {
                block += "      <PARMENV 12:wet 0 1 0.5\r\n        EGUID {0A0E}\r\n"
                         "        ACT 1 -1\r\n        VIS 1 1 1\r\n        LANEHEIGHT 0 0\r\n"
                         "        ARM 0\r\n        DEFSHAPE 0 -1 -1\r\n";
                for (int p = 0; p < 40; ++p)
                    block += "        PT " + Num(p * 1.0) + " " + Num(rng.bounded(1.0)) + " 0\r\n";
                block += "      >\r\n";
            }
        }
        block += "    >\r\n";
        w << block;
        written += block.size();
        for (int i = 0; written < perTrack && i < maxItems; ++i) {
            QByteArray item;
            const double pos = smallItems ? i * 1.5 + rng.bounded(0.5) : i * 4.0 + rng.bounded(1.0);
            item += "    <ITEM\r\n      POSITION " + Num(pos)
                + "\r\n      SNAPOFFS 0\r\n"
                  "      LENGTH "
                + Num(smallItems ? 0.5 + rng.bounded(1.0) : 3.5)
                + "\r\n      LOOP 0\r\n      ALLTAKES 0\r\n"
                  "      FADEIN 1 0.01 0 1 0 0 0\r\n      FADEOUT 1 0.01 0 1 0 0 0\r\n"
                  "      MUTE "
                + QByteArray::number(i % 9 == 0)
                + " 0\r\n      SEL 0\r\n"
                  "      IGUID {1D0F}\r\n      IID "
                + QByteArray::number(i)
                + "\r\n"
                  "      NAME \"Take "
                + QByteArray::number(i)
                + "\"\r\n"
                  "      VOLPAN 1 0 1 -1\r\n      SOFFS 0\r\n      PLAYRATE 1 1 0 -1 0 0.0025\r\n"
                  "      CHANMODE 0\r\n      GUID {9A4E}\r\n"
                  "      <SOURCE WAVE\r\n        FILE \""
                + fileName(t, i, 1) + "\"\r\n      >\r\n";
            // Most items hold one take; comped ones hold several.
            const int takes = !smallItems && i % 4 == 0 ? 3 : 1;
            for (int k = 2; k <= takes; ++k) {
                item += "      TAKE\r\n      NAME \"Alt " + QByteArray::number(k)
                    + "\"\r\n"
                      "      VOLPAN 1 0 1 -1\r\n      SOFFS 0\r\n      PLAYRATE 1 1 0 -1 0 "
                      "0.0025\r\n"
                      "      CHANMODE 0\r\n      GUID {9A4F}\r\n"
                      "      <SOURCE WAVE\r\n        FILE \""
                    + fileName(t, i, k) + "\"\r\n      >\r\n";
            }
            item += "    >\r\n";
            w << item;
            written += item.size();
        }
        w << "  >\r\n";
        Q_UNUSED(trackStart);
    }
    w << ">\r\n";
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 mb = 64;
    int runs = 7;
    QString keep;
    bool smallItems = false;
    QString media;
    QString findingsLists;
    bool findings = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--mb") && i + 1 < args.size())
            mb = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == QLatin1String("--small-items"))
            smallItems = true;
        else if (args[i] == QLatin1String("--media") && i + 1 < args.size()
            && (args[i + 1] == QLatin1String("per-take") || args[i + 1] == QLatin1String("one")))
            media = args[++i];
        else if (args[i] == QLatin1String("--findings") && i + 1 < args.size()) {
            findings = true;
            findingsLists = args[++i];
        } else {
            std::fprintf(stderr,
                "usage: bench_reader [--mb N] [--runs N] [--keep PATH] [--small-items] "
                "[--media per-take|one] [--findings REAPER-RESOURCES]\n");
            return 2;
        }
    }

    QTemporaryDir dir;
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("bench.rpp")) : keep;
    Generate(path, mb * 1024 * 1024, smallItems, media);
    const double bytes = double(QFile(path).size());

    // Read once to warm the page cache and the model's storage.
    if (const ReadResult r = ReadProject(path); !r.ok())
        qFatal("%s", qPrintable(r.message()));
    int items = 0;
    for (int t = 1; t <= Model().TrackCount; ++t)
        items += Model().Tracks(t).ItemCount;
    std::printf("file: %.1f MB, %d tracks, %d items, %zu media files\n", bytes / 1e6,
        Model().TrackCount, items, Model().Media.size());

    // The plug-in lists are read once per run, apart from the findings of each reading.
    QElapsedTimer listTimer;
    listTimer.start();
    SetReaperResources(findingsLists);
    const std::shared_ptr<const InstalledPlugins> lists = findings ? RunPlugins() : nullptr;
    const double listTime = listTimer.nsecsElapsed() / 1e9;

    std::vector<double> readTimes, wcTimes, findingTimes, countTimes;
    size_t found = 0;
    qint64 peakKb = 0;
    for (int i = 0; i < runs; ++i) {
        // Alternate the two so that a slow spell on the machine hits both alike.
        QElapsedTimer timer;
        ProjectModel fresh;
        const qint64 baseKb = StatusKb("VmRSS:");
        ResetPeak();
        timer.start();
        const ReadResult r = ReadProject(fresh, path);
        readTimes.push_back(timer.nsecsElapsed() / 1e9);
        peakKb = std::max(peakKb, StatusKb("VmHWM:") - baseKb);
        if (!r.ok())
            qFatal("%s", qPrintable(r.message()));
        if (findings) {
            timer.start();
            found = CheckProject(fresh, *lists).size();
            findingTimes.push_back(timer.nsecsElapsed() / 1e9);
            // What the count tokens and the catalogue's columns make: no texts.
            timer.start();
            if (size_t(CountProjectFindings(fresh, *lists).total()) != found)
                qFatal("the counts differ from the findings");
            countTimes.push_back(timer.nsecsElapsed() / 1e9);
        }

        QProcess wc;
        wc.setStandardOutputFile(QProcess::nullDevice());
        timer.start();
        wc.start(QStringLiteral("wc"), { QStringLiteral("-l"), path });
        wc.waitForFinished(-1);
        wcTimes.push_back(timer.nsecsElapsed() / 1e9);
    }

    const double read = Median(readTimes), wc = Median(wcTimes);
    std::printf("ReadProject: median %.1f ms = %.2f GB/s (best %.1f ms)\n", read * 1e3,
        bytes / read / 1e9, *std::min_element(readTimes.begin(), readTimes.end()) * 1e3);
    std::printf("wc -l:       median %.1f ms = %.2f GB/s\n", wc * 1e3, bytes / wc / 1e9);
    std::printf("ratio ReadProject / wc -l: %.2f\n", read / wc);
    std::printf("peak memory beyond baseline while reading: %.1f MB\n", peakKb / 1024.0);
    if (findings) {
        const double check = Median(findingTimes);
        std::printf("findings: median %.2f ms = %.1f %% of ReadProject (%zu findings); plug-in "
                    "lists read once: %.2f ms\n",
            check * 1e3, 100 * check / read, found, listTime * 1e3);
        const double count = Median(countTimes);
        std::printf("findings counted (no texts): median %.2f ms = %.1f %% of ReadProject\n",
            count * 1e3, 100 * count / read);
    }
    return 0;
}
