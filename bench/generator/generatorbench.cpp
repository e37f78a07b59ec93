// Generation speed on a session of 500 tracks of 500 items with 10,000 markers, regions, a tempo
// map of 200 points, media and plug-ins (benchsession.h), with the default template and with one
// that gives every position in every form, and how the time grows when the tracks double and
// when the conditional blocks double; each pair is measured alternately in the same run, so that
// the ratios hold on a busy machine.
//
//   bench_generator [--runs N] [--template PATH] [--distinct-files]

#include "benchsession.h"
#include "conditionals.h"
#include "documentgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mixscribe;

namespace {

// Stands in for the default template when it is not there: every token, every section.
const char BuiltInTemplate[] = R"tpl(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>##FILE-NAME##</title></head><body>
<h1>##FILE-NAME##</h1><p>##TEMPLATE-NAME## ##OUTPUT-NAME## ##VERSION## ##TEMPO## ##SAMPLE-RATE##
##DATE## ##TIME##</p><p>##NOTES##</p>
<!-- TRACK-START -->
<section class="track(#IF-IS-GROUP folder##ELSE##END-IF#)(#IF-IN-GROUP inside##ELSE##END-IF#)(#IF-IS-MUTED muted##ELSE##END-IF#)">
<h2>##TRACK-NUM## ##TRACK-NAME##</h2><p>##VOLUME## ##PAN## ##MUTE## ##SOLO## ##IS-GROUP## ##IN-GROUP##</p>
<p>##FX-LIST##</p><p>##ITEM-LIST##</p><p>##SEND-LIST##</p><p>##RCV-LIST##</p>
<table><!-- FX-START --><tr><td>##FX-NUM##</td><td>##FX-NAME##</td><td>##FX-DLL##</td><td>##FX-TYPE##</td><td>##FX-ACTIVE##</td></tr>
<!-- FX-END --></table>
<table><!-- ITEM-START --><tr><td>##ITEM-NUM##</td><td>##ITEM-NAME##</td><td>##ITEM-POS##</td><td>##ITEM-LEN##</td><td>##ITEM-GROUP##</td><td>##ITEM-MUTE##</td><td>##ITEM-VOLUME##</td><td>##ITEM-PAN##</td></tr>
<!-- ITEM-END --></table>
<table><!-- SEND-START --><tr><td>##SEND-NUM##</td><td>##SEND-TRACK-NUM##</td><td>##SEND-TRACK-NAME##</td><td>##SEND-MUTE##</td><td>##SEND-VOLUME##</td><td>##SEND-PAN##</td></tr>
<!-- SEND-END --></table>
<table><!-- RECEIVE-START --><tr><td>##RCV-NUM##</td><td>##RCV-TRACK-NUM##</td><td>##RCV-TRACK-NAME##</td><td>##RCV-MUTE##</td><td>##RCV-VOLUME##</td><td>##RCV-PAN##</td></tr>
<!-- RECEIVE-END --></table>
</section>
<!-- TRACK-END -->
</body></html>
)tpl";

// Every position token in every form, for the items, markers, regions and tempo changes.
const char PositionsTemplate[] = R"tpl(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>##FILE-NAME##</title></head><body>
<p>##START-TEMPO## ##TEMPO-MAP## ##START-TIME## ##START-TC## ##START-MEASURE## ##FRAME-RATE##
##RULER## ##PROJECT-LENGTH-CLOCK##</p>
<table><!-- MARKER-START --><tr><td>##MARKER-NAME##</td><td>##MARKER-POS-BEATS##</td><td>##MARKER-POS-CLOCK##</td><td>##MARKER-POS-TC##</td><td>##MARKER-POS-RULER##</td></tr>
<!-- MARKER-END --></table>
<table><!-- REGION-START --><tr><td>##REGION-NAME##</td><td>##REGION-START-BEATS##</td><td>##REGION-START-CLOCK##</td><td>##REGION-START-TC##</td><td>##REGION-START-RULER##</td><td>##REGION-END-BEATS##</td><td>##REGION-END-CLOCK##</td><td>##REGION-END-TC##</td><td>##REGION-END-RULER##</td><td>##REGION-LEN-CLOCK##</td></tr>
<!-- REGION-END --></table>
<table><!-- TEMPO-START --><tr><td>##TEMPO-BPM##</td><td>##TEMPO-POS-BEATS##</td><td>##TEMPO-POS-CLOCK##</td><td>##TEMPO-POS-TC##</td><td>##TEMPO-POS-RULER##</td></tr>
<!-- TEMPO-END --></table>
<!-- TRACK-START --><h2>##TRACK-NUM## ##TRACK-NAME##</h2>
<table><!-- ITEM-START --><tr><td>##ITEM-NAME##</td><td>##ITEM-POS-BEATS##</td><td>##ITEM-POS-CLOCK##</td><td>##ITEM-POS-TC##</td><td>##ITEM-POS-RULER##</td><td>##ITEM-END-BEATS##</td><td>##ITEM-END-CLOCK##</td><td>##ITEM-END-TC##</td><td>##ITEM-END-RULER##</td><td>##ITEM-LEN-CLOCK##</td></tr>
<!-- ITEM-END --></table>
<!-- TRACK-END -->
</body></html>
)tpl";

// Takes its own copy, so sorting leaves the caller's samples in run order. An even count gives the
// upper of the two middle values: 20 samples yield index 10, the 11th smallest. The list must not
// be empty, which the callers ensure by clamping the number of runs to at least 1.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of one conversion, and the size of the page it wrote.
double TimeConversion(const ProjectModel &model, const QString &templatePath,
    const QString &outputPath, qint64 *bytes)
{
    // Replacing a large page costs the file system its own time; every run writes a new file.
    QFile::remove(outputPath);
    QuietHost host;
    // A fixed moment in UTC, so a token that prints the date or time comes out the same in each
    // run, whatever the clock or time zone of the machine.
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    QElapsedTimer timer;
    timer.start();
    const GenerateResult result
        = GenerateDocument(model, outputPath, templatePath, DisplayPreferences(), host, now);
    // Read before the result check and the size query, so neither counts towards the conversion.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!result.ok()) {
        // A failed conversion ends the whole benchmark with status 1, so no median is ever taken
        // over a failed run.
        std::fprintf(stderr, "%s\n", qPrintable(result.message));
        std::exit(1);
    }
    *bytes = QFileInfo(outputPath).size();
    return ms;
}

// Cycles through three shapes of block: both texts filled, an empty else-text and an empty
// then-text. For 10,000 blocks that is 3,334 of the first and 3,333 of each other. The blocks
// stand side by side, none inside another.
QString Conditionals(int count)
{
    const QString blocks[] = {
        QStringLiteral("<td>(#IF-IS-MUTED muted##ELSE live##END-IF#)</td>\n"),
        QStringLiteral("<td>(#IF-IS-GROUPfolder##ELSE##END-IF#)</td>\n"),
        QStringLiteral("<td>(#IF-IN-GROUP##ELSEtop level##END-IF#) ##TRACK-NAME##</td>\n"),
    };
    QString text;
    for (int k = 0; k < count; ++k)
        text += blocks[k % 3];
    return text;
}

// Blocks whose then-texts hold the openings of all the blocks after them: each pass chooses a
// text that holds nearly all the rest.
QString ChainedConditionals(int count)
{
    // With a count of 2 this gives (#IF-IS-MUTED(#IF-IS-MUTEDx##ELSEy##END-IF#)x##ELSEy##END-IF#).
    // Each block adds 13 characters in front and 18 behind, so the text itself grows only
    // linearly: 2,500 blocks are 77,500 characters and 5,000 are 155,000.
    return QStringLiteral("(#IF-IS-MUTED").repeated(count)
        + QStringLiteral("x##ELSEy##END-IF#)").repeated(count);
}

double TimeResolve(const QString &text, const TrackRec &track, qsizetype *size)
{
    QElapsedTimer timer;
    timer.start();
    // Kept in a variable so that the string is freed after the clock is read; releasing it is not
    // part of the time.
    const QString result = ResolveConditionals(text, track);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *size = result.size();
    return ms;
}

// Medians of `runs` alternating resolutions of a and b, and of the per-run ratios b / a.
struct ResolvePair
{
    // The ratio is a median of its own and need not equal bMs / aMs. With a = 10, 20, 30 and b =
    // 20, 50, 30 the per-run ratios are 2, 2.5 and 1, median 2, while the medians 20 and 30 would
    // give 1.5.
    double aMs, bMs, ratio;
};
ResolvePair TimeResolvePair(const QString &a, const QString &b, const TrackRec &track, int runs)
{
    std::vector<double> aMs, bMs, ratios;
    qsizetype size = 0;
    for (int r = 0; r < runs; ++r) {
        aMs.push_back(TimeResolve(a, track, &size));
        bMs.push_back(TimeResolve(b, track, &size));
        // Divides two neighbouring measurements, so a slow spell that covers both largely cancels
        // out.
        ratios.push_back(bMs.back() / aMs.back());
    }
    return { Median(aMs), Median(bMs), Median(ratios) };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString templatePath = QStringLiteral(DEFAULT_TEMPLATE);
    const QStringList args = app.arguments();
    const bool distinctFiles = args.contains(QStringLiteral("--distinct-files"));
    // Stops one short of the end because both options here take a value; one given last without a
    // value is ignored. The flag without a value is looked up separately above, so it may stand
    // anywhere.
    for (int k = 1; k + 1 < args.size(); ++k) {
        if (args[k] == QStringLiteral("--runs"))
            runs = std::max(1, args[++k].toInt());
        else if (args[k] == QStringLiteral("--template"))
            templatePath = args[++k];
    }
    // Holds the fallback templates and the output page, and deletes them when main returns, so it
    // has to outlive every conversion below.
    QTemporaryDir work;
    const char *templateKind = "default template";
    if (!QFile::exists(templatePath)) {
        templatePath = work.filePath(QStringLiteral("template.htm"));
        // The file object ends with this block, which closes it and flushes the text before the
        // generator opens the path.
        QFile f(templatePath);
        if (!f.open(QIODevice::WriteOnly) || f.write(BuiltInTemplate) < 0)
            return 1;
        templateKind = "built-in template";
    }
    std::printf(
        "template: %s (%s)\n", qPrintable(QDir::toNativeSeparators(templatePath)), templateKind);

    ProjectModel full;
    ProjectModel half;
    // The two sessions differ only in tracks: 250,000 items against 125,000. The session's length
    // depends on the items per track, so markers, regions and tempo changes are the same in both.
    // Their cost is a fixed share, which can pull the ratio below 2 even when the time per track
    // is constant.
    BuildSession(full, 500, 500, distinctFiles, 10000, 200);
    BuildSession(half, 250, 500, distinctFiles, 10000, 200);
    const QString outputPath = work.filePath(QStringLiteral("page.htm"));
    const auto pair = [&](const QString &pageTemplate) {
        std::vector<double> fullMs, halfMs, ratios;
        qint64 fullBytes = 0;
        qint64 halfBytes = 0;
        // The time is dropped: first-use costs would otherwise fall on the first half-size sample
        // and lower its ratio.
        TimeConversion(half, pageTemplate, outputPath, &halfBytes); // warm-up
        for (int r = 0; r < runs; ++r) {
            const double h = TimeConversion(half, pageTemplate, outputPath, &halfBytes);
            const double f = TimeConversion(full, pageTemplate, outputPath, &fullBytes);
            halfMs.push_back(h);
            fullMs.push_back(f);
            ratios.push_back(f / h);
        }
        const double fullMedian = Median(fullMs);
        // Bytes / 1e3 / ms equals megabytes per second: 50,000,000 bytes in 500 ms is 50,000 / 500
        // = 100 MB/s. The size is that of the last run.
        std::printf("500 tracks x 500 items: %.1f MB in %.0f ms (median of %d), %.0f MB/s\n",
            double(fullBytes) / 1e6, fullMedian, runs, double(fullBytes) / 1e3 / fullMedian);
        std::printf("250 tracks x 500 items: %.1f MB in %.0f ms\n", double(halfBytes) / 1e6,
            Median(halfMs));
        std::printf("ratio 500 / 250 tracks: %.2f (median of per-run ratios)\n", Median(ratios));
    };
    pair(templatePath);
    const QString positionsPath = work.filePath(QStringLiteral("positions.htm"));
    {
        QFile f(positionsPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(PositionsTemplate) < 0)
            return 1;
    }
    std::printf("every position in every form (items, 10,000 markers, regions, 200 tempo "
                "changes):\n");
    pair(positionsPath);

    TrackRec track;
    // Every chained block tests IS-MUTED, so this flag decides which of its texts is chosen; the
    // chain needs the then-text, the one holding the later blocks.
    track.Mute = FlagTrue;
    const QString tenThousand = Conditionals(10000);
    const QString twentyThousand = Conditionals(20000);
    // Four times the rounds of the page timings, 20 by default.
    const ResolvePair blocks = TimeResolvePair(tenThousand, twentyThousand, track, runs * 4);
    std::printf("ResolveConditionals, 10,000 blocks (%lld characters): %.2f ms\n",
        qlonglong(tenThousand.size()), blocks.aMs);
    std::printf("ResolveConditionals, 20,000 blocks: %.2f ms\n", blocks.bMs);
    // About 2 means the time grows in step with the text; about 4 would mean it grows with the
    // square.
    std::printf("ratio 20,000 / 10,000: %.2f\n", blocks.ratio);

    // Rescanning the remaining text after each choice would show here as a ratio near 4, though
    // the side-by-side blocks above might not reveal it.
    const ResolvePair chained
        = TimeResolvePair(ChainedConditionals(2500), ChainedConditionals(5000), track, runs);
    std::printf("ResolveConditionals, 2,500 chained blocks: %.2f ms; 5,000: %.2f ms; ratio %.2f\n",
        chained.aMs, chained.bMs, chained.ratio);
    // The ratios are only printed, not compared with a limit, so status 0 means that everything
    // ran, whatever the timings.
    return 0;
}
