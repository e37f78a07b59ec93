#pragma once

#include "projectmodel.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace mixscribe {

/// The three display preferences the value formats read at every conversion. The texts are the
/// words the preferences dialog offers: ListSeparator "<BR>", "Space", "Comma" or "Tab";
/// DateFormat and TimeFormat "Short" or "Long". Values are compared exactly, letter case included.
struct DisplayPreferences
{
    QString ListSeparator = QStringLiteral("<BR>");
    QString DateFormat = QStringLiteral("Short");
    QString TimeFormat = QStringLiteral("Short");
};

/// How values are written into a page, chosen by the template's file name: as they stand
/// (".txt"), HTML-escaped (".htm", ".html" and any other name), or in the form of a data format.
enum class ValueEscaping { None, Html, Csv, Tsv, Markdown, Json };

/// Whether a token's value is written in the data format as a whole (one CSV field, one JSON
/// string's content ...) once it is made, rather than each text from the project escaped as it
/// is appended: a list, a date and time, a number with the locale's decimal comma are each one
/// value.
inline bool FormatsWholeValues(ValueEscaping escaping)
{
    return escaping > ValueEscaping::Html;
}

/// Appends `text` to `out` as `escaping` says; for the data formats (FormatsWholeValues) as it
/// stands, as AppendFormattedValue writes the whole value later.
void AppendValueText(QString &out, QStringView text, ValueEscaping escaping);

/// Appends a whole value in a data format: AppendCsvField, AppendTsvValue,
/// AppendMarkdownEscaped or AppendJsonStringContent; else as AppendValueText.
void AppendFormattedValue(QString &out, QStringView value, ValueEscaping escaping);

/// The line break the data formats take between the lines of one value (the notes, a list
/// with the "<BR>" separator), which each writes in its own way: inside the field in CSV, as a
/// space in TSV, "\n" in JSON, "<br>" in Markdown.
inline constexpr char16_t ValueLineBreak = u'\n';

/// Locale texts come from the default QLocale() at the time of the call.

/// Gain as decibels: "-inf" for silence, "+6.00db", "0.00db", "-19.93db" (6 dB per doubling,
/// rounded half away from zero on the exact value). A negative gain shows its magnitude; a value
/// just below zero keeps its sign ("-0.00db").
QString FormatDb(float gain);
/// Pan as "C", "L 33%" or "R 100%".
QString FormatPan(float pan);
/// Seconds as "h:mm:ss" time of day (whole days drop away, halves go to the even second); a
/// negative time is "-" followed by the text of its magnitude. A single (a position, a length)
/// widens exactly; sums and differences of them are made in double precision.
QString FormatSeconds(double seconds);

/// A whole number in decimal digits, at least `width` of them (zeros before), '-' before a
/// negative one, whatever the locale; without a string of its own, for the many numbers of a
/// page.
inline void AppendDigits(QString &out, qint64 n, int width = 1)
{
    char16_t digits[24];
    int k = 24;
    const bool negative = n < 0;
    quint64 v = negative ? 0 - quint64(n) : quint64(n);
    do {
        digits[--k] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (24 - k < width)
        digits[--k] = u'0';
    if (negative)
        digits[--k] = u'-';
    out.append(QStringView(digits + k, 24 - k));
}

/// Seconds as the chapter lists of podcasts and videos write a start: "m:ss" below an hour,
/// "h:mm:ss" from an hour on, whole seconds rounded down, ':' whatever the locale; a negative or
/// unknown time is "0:00".
void AppendChapterTime(QString &out, double seconds);

/// The locale texts the number formats need, taken once so that a long run does not ask the
/// locale for every value.
struct NumberTexts
{
    QString decimalPoint;
    QString timeSeparator;
    static NumberTexts FromLocale();
};

/// `value` in the "##0.00" pattern: "-" when negative (also when it rounds to zero), the whole
/// part without grouping, the locale's decimal separator and two decimals, rounded half away
/// from zero on the exact binary value.
QString FormatTwoDecimals(double value);
void AppendTwoDecimals(QString &out, double value, const NumberTexts &texts);

/// FormatDb, FormatPan and FormatSeconds appending to `out`.
void AppendDb(QString &out, float gain, const NumberTexts &texts);
void AppendPan(QString &out, float pan);
void AppendSeconds(QString &out, double seconds, const NumberTexts &texts);

/// The date of `now` in the locale's short date format when prefs.DateFormat is "Short", else in
/// its long format.
QString CurrentDateText(const DisplayPreferences &prefs, const QDateTime &now);
/// The time of `now` as 24-hour "HH:mm" (with the locale's time separator) when
/// prefs.TimeFormat is "Short", else in the locale's long time format.
QString CurrentTimeText(const DisplayPreferences &prefs, const QDateTime &now);
/// The separator prefs.ListSeparator stands for: "<BR>", " ", tab, "," or (any other value) ", ".
QString ListSeparatorText(const DisplayPreferences &prefs);
/// ListSeparatorText, with "<BR>" as ValueLineBreak for the data formats.
QString ListSeparatorText(const DisplayPreferences &prefs, ValueEscaping escaping);
/// The locale's time separator, taken from its short time format (":" when it has none).
QString TimeSeparatorText();

/// `word` when `flag` is exactly -1, else empty.
QString FlagText(Flag flag, const QString &word);
/// `word` when `flag` is exactly 0, else empty.
QString ActiveText(Flag flag, const QString &word);

/// Tempo as "97.5 BPM 4/4" (at most seven significant digits, locale decimal separator).
QString TempoText(const ProjectInfoRec &info);
/// The number of TempoText alone: "97.5", "120".
QString TempoNumberText(double tempo);
/// The notes with every "|" removed; with Html escaping each piece between "<br>" is escaped and
/// the "<br>" kept as markup; for the data formats the "<br>" become ValueLineBreak.
QString NotesText(const QString &notes, ValueEscaping escaping);

/// Notes of a track or an item (lines joined by "\n") appended to `out`: each line as
/// `escaping` says, joined by the line break of the project notes ("<br>"; ValueLineBreak for
/// the data formats, as in NotesText).
void AppendNoteLines(QString &out, QStringView notes, ValueEscaping escaping);

/// The render format as the page names it: "WAV 24-bit", "WAV 32-bit float", "FLAC 16-bit",
/// "MP3"; empty when the project has no render configuration.
QString RenderFormatText(const RenderRec &render);
/// The render sample rate: "48000 Hz", or "project rate" for 0.
QString RenderRateText(int sampleRate);

/// A track's recording input as REAPER codes it (`RecInput`): "None" below 0; MIDI inputs as
/// "MIDI: all devices, all channels", "MIDI: virtual keyboard, channel 3", "MIDI: device 2, ...";
/// audio and loopback inputs as "Input 3", "Inputs 1/2", "Inputs 1-8" (a multichannel input of
/// the track's `channels`), "Loopback 1", "Loopbacks 1/2".
QString InputText(qint32 input, qint32 channels);
/// Monitoring (`RecMonitor`): 1 "On", 2 "Auto", anything else "Off".
QString MonitorText(qint32 monitor);
/// Where a send, receive or hardware output taps its track: 1 "Pre-FX", 2 and 3 "Post-FX",
/// anything else "Post-fader".
QString RouteModeText(qint32 mode);
/// A track's automation mode (`AutomationMode`): 0 "Trim/Read", 1 "Read", 2 "Touch", 3 "Write",
/// 4 "Latch", 5 "Latch Preview"; another value as its number.
QString AutomationModeText(qint32 mode);
/// A hardware output as REAPER codes it (`Output`): "Outputs 1/2", "Output 3" (mono),
/// "Loopbacks 1/2", "Loopback 3".
QString HardwareOutputText(qint32 output);

/// The names of track `track`'s effects (items), joined with the list separator. With Html
/// escaping each name is escaped; the separator stays as it is.
QString FxListText(const ProjectModel &model, int track, const DisplayPreferences &prefs,
    ValueEscaping escaping = ValueEscaping::None);
QString ItemListText(const ProjectModel &model, int track, const DisplayPreferences &prefs,
    ValueEscaping escaping = ValueEscaping::None);
/// The track's sends (receives) as "Trk <peer>:<peer name>", joined with the list separator.
QString SendListText(const ProjectModel &model, int track, const DisplayPreferences &prefs,
    ValueEscaping escaping = ValueEscaping::None);
QString ReceiveListText(const ProjectModel &model, int track, const DisplayPreferences &prefs,
    ValueEscaping escaping = ValueEscaping::None);

/// Whether `track` is a row of the track table (0 .. TrackRows).
bool ValidTrackRow(int track);
/// The track's counts, kept within the table capacities.
int FxCountOf(const TrackRec &track);
int ItemCountOf(const TrackRec &track);
int RouteCountOf(const TrackRec &track);

/// The name of the track that a route's PeerTrack text names; empty when the text is no track
/// row number.
const QString &PeerTrackName(const ProjectModel &model, const QString &peerTrack);

} // namespace mixscribe
