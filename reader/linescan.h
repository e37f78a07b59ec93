#pragma once

// The line scanner of the project reader: line ends, indentation, tokens and values, and the
// project files' numbers. Everything here looks at bytes as read and allocates nothing, apart
// from the texts that Decode and ColorText make. The calls made for nearly every line are
// inline, since the reader's speed is theirs.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>
#include <QtAlgorithms>
#include <QtGlobal>

#include <algorithm>
#include <cstring>

// Every x86-64 processor has SSE2; MSVC says so by the target, GCC and Clang by __SSE2__.
// MIXSCRIBE_NO_SIMD builds the portable loops instead (to test them on x86).
#if !defined(MIXSCRIBE_NO_SIMD)                                                                    \
    && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define MIXSCRIBE_SSE2 1
#include <emmintrin.h>
#endif

namespace mixscribe::rpp {

// A trimmed line of this many UTF-16 units or more fails the reading, as it always has.
constexpr int LineLimit = 32767;
// No character of any supported encoding takes more than four bytes, so a line of this many
// bytes is too long without decoding it.
constexpr qsizetype LineLimitBytes = qsizetype(LineLimit) * 4;
constexpr int MaxTokens = 200;

struct Bytes
{
    const char *b = nullptr;
    const char *e = nullptr;
    qsizetype size() const { return e - b; }
    bool empty() const { return b == e; }
};

// Line ends of one 64-byte block as bits: every CR, and every LF that does not follow a CR (a
// CR LF pair ends one line). `crBefore` tells whether the byte before the block is a CR; on
// return it tells the same for the next block.
inline quint64 LineEndBits(const char *p, quint64 &crBefore)
{
    quint64 cr = 0, lf = 0;
#if defined(MIXSCRIBE_SSE2)
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i crs = _mm_set1_epi8('\r');
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
        cr |= quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)))) << (16 * i);
        lf |= quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)))) << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) {
        cr |= quint64(p[i] == '\r') << i;
        lf |= quint64(p[i] == '\n') << i;
    }
#endif
    const quint64 ends = cr | (lf & ~((cr << 1) | crBefore));
    crBefore = cr >> 63;
    return ends;
}

// Indentation varies from line to line, so a byte loop over it mispredicts often. The line's
// buffer has 16 readable bytes beyond its end, so one vector test settles most lines.
inline const char *SkipSpaces(const char *p, const char *e)
{
#if defined(MIXSCRIBE_SSE2)
    const __m128i space = _mm_set1_epi8(' ');
    while (p < e) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned other = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space))) & 0xFFFFu;
        if (other)
            return std::min(p + qCountTrailingZeroBits(other), e);
        p += 16;
    }
    return e;
#else
    while (p < e && *p == ' ')
        ++p;
    return p;
#endif
}

// Where token k (1-based) of a trimmed line starts, or null beyond the line's count of tokens.
// Tokens are words separated by single spaces, so a run of spaces gives empty tokens between
// them; tabs are ordinary characters. Tokens are short: a plain loop beats a library call each.
inline const char *TokenStart(Bytes line, int k)
{
    if (k > MaxTokens)
        return nullptr;
    const char *p = line.b;
    for (int i = 1; i < k; ++i) {
        while (p < line.e && *p != ' ')
            ++p;
        if (p == line.e)
            return nullptr;
        ++p;
    }
    return p;
}

// Token k of a trimmed line. `present` tells a token that is there but empty from one beyond
// the line's count.
inline Bytes Token(Bytes line, int k, bool *present = nullptr)
{
    const char *p = TokenStart(line, k);
    if (present)
        *present = p != nullptr;
    if (!p)
        return {};
    const char *e = p;
    while (e < line.e && *e != ' ')
        ++e;
    return { p, e };
}

// T1 equals `kw`: the line starts with it and the first token ends there.
template<size_t N> inline bool Is(Bytes line, const char (&kw)[N])
{
    constexpr qsizetype len = qsizetype(N) - 1;
    return line.size() >= len && std::memcmp(line.b, kw, size_t(len)) == 0
        && (line.size() == len || line.b[len] == ' ');
}

// An absent token has no bytes at all, which memcmp may not be handed even for a length of 0.
inline bool Same(Bytes b, const QByteArray &a)
{
    return b.size() == a.size()
        && (a.isEmpty() || std::memcmp(b.b, a.constData(), size_t(a.size())) == 0);
}

// Names are nearly always plain ASCII, which UTF-8 maps to itself; the decoder (a stateless
// one) is kept for the rest.
inline QString Decode(QStringDecoder &decoder, Bytes b)
{
    if (std::all_of(b.b, b.e, [](char ch) { return uchar(ch) < 0x80; }))
        return QString::fromLatin1(b.b, b.size());
    return decoder.decode(QByteArrayView(b.b, b.size()));
}

// The decimal grammar of project files: optional sign, digits with at most one full stop (at
// least one digit), optional exponent. Returns the text without a leading '+' (which
// std::from_chars refuses), or an empty view when it is no number.
bool IsNumber(Bytes t, Bytes *forParse);

// Plain decimals (volumes, pans, positions) starting at b, ending at e or a space, read without
// the general parser. The digits, at most 19 of them, form an integer m, and f digits follow the
// full stop:
// - m below 2^24 and f at most 10: m and 10^f are exact singles, and one correctly rounded
//   division gives the nearest single;
// - m below 2^53 and f at most 22: m and 10^f are exact doubles, and the division gives the
//   nearest double d, whose nearest single is the right one unless d lies exactly halfway
//   between two singles (a midpoint is itself a double, so the value and d are on the same side
//   of every other one).
// False for anything else (exponents, more digits, a halfway case), which std::from_chars reads.
// With `exact`, the nearest double is given there as well (the division above in doubles).
inline bool ShortDecimal(const char *b, const char *e, float *out, double *exact = nullptr)
{
    const char *q = b + (*b == '-');
    quint64 m = 0;
    int digits = 0, fraction = -1;
    for (; q < e && digits < 19; ++q) {
        if (*q >= '0' && *q <= '9') {
            m = m * 10 + quint64(*q - '0');
            ++digits;
            fraction += fraction >= 0;
        } else if (*q == '.' && fraction < 0) {
            fraction = 0;
            // Positions and lengths carry a dozen digits after the stop: eight at a time.
            while (e - (q + 1) >= 8 && digits <= 11) {
                quint64 v;
                std::memcpy(&v, q + 1, 8);
                if ((((v & 0xF0F0F0F0F0F0F0F0u)
                         | (((v + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4))
                        != 0x3333333333333333u)
                    || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
                    break;
                v = (v & 0x0F0F0F0F0F0F0F0Fu) * 2561 >> 8;
                v = (v & 0x00FF00FF00FF00FFu) * 6553601 >> 16;
                v = (v & 0x0000FFFF0000FFFFu) * 42949672960001u >> 32;
                m = m * 100000000u + v;
                digits += 8;
                fraction += 8;
                q += 8;
            }
        } else {
            break;
        }
    }
    if ((q != e && *q != ' ') || digits == 0)
        return false;
    fraction = std::max(fraction, 0);
    static constexpr double DoublePowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    float magnitude;
    double exactMagnitude = 0;
    if (m <= (quint64(1) << 24) && fraction <= 10) {
        static constexpr float PowersOfTen[]
            = { 1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f };
        magnitude = float(m) / PowersOfTen[fraction];
        if (exact)
            exactMagnitude = double(m) / DoublePowersOfTen[fraction];
    } else if (m < (quint64(1) << 53) && fraction <= 22) {
        const double d = double(m) / DoublePowersOfTen[fraction];
        exactMagnitude = d;
        magnitude = float(d);
        const double near = magnitude;
        if (near != d) {
            // The neighbouring single on d's side: magnitude is positive and finite here.
            quint32 bits;
            std::memcpy(&bits, &magnitude, 4);
            bits = near < d ? bits + 1 : bits - 1;
            float neighbour;
            std::memcpy(&neighbour, &bits, 4);
            if (d - near == double(neighbour) - d)
                return false;
        }
    } else {
        return false;
    }
    *out = *b == '-' ? -magnitude : magnitude;
    if (exact)
        *exact = *b == '-' ? -exactMagnitude : exactMagnitude;
    return true;
}

// Whether a number (in IsNumber's grammar) is at least 1 in magnitude. Used when a conversion
// is out of range, to tell a value too large for its type from one that is merely tiny.
bool AtLeastOne(Bytes num);

// Values after the keyword, read the way REAPER writes them: separated by blanks; a value that
// starts with a double quote, single quote or back-quote runs to the next occurrence of that
// character (to the end of the line when there is none), any other value to the next blank.
// Fills out[0 .. count-1] with values 1 .. count; those beyond the line's end are empty.
inline void SplitValues(Bytes line, Bytes *out, int count)
{
    const char *p = line.b;
    while (p < line.e && *p != ' ')
        ++p;
    const auto isBlank = [](char ch) { return ch == ' ' || ch == '\t'; };
    for (int n = 0; n < count; ++n) {
        while (p < line.e && isBlank(*p))
            ++p;
        const char *b = p;
        const char *e;
        if (p < line.e && (*p == '"' || *p == '\'' || *p == '`')) {
            const char quote = *p;
            b = p + 1;
            const void *close = std::memchr(b, quote, size_t(line.e - b));
            e = close ? static_cast<const char *>(close) : line.e;
            p = close ? e + 1 : line.e;
        } else {
            while (p < line.e && !isBlank(*p))
                ++p;
            e = p;
        }
        out[n] = { b, e };
    }
}

inline Bytes Value(Bytes line, int n)
{
    Bytes values[8];
    Q_ASSERT(n >= 1 && n <= 8);
    SplitValues(line, values, n);
    return values[n - 1];
}

// The facts that a handover needs never fail a reading: a number in the project grammar is
// rounded (halves to even) into 32 bits, and anything else, out of range included, reads as 0.
qint32 LenientInteger(Bytes t);
float LenientSingle(Bytes t);
double LenientDouble(Bytes t);

// Token k is 1, as a flag of the mix state reads it (a missing token or no number is not 1).
inline bool LenientOne(Bytes line, int k)
{
    const Bytes t = Token(line, k);
    if (t.size() == 1)
        return *t.b == '1';
    return LenientInteger(t) == 1;
}

// The number made by the digits at the start of `t` ("12:wet" is 12, "3.5" is 3), 0 when it
// does not fit 32 bits; -1 when `t` does not start with a digit.
qint32 LeadingDigits(Bytes t);

// `{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}` in hexadecimal digits of either case.
bool IsGuid(Bytes t);
// The GUID `t` writes in that form; the null one for anything else.
QUuid GuidValue(Bytes t);

// Builds for macOS and Linux draw with a layer that keeps the Windows colour type but packs it
// as 0xRRGGBB; Windows builds pack it as 0xBBGGRR. The platform follows the version's "/".
bool StoresRgb(const QString &reaperVersion);

// "#rrggbb" for a custom colour (non-negative, bit 24 set), else empty.
QString ColorText(qint32 value, bool rgb);

} // namespace mixscribe::rpp
