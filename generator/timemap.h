#pragma once

// Positions as the project shows them. One TimeMap holds the project's tempo map as it plays
// (points sorted once, quarter notes and bar starts accumulated once) and its clock settings, and
// answers every form of a position: bars and beats, clock, timecode and the project's own ruler.
// The page, the change page and the plain text all ask it, so no caller computes time itself.

#include "projectmodel.h"

#include <QString>

#include <vector>

namespace mixscribe {

class TimeMap
{
public:
    /// The map of `model`'s header: its tempo changes when the map is active (none when it is
    /// bypassed), behind a point at 0 with the TEMPO line's tempo and metre (120 and 4/4 where
    /// those are missing or not above 0) unless a change lies at 0 or before.
    explicit TimeMap(const ProjectModel &model);

    /// Quarter notes from position 0 to `seconds` (a position, not counting the start time);
    /// negative before 0.
    double quarterNotes(double seconds) const;

    /// "bar.beat.hh": bars counted from 1 plus the start measure, beats of the metre's note
    /// from 1, hundredths of a beat; empty for a negative position.
    void appendBeats(QString &out, double seconds) const;
    /// The position plus the start time as "m:ss.mmm" ("h:mm:ss.mmm" from an hour).
    void appendClock(QString &out, double seconds) const;
    /// The position plus the start time as "hh:mm:ss:ff" at the project's frame rate; with
    /// drop-frame counting (30 and 60 frames at the NTSC rate) ";" before the frames.
    void appendTimecode(QString &out, double seconds) const;
    /// The position in the form of the project's ruler (its TimeMode).
    void appendRuler(QString &out, double seconds) const;

    /// The clock with the bar beside it, "1:00:32.500 (bar 17.1.00)", as the change list and
    /// the plain text give a position; the clock alone before 0.
    QString clockAndBarText(double seconds) const;

    QString beatsText(double seconds) const;
    QString clockText(double seconds) const;
    QString timecodeText(double seconds) const;
    QString rulerText(double seconds) const;

    /// A length (or any span without the start time) as clock text.
    static void AppendLength(QString &out, double seconds);
    static QString LengthText(double seconds);

    /// The tempo and metre in force at position 0, as the header's tempo reads: "79 BPM 4/4".
    QString startTempoText() const;
    /// The bar number at position 0.
    qint64 startMeasure() const;
    /// "30", "25", "29.97 DF", "29.97", "23.976".
    QString frameRateText() const;
    /// The ruler's name: "Measures.Beats", "Minutes:Seconds", "Seconds", "Samples", "Timecode",
    /// "Frames".
    QString rulerName() const;
    /// Whether the ruler shows bars and beats.
    bool rulerInBeats() const;

private:
    struct Point
    {
        double seconds;
        double tempo; // at the point
        double endTempo; // at the next point: the same for a jump
        double span; // seconds to the next point; 0 for the last
        double quarters; // quarter notes at the point since position 0
        // The metre in force and where its bars are counted from.
        int num;
        int denom;
        double barQuarters; // quarter notes at the metre's point
        qint64 bars; // whole bars before that point
    };

    const Point &pointAt(double seconds) const;
    // The bar (0-based, since position 0) and the quarter notes into it.
    void barOf(double seconds, qint64 *bar, double *into, const Point **point) const;
    // Frames a second: FrameBase, at 1000/1001 of it for the NTSC rates.
    double frameRate() const;
    // SMPTE drop-frame labels: drop-frame counting at 30 or 60.
    bool dropFrame() const;
    qint64 frameCount(double seconds) const;

    std::vector<Point> m_points;
    double m_startTime = 0;
    qint32 m_startMeasure = 0;
    qint32 m_timeMode = -1;
    qint32 m_frameBase = 30;
    qint32 m_frameDrop = 0;
    double m_sampleRate = 44100;
    qint64 m_barsAtZero = 0;
};

} // namespace mixscribe
