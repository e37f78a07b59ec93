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

/// Whether texts taken from the project are written as HTML (escaped) or as they stand.
enum class ValueEscaping { None, Html };

/// Appends `text` to `out` as `escaping` says.
void AppendValueText(QString &out, QStringView text, ValueEscaping escaping);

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
/// the "<br>" kept as markup.
QString NotesText(const QString &notes, ValueEscaping escaping);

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
