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

// The first occurrence of one marker at or after the start of the unresolved text: either
// known (`at`, -1 for none) or still to be searched for from `from`.
struct MarkerSearch
{
    QLatin1StringView marker;
    qsizetype from = 0;
    qsizetype at = -1;
    bool known = false;
};

// The text is kept as finished output (`out`, which holds no marker) followed by the unresolved
// rest, buf[pos, end). A pass removes a block by moving the chosen text next to what follows
// the block inside `buf`, instead of rebuilding the whole text, and each marker search
// remembers how far it is known that the marker does not occur, so no part of the text is
// searched again for a marker unless an edit next to it may have formed a new one.
class Resolver
{
public:
    Resolver(const QString &text, const TrackRec &track) : m_buf(text), m_track(track)
    {
        m_data = m_buf.data();
        m_end = m_buf.size();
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
                m_out.append(rest());
                return m_out;
            }
            const qsizetype e = find(m_else);
            const qsizetype z = find(m_endIf);
            if (e < 0 || z < 0 || !(i < e && e < z) || z - (i + IfMarker.size()) < NameLength)
                return malformed();
            const QStringView name = view(i + IfMarker.size(), NameLength);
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
    QStringView view(qsizetype from, qsizetype length) const
    {
        return QStringView(m_data + from, length);
    }
    QStringView rest() const { return view(m_pos, m_end - m_pos); }

    qsizetype find(MarkerSearch &search) const
    {
        if (!search.known) {
            const qsizetype k = view(0, m_end).indexOf(search.marker, search.from);
            search.at = k;
            search.known = true;
        }
        return search.at;
    }

    // The first occurrence of `marker` that starts in [lo, hi), or -1.
    qsizetype findStartingIn(QLatin1StringView marker, qsizetype lo, qsizetype hi) const
    {
        if (lo >= hi)
            return -1;
        const qsizetype stop = std::min(m_end, hi + marker.size() - 1);
        const qsizetype k = view(lo, stop - lo).indexOf(marker);
        return k < 0 ? -1 : lo + k;
    }

    QString malformed() const
    {
        QString result;
        result.reserve(InvalidConditionalMessage.size() + m_out.size() + m_end - m_pos);
        result.append(InvalidConditionalMessage);
        result.append(m_out);
        result.append(rest());
        return result;
    }

    // The text becomes out + buf[pos, i) + buf[c0, c1) + buf[s0, end).
    void removeBlock(qsizetype i, qsizetype c0, qsizetype c1, qsizetype s0, bool choseThen)
    {
        m_out.append(view(m_pos, i - m_pos));
        const qsizetype chosenLength = c1 - c0;
        const qsizetype restLength = m_end - s0;
        qsizetype chosenStart;
        qsizetype restStart;
        if (chosenLength <= restLength) {
            chosenStart = s0 - chosenLength;
            restStart = s0;
            std::memmove(m_data + chosenStart, m_data + c0, size_t(chosenLength) * sizeof(QChar));
        } else {
            chosenStart = c0;
            restStart = c1;
            std::memmove(m_data + restStart, m_data + s0, size_t(restLength) * sizeof(QChar));
            m_end = restStart + restLength;
        }
        // The last characters of the output go back in front of the chosen text: with the
        // block gone they may begin a marker that ends in the chosen text or after it. The
        // block's own markers leave room for them.
        const qsizetype keep = std::min(StraddleReach, m_out.size());
        m_pos = chosenStart - keep;
        std::memcpy(
            m_data + m_pos, m_out.constData() + m_out.size() - keep, size_t(keep) * sizeof(QChar));
        m_out.chop(keep);

        // "(#IF" is searched again from the start: what precedes the next one goes to the
        // output, so that search costs what it writes.
        m_if = MarkerSearch { IfMarker, m_pos };
        // No "##END-IF#)" and, in a then-text, no "##ELSE" lies inside the chosen text, as the
        // block's were the first; only the two seams and what follows have to be searched.
        seamSearch(m_endIf, chosenStart, restStart);
        if (choseThen)
            seamSearch(m_else, chosenStart, restStart);
        else
            m_else = MarkerSearch { ElseMarker, m_pos };
    }

    void seamSearch(MarkerSearch &search, qsizetype chosenStart, qsizetype restStart)
    {
        qsizetype k = findStartingIn(search.marker, m_pos, chosenStart);
        if (k < 0) {
            k = findStartingIn(search.marker,
                std::max(chosenStart, restStart - search.marker.size() + 1), restStart);
        }
        if (k >= 0)
            search = MarkerSearch { search.marker, k, k, true };
        else
            search = MarkerSearch { search.marker, restStart };
    }

    QString m_buf;
    QChar *m_data = nullptr;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    QString m_out;
    const TrackRec &m_track;
    MarkerSearch m_if;
    MarkerSearch m_else;
    MarkerSearch m_endIf;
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
