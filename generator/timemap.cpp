/*
 * Turns positions in seconds into bars and beats, clock, timecode, seconds, samples or frames. The
 * constructor takes over the clock settings, sorts the tempo changes and adds up quarter notes and
 * bars into m_points, which the other methods only read. For a musical position, pointAt finds the
 * point in force, QuartersAt counts on from it and barOf splits the result into bars. The clock
 * and frame forms do not use the points but add m_startTime to the position. Values become whole
 * counts before they are split into fields, so that a rounded-up unit carries into the next field.
 */
#include "timemap.h"

#include "valueformats.h"

#include <algorithm>
#include <cmath>

namespace mixscribe {

namespace {

const QLatin1StringView RampShape("Ramp");
const QLatin1StringView DropFrameMark(" DF");

// Float error allowed where a count is taken whole: of quarter notes in a bar, of milliseconds,
// of frames and of hundredths of a beat.
constexpr double QuarterSlack = 1e-9;
constexpr double MillisecondSlack = 1e-9;
constexpr double FrameSlack = 1e-6;
constexpr double HundredthSlack = 1e-6;

// A whole count of a value already floored, kept where doubles still count exactly, so that an
// absurd position from a damaged file gives an absurd text and not an overflow.
qint64 Whole(double value)
{
    constexpr double Limit = 9007199254740992.0; // 2^53
    // The negated test also catches NaN, for which every comparison is false. The limits come
    // before the cast, because casting a double that qint64 cannot hold is undefined.
    if (!(value > -Limit))
        return value < 0 ? -qint64(Limit) : 0; // NaN counts as 0
    return value < Limit ? qint64(value) : qint64(Limit);
}

// Milliseconds of |seconds|, to the nearest one with halves up.
qint64 Milliseconds(double seconds)
{
    // The slack lifts a half that float error left a hair too low, so 1.0005 s gives 1001. The
    // sign is lost here; callers put it back with AppendSign.
    return Whole(std::floor(std::fabs(seconds) * 1000.0 + 0.5 + MillisecondSlack));
}

// The sign of a value whose magnitude shows as `whole`: none where it shows as zero.
void AppendSign(QString &out, double value, qint64 whole)
{
    // A position of -0.0002 s shows as 0:00.000 and not as -0:00.000.
    if (value < 0 && whole != 0)
        out.append(QLatin1Char('-'));
}

bool HasMetre(qint32 num, qint32 denom)
{
    return num > 0 && denom > 0;
}

} // namespace

// Leaves m_points with at least one point, the first with a metre above 0/0. pointAt and barOf
// count on both, as they take the front element and divide by the bar length.
TimeMap::TimeMap(const ProjectModel &model)
{
    const ProjectInfoRec &info = model.ProjectInfo;
    m_startTime = std::isfinite(info.StartTime) ? info.StartTime : 0;
    m_startMeasure = info.StartMeasure;
    m_timeMode = info.TimeMode;
    // Must stay above 0, as appendTimecode divides by it.
    m_frameBase = info.FrameBase > 0 ? info.FrameBase : 30;
    m_frameDrop = info.FrameDrop;
    bool rateOk = false;
    const double rate = info.SampleRate.toDouble(&rateOk);
    // A rate that is no positive number leaves the member's default in place.
    if (rateOk && rate > 0 && std::isfinite(rate))
        m_sampleRate = rate;

    // Numerator and denominator are taken as a pair; if one is unusable, both fall back to 4.
    const bool headerMetre = HasMetre(info.TimeSigNum, info.TimeSigDenom);
    const int headerNum = headerMetre ? info.TimeSigNum : 4;
    const int headerDenom = headerMetre ? info.TimeSigDenom : 4;
    const double headerTempo = info.Tempo > 0 ? double(info.Tempo) : 120.0;

    struct Change
    {
        double seconds;
        double tempo;
        bool ramp;
        int num;
        int denom;
    };
    std::vector<Change> changes;
    if (info.TempoMapActive) {
        for (const TempoChangeRec &c : model.TempoChanges) {
            // NaN has no place in an order, so the sort below could not work with it.
            if (!std::isfinite(c.Position))
                continue;
            // A tempo that is no tempo moves nothing on.
            const double tempo = std::isfinite(c.Tempo) && c.Tempo > 0 ? c.Tempo : 0;
            const bool metre = HasMetre(c.TimeSigNum, c.TimeSigDenom);
            // A metre of 0/0 marks a change that keeps the metre before it.
            changes.push_back(Change { c.Position, tempo, c.Shape == RampShape,
                metre ? c.TimeSigNum : 0, metre ? c.TimeSigDenom : 0 });
        }
        // Changes at the same position keep their order in the model; the last of them is the one
        // pointAt finds.
        std::stable_sort(changes.begin(), changes.end(),
            [](const Change &a, const Change &b) { return a.seconds < b.seconds; });
    }
    // Either way the first entry ends up with a metre, so the loop below finds an earlier point to
    // inherit from whenever a change has none.
    if (changes.empty() || changes.front().seconds > 0)
        changes.insert(changes.begin(), Change { 0, headerTempo, false, headerNum, headerDenom });
    else if (changes.front().num == 0) {
        changes.front().num = headerNum;
        changes.front().denom = headerDenom;
    }

    m_points.reserve(changes.size());
    double quarters = 0;
    for (size_t i = 0; i < changes.size(); ++i) {
        const Change &c = changes[i];
        Point p {};
        p.seconds = c.seconds;
        p.tempo = c.tempo;
        p.span = i + 1 < changes.size() ? changes[i + 1].seconds - c.seconds : 0;
        // A ramp heads for the next change's tempo. As the last change, or with the next one at
        // the same position, it has nowhere to go and holds its own tempo.
        p.endTempo = c.ramp && p.span > 0 ? changes[i + 1].tempo : c.tempo;
        if (i > 0) {
            const Point &before = m_points.back();
            const double span = before.span;
            // The steady part plus the triangle the ramp adds or takes away. From 120 to 60 over 4
            // s that is 8 - 2 = 6 quarter notes, the same as 4 s at the mean of 90.
            quarters
                += before.tempo * span / 60.0 + (before.endTempo - before.tempo) * span / 120.0;
        }
        p.quarters = quarters;
        if (c.num > 0) {
            p.num = c.num;
            p.denom = c.denom;
            p.barQuarters = quarters;
            if (i > 0) {
                // The bar in progress at the point ends there, short or not; a point on a bar
                // line starts the next bar.
                const Point &before = m_points.back();
                const double bar = before.num * 4.0 / before.denom;
                // Rounded up, so that a cut-off bar counts as one: in 4/4, 6 quarter notes make 2
                // bars. Exactly 8 also make 2, and the slack keeps a sum a hair above 8 from
                // making 3.
                const double started
                    = std::ceil((quarters - before.barQuarters - QuarterSlack) / bar);
                p.bars = before.bars + std::max<qint64>(0, Whole(started));
            }
        } else {
            // Without a metre of its own, the point keeps the bar origin of the one before, so the
            // bars run on across the tempo change.
            const Point &before = m_points.back();
            p.num = before.num;
            p.denom = before.denom;
            p.barQuarters = before.barQuarters;
            p.bars = before.bars;
        }
        m_points.push_back(p);
    }
    qint64 bar = 0;
    double into = 0;
    const Point *point = nullptr;
    // Needs the finished points. appendBeats subtracts this count, so that numbering starts at
    // position 0 even when the first change lies before it.
    barOf(0, &bar, &into, &point);
    m_barsAtZero = bar;
}

const TimeMap::Point &TimeMap::pointAt(double seconds) const
{
    // The last point at or before the position; the first for a position before every point.
    const auto after = std::upper_bound(m_points.begin(), m_points.end(), seconds,
        [](double s, const Point &p) { return s < p.seconds; });
    return after == m_points.begin() ? m_points.front() : *(after - 1);
}

// Quarter notes since the first point.
static double QuartersAt(double seconds, double pointSeconds, double tempo, double endTempo,
    double span, double quarters)
{
    // Negative before the first point, where the tempo is taken as steady backwards, ramp or not.
    // Within a ramp from 120 to 60 over 4 s, d = 2 gives 4 - 0.5 = 3.5 quarter notes.
    const double d = seconds - pointSeconds;
    // A ramp runs linearly in time, so its quarter notes grow with the square of the time.
    if (span > 0 && endTempo != tempo && d > 0)
        return quarters + tempo * d / 60.0 + (endTempo - tempo) * d * d / (120.0 * span);
    return quarters + tempo * d / 60.0;
}

double TimeMap::quarterNotes(double seconds) const
{
    const Point &p = pointAt(seconds);
    const Point &zero = pointAt(0);
    // Points count from the first one, which may lie before 0, so the count at 0 is taken off.
    return QuartersAt(seconds, p.seconds, p.tempo, p.endTempo, p.span, p.quarters)
        - QuartersAt(0, zero.seconds, zero.tempo, zero.endTempo, zero.span, zero.quarters);
}

void TimeMap::barOf(double seconds, qint64 *bar, double *into, const Point **point) const
{
    const Point &p = pointAt(seconds);
    const double quarters = QuartersAt(seconds, p.seconds, p.tempo, p.endTempo, p.span, p.quarters);
    // In quarter notes: 6/8 gives 6 * 4 / 8 = 3.
    const double length = p.num * 4.0 / p.denom;
    const double since = quarters - p.barQuarters;
    // A position a hair before a bar line counts as on it; the remainder then comes out just below
    // 0 and is raised to 0.
    const qint64 whole = Whole(std::floor((since + QuarterSlack) / length));
    *bar = p.bars + whole;
    *into = std::max(0.0, since - double(whole) * length);
    *point = &p;
}

void TimeMap::appendBeats(QString &out, double seconds) const
{
    // Also true for NaN, which appends nothing either.
    if (!(seconds >= 0))
        return;
    qint64 bar = 0;
    double into = 0;
    const Point *p = nullptr;
    barOf(seconds, &bar, &into, &p);
    const double beat = 4.0 / p->denom;
    // The slack can round up to a full bar: in 4/4, 3.999999995 quarter notes into the bar give
    // 400 hundredths. Without the carry below this would read as beat 5.
    qint64 hundredths = Whole(std::floor(into / beat * 100.0 + HundredthSlack));
    // Within the slack of a bar line the position is on it.
    if (hundredths >= qint64(p->num) * 100) {
        ++bar;
        hundredths = 0;
    }
    AppendDigits(out, bar - m_barsAtZero + 1 + m_startMeasure);
    out.append(QLatin1Char('.'));
    // 250 hundredths read as beat 3 and 50, since beats count from 1 and hundredths from 0.
    AppendDigits(out, hundredths / 100 + 1);
    out.append(QLatin1Char('.'));
    AppendDigits(out, hundredths % 100, 2);
}

void TimeMap::AppendLength(QString &out, double seconds)
{
    // Rounding before the split makes 59.9996 s read 1:00.000 and not 0:60.000. 3725.5 s reads
    // 1:02:05.500.
    const qint64 ms = Milliseconds(seconds);
    AppendSign(out, seconds, ms);
    const qint64 totalSeconds = ms / 1000;
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = totalSeconds / 60 % 60;
    if (hours > 0) {
        AppendDigits(out, hours);
        out.append(QLatin1Char(':'));
        AppendDigits(out, minutes, 2);
    } else {
        AppendDigits(out, minutes);
    }
    out.append(QLatin1Char(':'));
    AppendDigits(out, totalSeconds % 60, 2);
    out.append(QLatin1Char('.'));
    AppendDigits(out, ms % 1000, 3);
}

void TimeMap::appendClock(QString &out, double seconds) const
{
    AppendLength(out, seconds + m_startTime);
}

double TimeMap::frameRate() const
{
    // A base of 30 gives about 29.97 and 24 gives about 23.976. Value 2 has the slower rate
    // without dropped labels.
    return m_frameDrop == 1 || m_frameDrop == 2 ? m_frameBase * 1000.0 / 1001.0
                                                : double(m_frameBase);
}

bool TimeMap::dropFrame() const
{
    return m_frameDrop == 1 && (m_frameBase == 30 || m_frameBase == 60);
}

qint64 TimeMap::frameCount(double seconds) const
{
    // Rounded down, as a frame lasts until the next begins; the slack keeps a position on a
    // frame's edge from falling into the one before.
    return Whole(std::floor(std::fabs(seconds) * frameRate() + FrameSlack));
}

void TimeMap::appendTimecode(QString &out, double seconds) const
{
    const double t = seconds + m_startTime;
    qint64 frames = frameCount(t);
    AppendSign(out, t, frames);
    const bool dropFrame = this->dropFrame();
    if (dropFrame) {
        // Frame numbers 0 and 1 (0 to 3 at 60) are left out at the start of every minute but
        // each tenth, so that the labels keep to the clock at 1000/1001 of the rate.
        const qint64 dropped = m_frameBase / 15;
        const qint64 perMinute = qint64(m_frameBase) * 60 - dropped;
        const qint64 perTenMinutes = qint64(m_frameBase) * 600 - 9 * dropped;
        const qint64 tens = frames / perTenMinutes;
        const qint64 rest = frames % perTenMinutes;
        frames += 9 * dropped * tens;
        // The first minute of each ten keeps all its labels, hence the subtraction before
        // dividing. At 30, frame 1799 stays and reads 00:00:59;29, while 1800 becomes 1802 and
        // reads 00:01:00;02. Frame 17982 becomes 18000, which is 00:10:00;00.
        if (rest > dropped)
            frames += dropped * ((rest - dropped) / perMinute);
    }
    const qint64 base = m_frameBase;
    const qint64 totalSeconds = frames / base;
    AppendDigits(out, totalSeconds / 3600, 2);
    out.append(QLatin1Char(':'));
    AppendDigits(out, totalSeconds / 60 % 60, 2);
    out.append(QLatin1Char(':'));
    AppendDigits(out, totalSeconds % 60, 2);
    out.append(dropFrame ? QLatin1Char(';') : QLatin1Char(':'));
    AppendDigits(out, frames % base, 2);
}

void TimeMap::appendRuler(QString &out, double seconds) const
{
    if (rulerInBeats()) {
        appendBeats(out, seconds);
        return;
    }
    switch (m_timeMode) {
    case 3: {
        const double t = seconds + m_startTime;
        const qint64 ms = Milliseconds(t);
        AppendSign(out, t, ms);
        AppendDigits(out, ms / 1000);
        out.append(QLatin1Char('.'));
        AppendDigits(out, ms % 1000, 3);
        return;
    }
    case 4:
        // Counted from position 0, without the start time that the other forms in this switch add.
        AppendDigits(out, Whole(std::floor(seconds * m_sampleRate + 0.5)));
        return;
    case 5:
        appendTimecode(out, seconds);
        return;
    case 8: {
        const double t = seconds + m_startTime;
        // The plain number of frames elapsed, without the label skipping of drop-frame timecode.
        const qint64 frames = frameCount(t);
        AppendSign(out, t, frames);
        AppendDigits(out, frames);
        return;
    }
    default:
        appendClock(out, seconds);
        return;
    }
}

QString TimeMap::beatsText(double seconds) const
{
    QString out;
    appendBeats(out, seconds);
    return out;
}

QString TimeMap::clockText(double seconds) const
{
    QString out;
    appendClock(out, seconds);
    return out;
}

QString TimeMap::timecodeText(double seconds) const
{
    QString out;
    appendTimecode(out, seconds);
    return out;
}

QString TimeMap::rulerText(double seconds) const
{
    QString out;
    appendRuler(out, seconds);
    return out;
}

QString TimeMap::clockAndBarText(double seconds) const
{
    QString out;
    appendClock(out, seconds);
    // The same test as in appendBeats, which would otherwise leave empty brackets.
    if (seconds >= 0) {
        out.append(QStringLiteral(" (bar "));
        appendBeats(out, seconds);
        out.append(QLatin1Char(')'));
    }
    return out;
}

QString TimeMap::LengthText(double seconds)
{
    QString out;
    AppendLength(out, seconds);
    return out;
}

QString TimeMap::startTempoText() const
{
    const Point &p = pointAt(0);
    // A ramp that began before 0 is partly through by then: from 100 at -2 s to 140 at 2 s gives
    // 120.
    const double tempo
        = p.span > 0 ? p.tempo + (p.endTempo - p.tempo) * (0 - p.seconds) / p.span : p.tempo;
    return TempoNumberText(tempo) + QStringLiteral(" BPM ") + QString::number(p.num)
        + QLatin1Char('/') + QString::number(p.denom);
}

qint64 TimeMap::startMeasure() const
{
    // Widened before the addition, so the greatest qint32 does not overflow.
    return 1 + qint64(m_startMeasure);
}

QString TimeMap::frameRateText() const
{
    QString text = QString::number(frameRate(), 'f', 3);
    // Three decimals put a point in the text, and the zeros are cut no further than that: 30.000
    // becomes 30 and not 3.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (dropFrame())
        text.append(DropFrameMark);
    return text;
}

bool TimeMap::rulerInBeats() const
{
    return m_timeMode == 1 || m_timeMode == 2 || m_timeMode == 6 || m_timeMode == 7;
}

QString TimeMap::rulerName() const
{
    if (rulerInBeats())
        return QStringLiteral("Measures.Beats");
    // These cases must match those of appendRuler, or the name would not fit the values shown.
    switch (m_timeMode) {
    case 3:
        return QStringLiteral("Seconds");
    case 4:
        return QStringLiteral("Samples");
    case 5:
        return QStringLiteral("Timecode");
    case 8:
        return QStringLiteral("Frames");
    default:
        return QStringLiteral("Minutes:Seconds");
    }
}

} // namespace mixscribe
