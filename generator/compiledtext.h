#pragma once

#include "textsubst.h"
#include "tokentables.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace mixscribe {

namespace compiledtext {

// A character that a case-insensitive match may take for a letter or hyphen of a token name.
// Anything outside ASCII counts, as some such letters fold to ASCII ones.
inline bool TokenNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u >= 0x80;
}

// Whether a value inserted at a slot may take part in a token of a later step. Every '#' of a
// token ("##NAME##") has another '#' beside it, so only a '#' next to another or at the value's
// edge can; a lone one inside the value ("Take#2", "&#39;") never does.
inline bool MayFormToken(QStringView value)
{
    for (qsizetype k = value.indexOf(u'#'); k >= 0; k = value.indexOf(u'#', k + 1)) {
        if (k == 0 || k + 1 == value.size() || value[k - 1] == u'#' || value[k + 1] == u'#')
            return true;
    }
    return false;
}

} // namespace compiledtext

/// A text with the tokens of one table replaced in order, each step on the result of the one
/// before, exactly as successive ReplaceAll calls give it, but found once: the text is split
/// into literal pieces and accepted, each slot standing for one token's value. Rendering then only
/// appends pieces and values. That equals the step-by-step result as long as no value can join
/// its neighbours into a token of a later step; the text is checked for accepted where that could
/// happen once, each rendering checks its values, and either falls back to the step-by-step
/// replacement where it could.
template<typename Entry> class CompiledText
{
public:
    /// With a data format as `escaping` (FormatsWholeValues), each token's value is made apart
    /// and written in the format as a whole.
    CompiledText(const QString &source, const TokenTable<Entry> &table, ValueEscaping escaping)
        : m_source(source)
        , m_table(table)
        , m_whole(FormatsWholeValues(escaping))
        , m_escaping(escaping)
    {
        // Every token starts with "##" and holds no other "##" but its end, so at most one
        // token can begin at any position. All places where one begins are found in one scan.
        struct Found
        {
            qsizetype at;
            int token;
        };
        std::vector<Found> found;
        std::vector<int> perToken(size_t(table.count), 0);
        const QStringView text(source);
        for (qsizetype k = text.indexOf(u'#'); k >= 0 && k + 1 < text.size();
             k = text.indexOf(u'#', k + 1)) {
            if (text[k + 1] != u'#')
                continue;
            const int token = tokenAt(text, k);
            if (token >= 0) {
                found.push_back(Found { k, token });
                ++perToken[size_t(token)];
            }
        }
        // The steps in table order: a step takes its token's places left to right, except
        // those that overlap a slot made before (by an earlier step, or by its own), exactly
        // as a search through the literal pieces left between the accepted finds them.
        std::vector<Found> accepted;
        if (!found.empty()) {
            std::vector<char> covered(size_t(text.size()), 0);
            std::vector<std::vector<qsizetype>> places(size_t(table.count));
            for (int t = 0; t < table.count; ++t)
                places[size_t(t)].reserve(size_t(perToken[size_t(t)]));
            for (const Found &f : found)
                places[size_t(f.token)].push_back(f.at);
            for (int t = 0; t < table.count; ++t) {
                const qsizetype length = table.rows[t].token.size();
                for (const qsizetype at : places[size_t(t)]) {
                    const auto begin = covered.begin() + at;
                    if (std::find(begin, begin + length, 1) != begin + length)
                        continue;
                    std::fill(begin, begin + length, 1);
                    accepted.push_back(Found { at, t });
                }
            }
            std::sort(accepted.begin(), accepted.end(),
                [](const Found &a, const Found &b) { return a.at < b.at; });
        }
        qsizetype from = 0;
        for (const Found &slot : accepted) {
            if (slot.at > from)
                m_pieces.push_back(Piece { from, slot.at - from, -1 });
            m_pieces.push_back(Piece { 0, 0, slot.token });
            from = slot.at + table.rows[slot.token].token.size();
        }
        if (from < text.size() || m_pieces.empty())
            m_pieces.push_back(Piece { from, text.size() - from, -1 });
        for (size_t p = 0; p < m_pieces.size(); ++p) {
            if (m_pieces[p].token >= 0 && slotHazard(p, -1) && slotHazard(p, +1))
                m_safe = false;
        }
    }

    /// Appends the text with its tokens replaced by the values of `entry`. Returns false, with
    /// `out` cut back, as soon as `out` would grow beyond `limit`.
    bool render(QString &out, const Entry &entry, qsizetype limit) const
    {
        const qsizetype start = out.size();
        QString scratch;
        if (m_safe) {
            bool ok = true;
            for (const Piece &piece : m_pieces) {
                if (piece.token < 0) {
                    out.append(QStringView(m_source).mid(piece.from, piece.length));
                } else {
                    const qsizetype valueStart = out.size();
                    appendValue(out, piece.token, entry, scratch);
                    if (compiledtext::MayFormToken(QStringView(out).mid(valueStart))) {
                        ok = false;
                        break;
                    }
                }
                if (out.size() > limit) {
                    out.truncate(start);
                    return false;
                }
            }
            if (ok)
                return true;
            out.truncate(start);
        }
        const qsizetype room = limit - start;
        QString text = m_source;
        QString value;
        QString next;
        for (int k = 0; k < m_table.count; ++k) {
            value.truncate(0);
            appendValue(value, k, entry, scratch);
            if (!ReplaceAllWithin(text, m_table.rows[k].token.toString(), value, room, next))
                return false;
            text.swap(next);
        }
        out.append(text);
        return true;
    }

private:
    // Appends the value of token `token`; `scratch` holds a data format's value while it is
    // made.
    void appendValue(QString &out, int token, const Entry &entry, QString &scratch) const
    {
        if (!m_whole) {
            m_table.rows[token].append(out, entry);
            return;
        }
        scratch.truncate(0);
        m_table.rows[token].append(scratch, entry);
        AppendFormattedValue(out, scratch, m_escaping);
    }

    // The token of the table that begins at `at` (where "##" stands), or -1.
    int tokenAt(QStringView text, qsizetype at) const
    {
        const qsizetype rest = text.size() - at;
        const QChar first = rest > 2 ? text[at + 2] : QChar();
        const char16_t lower = first.unicode() | 0x20;
        const bool ascii = first.unicode() < 0x80;
        for (int t = 0; t < m_table.count; ++t) {
            const Token token = m_table.rows[t].token;
            if (token.size() > rest)
                continue;
            // A quick look at the name's first letter; a character outside ASCII may fold
            // onto a letter, so it gets the full comparison.
            if (ascii && token.size() > 2 && (token[2].unicode() | 0x20) != lower)
                continue;
            if (text.mid(at, token.size()).compare(token, Qt::CaseInsensitive) == 0)
                return t;
        }
        return -1;
    }

    struct Piece
    {
        qsizetype from;
        qsizetype length;
        int token; // -1 for literal text
    };

    // Whether a token could reach the slot at `p` from the side `dir` (-1 left, +1 right):
    // a '#' before any character that no token holds, or another slot.
    bool slotHazard(size_t p, int dir) const
    {
        const qsizetype q = qsizetype(p) + dir;
        if (q < 0 || q >= qsizetype(m_pieces.size()))
            return false;
        const Piece &piece = m_pieces[size_t(q)];
        if (piece.token >= 0)
            return true;
        const QStringView text = QStringView(m_source).mid(piece.from, piece.length);
        for (qsizetype n = 0; n < text.size(); ++n) {
            const QChar c = dir < 0 ? text[text.size() - 1 - n] : text[n];
            if (c == u'#')
                return true;
            if (!compiledtext::TokenNameChar(c))
                return false;
        }
        const qsizetype beyond = q + dir;
        return beyond >= 0 && beyond < qsizetype(m_pieces.size());
    }

    const QString &m_source;
    const TokenTable<Entry> &m_table;
    const bool m_whole;
    const ValueEscaping m_escaping;
    std::vector<Piece> m_pieces;
    bool m_safe = true;
};

} // namespace mixscribe
