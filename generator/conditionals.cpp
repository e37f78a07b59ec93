#include "conditionals.h"

#include "valueformats.h"

#include <QStringView>

#include <algorithm>
#include <cstring>

namespace mixscribe {

const QLatin1StringView InvalidConditionalMessage("##Invalid If-Then-Else format## ");

namespace {

const QLatin1StringView IfMarker("(#IF");
const QLatin1StringView ElseMarker("##ELSE");
const QLatin1StringView EndMarker("##END-IF#)");
const QLatin1StringView IsGroupName("-IS-GROUP");
const QLatin1StringView InGroupName("-IN-GROUP");
const QLatin1StringView IsMutedName("-IS-MUTED");
constexpr qsizetype NameLength = 9;
// A marker that straddles the end of the finished output starts at most this many characters
// before it (the longest marker is ten characters).
constexpr qsizetype StraddleReach = 9;

// What is known of one marker's first occurrence in the unresolved text: among those lying
// wholly inside the working copy (searched for from `xFrom` unless `xKnown`, then at `xAt`, -1
// for none), and among those wholly inside the untouched rest of the input (`oAt`, an input
// position that stays good while it lies in that rest; -1 for none, -2 for not yet searched).
struct MarkerState
{
    QLatin1StringView marker;
    qsizetype xFrom = 0;
    qsizetype xAt = -1;
    bool xKnown = false;
    qsizetype oAt = -2;
};

// The text is finished output (`m_out`, which holds no marker) followed by the unresolved rest,
// which is a working copy (m_x from m_xf on) followed by the untouched end of the input (from
// m_q on). A pass cuts a block out of the rest: what precedes it joins the output, and the
// working copy becomes the chosen text, edited in place where it already lies in the copy
// (dropping its front, cutting its end, appending input that follows), so a chosen text that
// holds further blocks is not copied again on every pass. Each marker search remembers how far
// the marker is known to be absent; only the seams an edit creates are searched again.
class Resolver
{
public:
    Resolver(const QString &text, const TrackRec &track) : m_src(text), m_track(track)
    {
        m_out.reserve(text.size());
        m_if.marker = IfMarker;
        m_else.marker = ElseMarker;
        m_endIf.marker = EndMarker;
    }

    QString run()
    {
        for (;;) {
            const qsizetype i = find(m_if);
            if (i < 0) {
                appendRange(m_out, 0, restSize());
                return m_out;
            }
            const qsizetype e = find(m_else);
            const qsizetype z = find(m_endIf);
            if (e < 0 || z < 0 || !(i < e && e < z) || z - (i + IfMarker.size()) < NameLength)
                return malformed();
            char16_t nameChars[NameLength];
            copyRange(nameChars, i + IfMarker.size(), NameLength);
            const QStringView name(nameChars, NameLength);
            Flag flag = FlagFalse;
            if (name == IsGroupName)
                flag = m_track.IsGroup;
            else if (name == InGroupName)
                flag = m_track.InGroup;
            else if (name == IsMutedName)
                flag = m_track.Mute;
            else
                return malformed();
            // The name holds no '#', so the first "##ELSE" lies after it, inside the block.
            const bool chooseThen = flag == FlagTrue;
            const qsizetype c0
                = chooseThen ? i + IfMarker.size() + NameLength : e + ElseMarker.size();
            const qsizetype c1 = chooseThen ? e : z;
            removeBlock(i, c0, c1, z + EndMarker.size(), chooseThen);
        }
    }

private:
    qsizetype copySize() const { return m_x.size() - m_xf; }
    qsizetype restSize() const { return copySize() + m_src.size() - m_q; }

    // Appends the rest's characters [from, to) (positions within the rest).
    void appendRange(QString &to, qsizetype from, qsizetype end) const
    {
        const qsizetype lx = copySize();
        if (from < lx)
            to.append(QStringView(m_x).mid(m_xf + from, std::min(end, lx) - from));
        if (end > lx) {
            const qsizetype start = std::max(from, lx) - lx;
            to.append(QStringView(m_src).mid(m_q + start, end - lx - start));
        }
    }

    // Copies the rest's characters [from, from + count) to `to`.
    void copyRange(char16_t *to, qsizetype from, qsizetype count) const
    {
        const qsizetype lx = copySize();
        for (qsizetype k = 0; k < count; ++k) {
            const qsizetype p = from + k;
            to[k] = (p < lx ? m_x[m_xf + p] : m_src[m_q + p - lx]).unicode();
        }
    }

    // The first occurrence of the marker in the rest, as a position within it, or -1.
    qsizetype find(MarkerState &s) const
    {
        const qsizetype length = s.marker.size();
        if (!s.xKnown) {
            s.xAt = QStringView(m_x).indexOf(s.marker, std::max(s.xFrom, m_xf));
            s.xKnown = true;
        }
        if (s.xAt >= 0)
            return s.xAt - m_xf;
        const qsizetype lx = copySize();
        // One that begins in the copy's last characters and ends in the input.
        if (lx > 0 && m_q < m_src.size()) {
            const qsizetype k = std::min(lx, length - 1);
            const qsizetype after = std::min(m_src.size() - m_q, length - 1);
            char16_t seam[2 * StraddleReach + 2];
            copyRange(seam, lx - k, k + after);
            const qsizetype j = QStringView(seam, k + after).indexOf(s.marker);
            if (j >= 0 && j < k)
                return lx - k + j;
        }
        if (s.oAt == -2 || (s.oAt >= 0 && s.oAt < m_q))
            s.oAt = m_src.indexOf(s.marker, m_q);
        return s.oAt < 0 ? -1 : lx + s.oAt - m_q;
    }

    QString malformed() const
    {
        QString result;
        result.reserve(InvalidConditionalMessage.size() + m_out.size() + restSize());
        result.append(InvalidConditionalMessage);
        result.append(m_out);
        appendRange(result, 0, restSize());
        return result;
    }

    // The rest becomes rest[c0, c1) + rest[s0, end); what precedes i joins the output.
    void removeBlock(qsizetype i, qsizetype c0, qsizetype c1, qsizetype s0, bool choseThen)
    {
        const qsizetype lx = copySize();
        appendRange(m_out, 0, i);
        // The last characters of the output go back in front of the chosen text: with the
        // block gone they may begin a marker that ends in the chosen text or after it. The
        // block's own markers leave room for them in the copy.
        const qsizetype keep = std::min(StraddleReach, m_out.size());
        char16_t tail[StraddleReach];
        std::memcpy(tail, m_out.constData() + m_out.size() - keep, size_t(keep) * sizeof(QChar));
        m_out.chop(keep);
        const qsizetype newQ = s0 >= lx ? m_q + (s0 - lx) : m_q;
        qsizetype chosenStart; // in m_x
        qsizetype chosenEnd;
        if (c0 >= lx) {
            // The chosen text lies in the input: it becomes the copy.
            m_x.truncate(0);
            m_x.append(QStringView(tail, keep));
            m_x.append(QStringView(m_src).mid(m_q + c0 - lx, c1 - c0));
            m_xf = 0;
            chosenStart = keep;
            chosenEnd = m_x.size();
        } else {
            QChar *data = m_x.data();
            if (c1 > lx) {
                // It starts in the copy and goes on into the input, which is taken up.
                m_x.append(QStringView(m_src).mid(m_q, c1 - lx));
                data = m_x.data();
                chosenStart = m_xf + c0;
                chosenEnd = m_x.size();
            } else if (s0 >= lx) {
                m_x.truncate(m_xf + c1);
                data = m_x.data();
                chosenStart = m_xf + c0;
                chosenEnd = m_x.size();
            } else {
                // The block ended inside the copy (its end marker was formed at a seam): the
                // gap closes by moving the shorter side.
                const qsizetype chosenLength = c1 - c0;
                const qsizetype restLength = lx - s0;
                if (chosenLength <= restLength) {
                    chosenStart = m_xf + s0 - chosenLength;
                    std::memmove(
                        data + chosenStart, data + m_xf + c0, size_t(chosenLength) * sizeof(QChar));
                } else {
                    chosenStart = m_xf + c0;
                    std::memmove(
                        data + m_xf + c1, data + m_xf + s0, size_t(restLength) * sizeof(QChar));
                    m_x.truncate(m_xf + c1 + restLength);
                    data = m_x.data();
                }
                chosenEnd = chosenStart + chosenLength;
            }
            std::memcpy(data + chosenStart - keep, tail, size_t(keep) * sizeof(QChar));
            m_xf = chosenStart - keep;
        }
        m_q = newQ;

        // "(#IF" is searched again from the start: what precedes the next one goes to the
        // output, so that search costs what it writes.
        resetCopySearch(m_if);
        // No "##END-IF#)" and, in a then-text, no "##ELSE" lies inside the chosen text, as the
        // block's were the first; only the seams and what follows have to be searched.
        seamSearch(m_endIf, chosenStart, chosenEnd);
        if (choseThen)
            seamSearch(m_else, chosenStart, chosenEnd);
        else
            resetCopySearch(m_else);
    }

    void resetCopySearch(MarkerState &s) const
    {
        s.xFrom = m_xf;
        s.xKnown = false;
    }

    // The first occurrence wholly inside the copy that starts in [lo, hi), or -1.
    qsizetype findStartingIn(QLatin1StringView marker, qsizetype lo, qsizetype hi) const
    {
        if (lo >= hi)
            return -1;
        const qsizetype stop = std::min(m_x.size(), hi + marker.size() - 1);
        const qsizetype k = QStringView(m_x).mid(lo, stop - lo).indexOf(marker);
        return k < 0 ? -1 : lo + k;
    }

    void seamSearch(MarkerState &s, qsizetype chosenStart, qsizetype chosenEnd) const
    {
        s.xKnown = true;
        s.xAt = findStartingIn(s.marker, m_xf, chosenStart);
        if (s.xAt >= 0)
            return;
        if (chosenEnd < m_x.size()) {
            s.xAt = findStartingIn(
                s.marker, std::max(chosenStart, chosenEnd - s.marker.size() + 1), chosenEnd);
            if (s.xAt < 0) {
                s.xFrom = chosenEnd;
                s.xKnown = false;
            }
        }
    }

    const QString &m_src;
    const TrackRec &m_track;
    qsizetype m_q = 0;
    QString m_x;
    qsizetype m_xf = 0;
    QString m_out;
    MarkerState m_if;
    MarkerState m_else;
    MarkerState m_endIf;
};

} // namespace

QString ResolveConditionals(const QString &text, const TrackRec &track)
{
    if (!text.contains(IfMarker))
        return text;
    return Resolver(text, track).run();
}

QString ResolveConditionals(const QString &text, const ProjectModel &model, int track)
{
    static const TrackRec noTrack;
    return ResolveConditionals(text, ValidTrackRow(track) ? model.Tracks(track) : noTrack);
}

} // namespace mixscribe
