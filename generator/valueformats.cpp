/*
 * Turns values of a project model (gains, pans, times, tempo, inputs, routes, notes, lists of
 * names) into the text shown on a page. The Append functions write into the caller's string, and
 * those that need locale texts take them ready-made in a NumberTexts; the Format functions wrap
 * them for a single value. Html text is escaped piece by piece as it is appended, so that
 * separators and breaks stay markup. For Csv, Tsv, Markdown and Json the pieces stay raw, and
 * AppendFormattedValue must encode the finished value once, as the last step. The list functions
 * check the track row before they index the model and loop over counts kept within the table
 * capacities.
 */
#include "valueformats.h"

#include "textsubst.h"

#include <QLocale>

#include <cmath>

namespace mixscribe {

void AppendValueText(QString &out, QStringView text, ValueEscaping escaping)
{
    // Csv, Tsv, Markdown and Json share the plain branch with None: a piece encoded here would be
    // encoded a second time with the whole value.
    if (escaping == ValueEscaping::Html)
        AppendHtmlEscaped(out, text);
    else
        out.append(text);
}

void AppendFormattedValue(QString &out, QStringView value, ValueEscaping escaping)
{
    switch (escaping) {
    case ValueEscaping::Csv:
        AppendCsvField(out, value);
        break;
    case ValueEscaping::Tsv:
        AppendTsvValue(out, value);
        break;
    case ValueEscaping::Markdown:
        AppendMarkdownEscaped(out, value);
        break;
    case ValueEscaping::Json:
        AppendJsonStringContent(out, value);
        break;
    // None and Html end up here. A value whose pieces were already appended with Html must not
    // pass through again, or its escapes would themselves be escaped.
    default:
        AppendValueText(out, value, escaping);
        break;
    }
}

namespace {

// 24 / ln 16 is exactly 6 / ln 2 in double arithmetic; written as the format defines it.
const double DecibelFactor = 24.0 / std::log(16.0);
const QLatin1StringView SilenceText("-inf");
const QLatin1StringView DecibelSuffix("db");
const QLatin1StringView CentreText("C");
const QLatin1StringView LeftText("L ");
const QLatin1StringView RightText("R ");
const QLatin1StringView PercentText("%");
const QLatin1StringView NotNumberText("nan");
const QLatin1StringView InfinityText("inf");
const QLatin1StringView RouteElementText("Trk ");
const QLatin1StringView RouteNameSeparator(":");
const QLatin1StringView SendDirection("S");
const QLatin1StringView ReceiveDirection("R");
// NotesText searches for this spelling with letter case, while ListSeparatorText compares without
// it because its table holds "<BR>".
const QLatin1StringView NotesLineBreak("<br>");
const QLatin1StringView NotesRemoved("|");
const QLatin1StringView ShortWord("Short");
const QLatin1StringView TempoMiddle(" BPM ");
const QLatin1StringView TimeSigSlash("/");

struct SeparatorChoice
{
    QLatin1StringView preference;
    QLatin1StringView separator;
};
// Searched from the top by ListSeparatorText. A text that equals no `preference` gets
// OtherSeparator, so "Comma" gives a bare "," but "comma" gives ", ".
const SeparatorChoice Separators[] = {
    { QLatin1StringView("<BR>"), QLatin1StringView("<BR>") },
    { QLatin1StringView("Space"), QLatin1StringView(" ") },
    { QLatin1StringView("Tab"), QLatin1StringView("\t") },
    { QLatin1StringView("Comma"), QLatin1StringView(",") },
};
const QLatin1StringView OtherSeparator(", ");

// Rounds a finite, non-negative value to a whole number of hundredths, halves away from zero,
// on its exact binary value: s * 100 is split into its rounded product and the exact error of
// that rounding, so a product that rounds onto .5 is not mistaken for a tie.
qint64 RoundHundredths(double s)
{
    const double p = s * 100.0;
    // fma rounds only once, so this is exactly what the product above lost. The double nearest
    // 0.615 lies just below it; its product rounds to 61.5, `err` is about -8.9e-16, and the
    // result is 61, not 62.
    const double err = std::fma(s, 100.0, -p);
    const double whole = std::floor(p);
    const double halfDiff = (p - whole) - 0.5;
    qint64 n = qint64(whole);
    // A true tie has both terms at zero and goes up: 0.125 gives 12.5 and becomes 13.
    if (halfDiff + err >= 0)
        ++n;
    return n;
}

// `n` must lie in 0 to 99, as each digit is made by adding to '0': 100 would give ':' as its first
// character.
void AppendTwoDigits(QString &out, int n)
{
    out.append(QChar(char16_t(u'0' + n / 10)));
    out.append(QChar(char16_t(u'0' + n % 10)));
}

// Whole number rounded half away from zero; only used for values of zero or more.
void AppendWholeRounded(QString &out, double v)
{
    const double r = std::round(v);
    // Below this bound the value fits a qint64, whose limit is about 9.22e18; larger ones are
    // written by QString::number in full, without an exponent.
    if (r < 9.0e18)
        AppendDigits(out, qint64(r));
    else
        out.append(QString::number(r, 'f', 0));
}

void AppendTwoDecimalsMagnitude(QString &out, double magnitude, const NumberTexts &texts)
{
    // Rounding to one count of hundredths before splitting lets the decimals carry into the whole
    // part: 1.996 becomes 200 and then "2.00", never "1.100".
    const qint64 n = RoundHundredths(magnitude);
    AppendDigits(out, n / 100);
    out.append(texts.decimalPoint);
    AppendTwoDigits(out, int(n % 100));
}

} // namespace

void AppendTwoDecimals(QString &out, double value, const NumberTexts &texts)
{
    // NaN has to leave first: it is neither below zero nor infinite, so it would otherwise reach
    // the conversion to an integer.
    if (std::isnan(value)) {
        out.append(NotNumberText);
        return;
    }
    // The sign is taken before rounding, and negative zero does not compare below zero, so it is
    // written "0.00".
    if (value < 0)
        out.append(QLatin1Char('-'));
    if (std::isinf(value))
        out.append(InfinityText);
    else
        AppendTwoDecimalsMagnitude(out, std::fabs(value), texts);
}

QString FormatTwoDecimals(double value)
{
    QString out;
    AppendTwoDecimals(out, value, NumberTexts::FromLocale());
    return out;
}

// A snapshot: a later change of the default locale does not reach texts already taken, so take a
// new one for each run.
NumberTexts NumberTexts::FromLocale()
{
    const QLocale locale;
    NumberTexts texts;
    texts.decimalPoint = locale.decimalPoint();
    texts.timeSeparator = TimeSeparatorText();
    return texts;
}

void AppendDb(QString &out, float gain, const NumberTexts &texts)
{
    // The logarithm of zero would come out as "-infdb"; silence is written without the suffix
    // instead. Negative zero compares equal and is caught too.
    if (gain == 0) {
        out.append(SilenceText);
        return;
    }
    // A polarity-inverted gain has the level of its magnitude.
    const double x = std::log(std::fabs(double(gain))) * DecibelFactor;
    if (std::isnan(x)) {
        out.append(NotNumberText);
        out.append(DecibelSuffix);
        return;
    }
    // The sign follows the level before rounding. A gain of 2 gives "+6.00db", 0.5 gives
    // "-6.00db", and exactly 1 gives a level of zero with no sign.
    if (x > 0)
        out.append(QLatin1Char('+'));
    else if (x < 0)
        out.append(QLatin1Char('-'));
    // Zero gain has already returned, so only an infinite gain gets here and the text is "+infdb".
    if (std::isinf(x)) {
        out.append(InfinityText);
        out.append(DecibelSuffix);
        return;
    }
    AppendTwoDecimalsMagnitude(out, std::fabs(x), texts);
    out.append(DecibelSuffix);
}

void AppendPan(QString &out, float pan)
{
    if (std::isnan(pan)) {
        out.append(NotNumberText);
        return;
    }
    if (pan == 0) {
        out.append(CentreText);
        return;
    }
    // The side is chosen from the pan itself, not from the rounded percentage, so a pan of 0.001
    // reads "R 0%" and not "C".
    out.append(pan < 0 ? LeftText : RightText);
    // The percentage is a single first, as the pan is.
    const float percent = float(std::fabs(double(pan)) * 100.0);
    // Tested on the percentage, as a finite pan near the top of the float range can overflow when
    // multiplied by 100.
    if (std::isinf(percent))
        out.append(InfinityText);
    else
        AppendWholeRounded(out, double(percent));
    out.append(PercentText);
}

void AppendSeconds(QString &out, double seconds, const NumberTexts &texts)
{
    if (std::isnan(seconds)) {
        out.append(NotNumberText);
        return;
    }
    // The sign comes from the unrounded time, so -0.2 is written as "-0" followed by zero minutes
    // and seconds.
    if (seconds < 0)
        out.append(QLatin1Char('-'));
    if (std::isinf(seconds)) {
        out.append(InfinityText);
        return;
    }
    // nearbyint in the default rounding mode takes a half to the even neighbour.
    const double whole = std::nearbyint(std::fabs(seconds));
    // Rounding comes before the split, so no field can show 60: 59.6 becomes one minute, and
    // 86399.7 becomes a whole day and wraps to zero. Taking the remainder while still a double
    // keeps the conversion in range for a time of any size.
    const qint64 ofDay = qint64(std::fmod(whole, 86400.0));
    AppendDigits(out, ofDay / 3600);
    out.append(texts.timeSeparator);
    AppendTwoDigits(out, int(ofDay / 60 % 60));
    out.append(texts.timeSeparator);
    AppendTwoDigits(out, int(ofDay % 60));
}

void AppendChapterTime(QString &out, double seconds)
{
    // A chapter starts at the whole second its marker falls in, so that it never starts after
    // it; a position before the start, or none, is the start.
    const double whole
        = std::isfinite(seconds) && seconds > 0 ? std::floor(std::min(seconds, 1e15)) : 0.0;
    // The cap of 1e15 above keeps this conversion within a qint64; NaN and infinity fail the
    // isfinite test and count as zero.
    const qint64 total = qint64(whole);
    // Minutes are padded only after an hour: 125.9 gives "2:05" and 3725.9 gives "1:02:05".
    if (total >= 3600) {
        AppendDigits(out, total / 3600);
        out.append(QLatin1Char(':'));
        AppendTwoDigits(out, int(total / 60 % 60));
    } else {
        AppendDigits(out, total / 60);
    }
    out.append(QLatin1Char(':'));
    AppendTwoDigits(out, int(total % 60));
}

QString FormatDb(float gain)
{
    QString out;
    AppendDb(out, gain, NumberTexts::FromLocale());
    return out;
}

QString FormatPan(float pan)
{
    QString out;
    AppendPan(out, pan);
    return out;
}

QString FormatSeconds(double seconds)
{
    QString out;
    AppendSeconds(out, seconds, NumberTexts::FromLocale());
    return out;
}

// The separator is whatever stands between the first run of hour letters and the next 'm', without
// quote marks: "HH.mm" gives "." and "HH'h'mm" gives "h".
QString TimeSeparatorText()
{
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    qsizetype i = 0;
    // Skips anything before the hour, such as an AM/PM marker that a locale puts first.
    while (i < format.size() && format[i] != u'h' && format[i] != u'H')
        ++i;
    while (i < format.size() && (format[i] == u'h' || format[i] == u'H'))
        ++i;
    QString separator;
    for (; i < format.size() && format[i] != u'm'; ++i) {
        if (format[i] != u'\'')
            separator.append(format[i]);
    }
    // Covers a format without an hour or a minute letter, where `i` runs to the end, and one where
    // the minutes follow the hour directly.
    if (separator.isEmpty() || i >= format.size())
        return QStringLiteral(":");
    return separator;
}

QString CurrentDateText(const DisplayPreferences &prefs, const QDateTime &now)
{
    const QLocale locale;
    return locale.toString(
        now.date(), prefs.DateFormat == ShortWord ? QLocale::ShortFormat : QLocale::LongFormat);
}

QString CurrentTimeText(const DisplayPreferences &prefs, const QDateTime &now)
{
    const QLocale locale;
    // Built from the digits of `now` instead of a locale pattern, so it stays 24-hour and padded:
    // five past nine is "09" and "05" around the separator. Any text but exactly "Short" takes the
    // long format.
    if (prefs.TimeFormat == ShortWord) {
        QString out;
        const QTime time = now.time();
        AppendTwoDigits(out, time.hour());
        out.append(TimeSeparatorText());
        AppendTwoDigits(out, time.minute());
        return out;
    }
    // Through the date-time so that a zone in the long format is the one of `now`.
    return locale.toString(now, locale.timeFormat(QLocale::LongFormat));
}

QString ListSeparatorText(const DisplayPreferences &prefs)
{
    for (const SeparatorChoice &choice : Separators) {
        if (prefs.ListSeparator == choice.preference)
            return choice.separator;
    }
    return OtherSeparator;
}

QString ListSeparatorText(const DisplayPreferences &prefs, ValueEscaping escaping)
{
    QString separator = ListSeparatorText(prefs);
    // None and Html keep "<BR>" as it stands. In a data format it would end up as literal text in
    // the value, so it becomes the break that the final encoding knows how to write.
    if (FormatsWholeValues(escaping) && separator.compare(NotesLineBreak, Qt::CaseInsensitive) == 0)
        separator = QString(QChar(ValueLineBreak));
    return separator;
}

QString FlagText(Flag flag, const QString &word)
{
    // Together with ActiveText this leaves a third case: a flag that is neither -1 nor 0 gives an
    // empty text from both.
    return flag == FlagTrue ? word : QString();
}

QString ActiveText(Flag flag, const QString &word)
{
    return flag == FlagFalse ? word : QString();
}

QString TempoNumberText(double tempo)
{
    QLocale locale;
    // Adds to the locale's own options, so that a tempo of 1000 or more shows no grouping mark.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // Seven significant digits hide the noise of a widened single: 97.3 held as a float is about
    // 97.300003 and still prints as 97.3.
    return locale.toString(tempo, 'g', 7);
}

QString TempoText(const ProjectInfoRec &info)
{
    return TempoNumberText(double(info.Tempo)) + TempoMiddle + QString::number(info.TimeSigNum)
        + TimeSigSlash + QString::number(info.TimeSigDenom);
}

namespace {

const QLatin1StringView NoInputText("None");
const QLatin1StringView MidiText("MIDI: ");
const QLatin1StringView AllDevicesText("all devices");
const QLatin1StringView VirtualKeyboardText("virtual keyboard");
const QLatin1StringView DeviceText("device ");
const QLatin1StringView AllChannelsText(", all channels");
const QLatin1StringView ChannelText(", channel ");
const QLatin1StringView InputWord("Input");
const QLatin1StringView LoopbackWord("Loopback");
const QLatin1StringView OutputWord("Output");
const QLatin1StringView PluralEnding("s ");
const QLatin1StringView PairSlash("/");
const QLatin1StringView RangeDash("-");
const QLatin1StringView MonitorOnText("On");
const QLatin1StringView MonitorAutoText("Auto");
const QLatin1StringView MonitorOffText("Off");
const QLatin1StringView PreFxText("Pre-FX");
const QLatin1StringView PostFxText("Post-FX");
const QLatin1StringView PostFaderText("Post-fader");

constexpr qint32 MidiInputBit = 4096;
constexpr qint32 MultichannelInputBit = 2048;
constexpr qint32 StereoInputBit = 1024;
// For inputs loopback is a range, slots 512 to 1023 of the low ten bits; for outputs the same
// number is a flag above a nine-bit channel.
constexpr qint32 LoopbackInputFirst = 512;
constexpr qint32 LoopbackOutputBit = 512;
// The same bit has the opposite sense for an input, where 1024 marks a stereo pair.
constexpr qint32 MonoOutputBit = 1024;

// "Input 3", "Inputs 3/4" or "Inputs 3-10": `word` names one channel; the plural forms join
// their first and last channel. Sums are made wide so that no count can overflow.
QString ChannelsText(QLatin1StringView word, qint64 first, qint64 last, QLatin1StringView join)
{
    QString out = word;
    // An empty `join` selects the singular form, and `last` is then ignored.
    if (join.isEmpty()) {
        out.append(QLatin1Char(' '));
        out.append(QString::number(first));
        return out;
    }
    out.append(PluralEnding);
    out.append(QString::number(first));
    out.append(join);
    out.append(QString::number(last));
    return out;
}

} // namespace

QString InputText(qint32 input, qint32 channels)
{
    if (input < 0)
        return NoInputText;
    // This test must come before the audio flags, because the MIDI device field covers bits 5 to
    // 10 and so overlaps StereoInputBit.
    if (input & MidiInputBit) {
        const int channel = input & 31;
        // Devices are stored from 0 and shown from 1: 4131 is 4096 + 32 + 3, so device 1 and
        // channel 3 give "MIDI: device 2, channel 3".
        const int device = (input >> 5) & 63;
        QString out = MidiText;
        // Files up to REAPER 6 write a five-bit device field, where "all" is 31 and the
        // virtual keyboard 30; later ones six bits, 63 and 62.
        if (device == 63 || device == 31)
            out.append(AllDevicesText);
        else if (device == 62 || device == 30)
            out.append(VirtualKeyboardText);
        else
            out.append(DeviceText + QString::number(device + 1));
        if (channel == 0)
            out.append(AllChannelsText);
        else
            out.append(ChannelText + QString::number(channel));
        return out;
    }
    const qint32 slot = input & 1023;
    const bool loopback = slot >= LoopbackInputFirst;
    // Both ranges start again at 1: slot 2 is "Input 3" and slot 512 is "Loopback 1". With the
    // stereo bit, 1024 + 2 gives "Inputs 3/4".
    const qint64 first = (loopback ? slot - LoopbackInputFirst : slot) + 1;
    const QLatin1StringView word = loopback ? LoopbackWord : InputWord;
    // Multichannel wins when both width bits are set. With 8 channels, 2048 gives "Inputs 1-8".
    if (input & MultichannelInputBit)
        return ChannelsText(word, first, first + qint64(channels) - 1, RangeDash);
    if (input & StereoInputBit)
        return ChannelsText(word, first, first + 1, PairSlash);
    return ChannelsText(word, first, first, QLatin1StringView());
}

QString MonitorText(qint32 monitor)
{
    return monitor == 1 ? QString(MonitorOnText)
        : monitor == 2  ? QString(MonitorAutoText)
                        : QString(MonitorOffText);
}

QString RouteModeText(qint32 mode)
{
    return mode == 1             ? QString(PreFxText)
        : mode == 2 || mode == 3 ? QString(PostFxText)
                                 : QString(PostFaderText);
}

QString AutomationModeText(qint32 mode)
{
    static const QLatin1StringView words[] = { QLatin1StringView("Trim/Read"),
        QLatin1StringView("Read"), QLatin1StringView("Touch"), QLatin1StringView("Write"),
        QLatin1StringView("Latch"), QLatin1StringView("Latch Preview") };
    // The bound must match the length of `words`, so a new mode needs both changed; an unknown
    // mode shows its number instead of reading past the table.
    return mode >= 0 && mode < 6 ? QString(words[mode]) : QString::number(mode);
}

QString HardwareOutputText(qint32 output)
{
    // The mask leaves out the loopback bit, so loopbacks also count from 1: 512 gives "Loopbacks
    // 1/2", and 1024 + 512 + 2 gives "Loopback 3".
    const qint64 first = (output & 511) + 1;
    const QLatin1StringView word = output & LoopbackOutputBit ? LoopbackWord : OutputWord;
    if (output & MonoOutputBit)
        return ChannelsText(word, first, first, QLatin1StringView());
    return ChannelsText(word, first, first + 1, PairSlash);
}

QString NotesText(const QString &notes, ValueEscaping escaping)
{
    if (escaping == ValueEscaping::None) {
        QString out = notes;
        out.remove(NotesRemoved);
        return out;
    }
    if (FormatsWholeValues(escaping)) {
        QString out = notes;
        out.remove(NotesRemoved);
        out.replace(NotesLineBreak, QString(QChar(ValueLineBreak)));
        return out;
    }
    QString out;
    out.reserve(notes.size());
    // Splitting before escaping keeps the breaks as markup: "a<br>b&c" becomes "a<br>b&amp;c",
    // where escaping the whole text would turn the break into visible characters.
    qsizetype from = 0;
    for (;;) {
        const qsizetype br = notes.indexOf(NotesLineBreak, from);
        QString piece = notes.mid(from, br < 0 ? -1 : br - from);
        piece.remove(NotesRemoved);
        AppendHtmlEscaped(out, piece);
        // Leaving only after the append writes the text behind the last break; empty notes pass
        // through once and stay empty.
        if (br < 0)
            break;
        out.append(NotesLineBreak);
        from = br + NotesLineBreak.size();
    }
    return out;
}

void AppendNoteLines(QString &out, QStringView notes, ValueEscaping escaping)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = notes.indexOf(u'\n', from);
        // Unlike NotesText, this keeps any "|" in the line. A trailing newline gives a final break
        // followed by an empty piece.
        AppendValueText(out, notes.mid(from, end < 0 ? -1 : end - from), escaping);
        if (end < 0)
            return;
        // The data formats write the whole value later, each with its own line break.
        if (FormatsWholeValues(escaping))
            out.append(QChar(ValueLineBreak));
        else
            out.append(NotesLineBreak);
        from = end + 1;
    }
}

QString RenderFormatText(const RenderRec &render)
{
    // The reader sets a depth only for WAV and FLAC, so other formats leave here with their bare
    // name.
    if (render.BitDepth == 0)
        return render.Format;
    QString text = render.Format + QStringLiteral(" %1-bit").arg(render.BitDepth);
    // WAV keeps 32 and 64 bits as floating point; FLAC's are integers.
    if (render.Format == QLatin1StringView("WAV") && render.BitDepth >= 32)
        text += QStringLiteral(" float");
    return text;
}

QString RenderRateText(int sampleRate)
{
    return sampleRate == 0 ? QStringLiteral("project rate")
                           : QStringLiteral("%1 Hz").arg(sampleRate);
}

const QString &PeerTrackName(const ProjectModel &model, const QString &peerTrack)
{
    // The result is a reference, so the empty name needs storage that outlives the call.
    static const QString none;
    bool ok = false;
    const int peer = peerTrack.toInt(&ok);
    // An empty or non-numeric text fails the conversion and a number outside the table fails the
    // range, so the model is indexed only with a valid row.
    if (!ok || peer < 0 || peer > ProjectModel::TrackRows)
        return none;
    return model.Tracks(peer).Name;
}

namespace {

void AppendValue(QString &out, QStringView text, ValueEscaping escaping)
{
    if (escaping == ValueEscaping::Html)
        AppendHtmlEscaped(out, text);
    else
        out.append(text);
}

template<typename NameOf>
QString JoinNames(int count, const QString &separator, ValueEscaping escaping, NameOf nameOf)
{
    QString out;
    // `nameOf` is called with numbers from 1 to `count`, never 0. The separator is appended
    // unescaped, so that "<BR>" works as markup in Html.
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            out.append(separator);
        AppendValue(out, nameOf(n), escaping);
    }
    return out;
}

QString RouteListText(const ProjectModel &model, int track, const DisplayPreferences &prefs,
    ValueEscaping escaping, QLatin1StringView direction)
{
    if (!ValidTrackRow(track))
        return QString();
    const QString separator = ListSeparatorText(prefs, escaping);
    const int count = RouteCountOf(model.Tracks(track));
    QString out;
    // A flag is needed rather than `n > 1`: sends and receives share one table, so the first match
    // may come after skipped routes, which must not leave a leading separator.
    bool first = true;
    for (int n = 1; n <= count; ++n) {
        const RouteRec &route = model.Routes(track, n);
        if (route.Direction != direction)
            continue;
        if (!first)
            out.append(separator);
        first = false;
        out.append(RouteElementText);
        AppendValue(out, route.PeerTrack, escaping);
        out.append(RouteNameSeparator);
        AppendValue(out, PeerTrackName(model, route.PeerTrack), escaping);
    }
    return out;
}

} // namespace

bool ValidTrackRow(int track)
{
    // Both ends are valid rows. Callers rely on this check before asking the model for a track.
    return track >= 0 && track <= ProjectModel::TrackRows;
}

int FxCountOf(const TrackRec &track)
{
    // A negative count becomes 0 and an oversized one MaxFx, so loops from 1 to the result stay
    // within the effects table whatever the project file claimed.
    return qBound(0, int(track.FxCount), ProjectModel::MaxFx);
}

int ItemCountOf(const TrackRec &track)
{
    return qBound(0, int(track.ItemCount), ProjectModel::MaxItems);
}

int RouteCountOf(const TrackRec &track)
{
    return qBound(0, int(track.RouteCount), ProjectModel::MaxRoutes);
}

QString FxListText(
    const ProjectModel &model, int track, const DisplayPreferences &prefs, ValueEscaping escaping)
{
    if (!ValidTrackRow(track))
        return QString();
    // The row has been checked by now, as the count is read from the track. The lambda's explicit
    // return type hands each name over by reference instead of copying it.
    return JoinNames(FxCountOf(model.Tracks(track)), ListSeparatorText(prefs, escaping), escaping,
        [&](int n) -> const QString & { return model.Fx(track, n).Name; });
}

QString ItemListText(
    const ProjectModel &model, int track, const DisplayPreferences &prefs, ValueEscaping escaping)
{
    if (!ValidTrackRow(track))
        return QString();
    return JoinNames(ItemCountOf(model.Tracks(track)), ListSeparatorText(prefs, escaping), escaping,
        [&](int n) -> const QString & { return model.Items(track, n).Name; });
}

QString SendListText(
    const ProjectModel &model, int track, const DisplayPreferences &prefs, ValueEscaping escaping)
{
    return RouteListText(model, track, prefs, escaping, SendDirection);
}

QString ReceiveListText(
    const ProjectModel &model, int track, const DisplayPreferences &prefs, ValueEscaping escaping)
{
    return RouteListText(model, track, prefs, escaping, ReceiveDirection);
}

} // namespace mixscribe
