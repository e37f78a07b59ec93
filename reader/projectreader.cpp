#include "projectreader.h"

#include "mediafiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <QtAlgorithms>

// Every x86-64 processor has SSE2; MSVC says so by the target, GCC and Clang by __SSE2__.
// MIXSCRIBE_NO_SIMD builds the portable loops instead (to test them on x86).
#if !defined(MIXSCRIBE_NO_SIMD)                                                                    \
    && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define MIXSCRIBE_SSE2 1
#include <emmintrin.h>
#endif

namespace mixscribe {

namespace {

// A trimmed line of this many UTF-16 units or more fails the reading, as it always has.
constexpr int LineLimit = 32767;
// No character of any supported encoding takes more than four bytes, so a line of this many
// bytes is too long without decoding it.
constexpr qsizetype LineLimitBytes = qsizetype(LineLimit) * 4;
constexpr int MaxTokens = 200;
// The notes are the one value that grows with the file. Past this many characters the file is
// taken for a damaged one rather than held in memory (and copied into every page) whole.
constexpr qsizetype NotesLimit = qsizetype(1) << 20;
// The piece read at a time. The kernel's copy of a piece and the scan over it should both find
// it in the core's own cache: a piece of 1 MiB cost a third more, whole process, than 64 KiB.
constexpr qint64 ChunkSize = qint64(1) << 16;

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
Bytes Token(Bytes line, int k, bool *present = nullptr)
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

// The decimal grammar of project files: optional sign, digits with at most one full stop (at
// least one digit), optional exponent. Returns the text without a leading '+' (which
// std::from_chars refuses), or an empty view when it is no number.
bool IsNumber(Bytes t, Bytes *forParse)
{
    const char *p = t.b;
    if (p == t.e)
        return false;
    const char *start = p;
    if (*p == '+' || *p == '-') {
        if (*p == '+')
            start = p + 1;
        ++p;
    }
    int digits = 0;
    bool stop = false;
    for (; p < t.e; ++p) {
        if (*p >= '0' && *p <= '9')
            ++digits;
        else if (*p == '.' && !stop)
            stop = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (p < t.e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < t.e && (*p == '+' || *p == '-'))
            ++p;
        const char *expStart = p;
        while (p < t.e && *p >= '0' && *p <= '9')
            ++p;
        if (p == expStart)
            return false;
    }
    if (p != t.e)
        return false;
    *forParse = { start, t.e };
    return true;
}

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
bool ShortDecimal(const char *b, const char *e, float *out)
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
        } else {
            break;
        }
    }
    if ((q != e && *q != ' ') || digits == 0)
        return false;
    fraction = std::max(fraction, 0);
    float magnitude;
    if (m <= (quint64(1) << 24) && fraction <= 10) {
        static constexpr float PowersOfTen[]
            = { 1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f };
        magnitude = float(m) / PowersOfTen[fraction];
    } else if (m < (quint64(1) << 53) && fraction <= 22) {
        static constexpr double PowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
        const double d = double(m) / PowersOfTen[fraction];
        magnitude = float(d);
        const double near = magnitude;
        if (near != d) {
            const double other = std::nextafter(magnitude, near < d ? HUGE_VALF : 0.0f);
            if (d - near == other - d)
                return false;
        }
    } else {
        return false;
    }
    *out = *b == '-' ? -magnitude : magnitude;
    return true;
}

// Whether a number (in IsNumber's grammar) is at least 1 in magnitude. Used when a conversion
// is out of range, to tell a value too large for its type from one that is merely tiny.
bool AtLeastOne(Bytes num)
{
    const char *p = num.b;
    if (p < num.e && (*p == '-' || *p == '+'))
        ++p;
    long long lead = 0; // position of the first significant digit relative to the point
    bool seenPoint = false, seenDigit = false;
    for (; p < num.e && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!seenDigit && *p == '0') {
            if (seenPoint)
                --lead;
        } else if (!seenDigit) {
            seenDigit = true;
            lead = seenPoint ? lead : 1;
        } else if (!seenPoint) {
            ++lead;
        }
    }
    if (!seenDigit)
        return false;
    long long exponent = 0;
    if (p < num.e) {
        ++p;
        const bool negative = p < num.e && *p == '-';
        if (p < num.e && (*p == '-' || *p == '+'))
            ++p;
        for (; p < num.e; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1000000000LL);
        if (negative)
            exponent = -exponent;
    }
    return lead + exponent >= 1;
}

// Values after the keyword, read the way REAPER writes them: separated by blanks; a value that
// starts with a double quote, single quote or back-quote runs to the next occurrence of that
// character (to the end of the line when there is none), any other value to the next blank.
// Fills out[0 .. count-1] with values 1 .. count; those beyond the line's end are empty.
void SplitValues(Bytes line, Bytes *out, int count)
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

Bytes Value(Bytes line, int n)
{
    Bytes values[8];
    Q_ASSERT(n >= 1 && n <= 8);
    SplitValues(line, values, n);
    return values[n - 1];
}

// The facts that a handover needs never fail a reading: a number in the project grammar is
// rounded (halves to even) into 32 bits, and anything else, out of range included, reads as 0.
qint32 LenientInteger(Bytes t)
{
    Bytes num;
    if (!IsNumber(t, &num))
        return 0;
    double d = 0;
    if (std::from_chars(num.b, num.e, d).ec != std::errc())
        return 0;
    const double rounded = std::nearbyint(d);
    return rounded >= -2147483648.0 && rounded <= 2147483647.0 ? qint32(rounded) : 0;
}

float LenientSingle(Bytes t)
{
    Bytes num;
    if (!IsNumber(t, &num))
        return 0;
    float f = 0;
    const auto r = std::from_chars(num.b, num.e, f);
    if (r.ec == std::errc())
        return f;
    // Too small for a single is zero, as for every other single; too large is out of range.
    return r.ec == std::errc::result_out_of_range && !AtLeastOne(num) && *num.b == '-' ? -0.0f
                                                                                       : 0.0f;
}

// Builds for macOS and Linux draw with a layer that keeps the Windows colour type but packs it
// as 0xRRGGBB; Windows builds pack it as 0xBBGGRR. The platform follows the version's "/".
bool StoresRgb(const QString &reaperVersion)
{
    const qsizetype slash = reaperVersion.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const QStringView platform = QStringView(reaperVersion).mid(slash + 1);
    for (const char *prefix : { "osx", "macos", "linux" }) {
        if (platform.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// "#rrggbb" for a custom colour (non-negative, bit 24 set), else empty.
QString ColorText(qint32 value, bool rgb)
{
    if (value < 0 || !(value & 0x01000000))
        return QString();
    const quint32 v = quint32(value);
    const quint32 r = rgb ? (v >> 16) & 0xff : v & 0xff;
    const quint32 g = (v >> 8) & 0xff;
    const quint32 b = rgb ? v & 0xff : (v >> 16) & 0xff;
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    return QString::fromLatin1(text, 7);
}

inline bool Same(Bytes b, const QByteArray &a)
{
    return b.size() == a.size() && std::memcmp(b.b, a.constData(), size_t(a.size())) == 0;
}

class Reader
{
public:
    Reader(ProjectModel &model, const QString &path)
        : m_model(model)
        , m_decoder(ProjectFileEncoding,
              QStringDecoder::Flags(QStringConverter::Flag::Stateless)
                  | QStringConverter::Flag::ConvertInitialBom)
    {
        m_result.file = path;
    }

    ReadResult run();

private:
    bool processLine(Bytes line);
    bool keptLine(Bytes line);
    // A line gathered across chunks, given the same slack after its end as a chunk has.
    bool processCarry(std::vector<char> &carry)
    {
        const size_t size = carry.size();
        carry.resize(size + 16, 0);
        return processLine({ carry.data(), carry.data() + size });
    }
    bool dispatch(const Bytes &line);
    void updateFilter();
    bool itemLine(Bytes line);
    void nestedItemLine(Bytes line);
    void itemBlockOpens(Bytes line);
    void itemBlockCloses();
    void takeLine(Bytes line);
    void takeFile(Bytes line);
    bool headerLine(Bytes line);
    void projectLine(Bytes line);
    void marker(Bytes line);
    bool trackLine(Bytes line);
    bool newTrack();
    bool folderLine(Bytes line);
    void effect(FxRec &fx, Bytes line);
    bool receive(Bytes line);

    Q_NEVER_INLINE bool fail(ReadFailure kind, const QString &detail)
    {
        m_result.kind = kind;
        m_result.line = m_lineNo;
        m_result.detail = detail;
        return false;
    }

    QString decode(Bytes b)
    {
        // Names are nearly always plain ASCII, which UTF-8 maps to itself; the decoder is kept
        // for the rest.
        if (std::all_of(b.b, b.e, [](char ch) { return uchar(ch) < 0x80; }))
            return QString::fromLatin1(b.b, b.size());
        return m_decoder.decode(QByteArrayView(b.b, b.size()));
    }
    QString tokenText(Bytes line, int k) { return decode(Token(line, k)); }
    void values(Bytes line, QString *first, QString *second);

    enum NumberToken { Number, NoNumber, Failed };
    NumberToken numberToken(Bytes line, int k, bool strict, Bytes *t, Bytes *num);
    bool integer(Bytes line, int k, bool strict, qint16 *out);
    bool single(Bytes line, int k, bool strict, float *out);
    bool flagFromOne(Bytes line, int k, Flag *out)
    {
        // Flags are nearly always one digit.
        if (const char *p = TokenStart(line, k);
            p && p < line.e && *p >= '0' && *p <= '9' && (p + 1 == line.e || p[1] == ' ')) {
            *out = *p == '1' ? FlagTrue : FlagFalse;
            return true;
        }
        qint16 v = 0;
        if (!integer(line, k, false, &v))
            return false;
        *out = v == 1 ? FlagTrue : FlagFalse;
        return true;
    }

    // Rows never move once made, and an item's entry not while the item is read (its row's list
    // grows only at the next item), so both are looked up once.
    TrackRec &currentTrack() { return *m_track; }
    ItemRec &currentItem() { return *m_item; }
    // Kinds of source repeat from item to item; one shared text serves them all. Returns its
    // place in m_kinds.
    int kindIndex(Bytes kind)
    {
        if (m_lastKind >= 0 && Same(kind, m_kinds[size_t(m_lastKind)].bytes))
            return m_lastKind;
        const QByteArray key = QByteArray::fromRawData(kind.b, kind.size());
        const auto known = m_kindIndex.constFind(key);
        if (known != m_kindIndex.constEnd())
            return m_lastKind = *known;
        m_lastKind = int(m_kinds.size());
        m_kinds.push_back({ QByteArray(kind.b, kind.size()), decode(kind) });
        m_kindIndex.insert(m_kinds.back().bytes, m_lastKind);
        return m_lastKind;
    }

    ProjectModel &m_model;
    TrackRec *m_track = nullptr;
    ItemRec *m_item = nullptr;
    QStringDecoder m_decoder;
    ReadResult m_result;
    int m_lineNo = 0;

    bool m_inHeader = false;
    bool m_inTrack = false;
    bool m_inItem = false;
    bool m_inNotes = false;
    Flag m_pendingBypass = FlagFalse;
    // The folder tracks open at this line, innermost last.
    std::vector<int> m_openFolders;
    // Byte order of the colours, from the platform that wrote the file.
    bool m_rgbColors = false;
    // Depth inside the header's <MASTERFXLIST block; 0 outside it.
    int m_masterFxDepth = 0;
    // Regions whose closing line is still to come, by number: their index in Regions.
    QHash<qint32, size_t> m_openRegions;

    // An item ends at its own ">"; once a block opens inside it (a source, a take's effects,
    // the next take) its remaining lines belong to neither the item nor the track, apart from
    // what the takes need: their TAKE and NAME lines directly in the item, and their sources.
    int m_itemDepth = 0;
    bool m_itemNested = false;
    int m_itemTrack = 0;
    int m_take = 1;
    int m_activeTake = 1;
    // Item depth of the current take's first <SOURCE block while it is open, else 0; inside
    // it, the kind of the innermost <SOURCE block at each depth from there on.
    int m_sourceDepth = 0;
    std::vector<int> m_sourceKinds;
    bool m_takeHadSource = false;
    bool m_takeHasFile = false;
    struct Kind
    {
        QByteArray bytes;
        QString text;
    };
    std::vector<Kind> m_kinds;
    QHash<QByteArray, int> m_kindIndex;
    int m_lastKind = -1;
    // The media list by file as read and as decoded, and the last file met (the items of a
    // track often share one).
    QHash<QByteArray, qsizetype> m_mediaByBytes;
    QHash<QString, qsizetype> m_mediaByText;
    QByteArray m_lastFileBytes;
    qsizetype m_lastMedia = -1;

    // Depth inside an <EXTENSIONS block, which is skipped whole.
    int m_extensionDepth = 0;
    const std::array<quint32, 256> *m_filter = nullptr;
};

// T1 equals `kw`: the line starts with it and the first token ends there.
template<size_t N> inline bool Is(Bytes line, const char (&kw)[N])
{
    constexpr qsizetype len = qsizetype(N) - 1;
    return line.size() >= len && std::memcmp(line.b, kw, size_t(len)) == 0
        && (line.size() == len || line.b[len] == ' ');
}

ReadResult Reader::run()
{
    const QString &path = m_result.file;
    m_model.ClearForReading();
    m_track = &m_model.Tracks(0);
    updateFilter();

    QFile file(path);
    const QFileInfo info(path);
    if (info.isDir()) {
        m_result.kind = ReadFailure::AccessError;
        m_result.detail = QStringLiteral("this is a folder, not a project file");
        return m_result;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const bool missing = !info.exists() && file.error() == QFileDevice::OpenError;
        m_result.kind = missing ? ReadFailure::FileNotFound : ReadFailure::AccessError;
        m_result.detail = missing ? QStringLiteral("no such file") : file.errorString();
        return m_result;
    }
    m_model.ProjectInfo.ProjectFile = path;

    // Zeroed slack after the data lets the line scanner read whole blocks.
    // A small file gets a buffer of its own size (and one byte more, so its end is seen in the
    // first read); devices and pipes report no size and get the full piece.
    const qint64 size = file.size();
    const qint64 chunk = size > 0 ? std::min(ChunkSize, size + 1) : ChunkSize;
    std::vector<char> buffer(static_cast<size_t>(chunk) + 64, 0);
    // The start of a line that runs past the end of a chunk.
    std::vector<char> carry;
    bool carrying = false;
    bool skipLf = false; // the previous chunk ended in CR; an LF starting this one belongs to it
    bool first = true;

    for (;;) {
        const qint64 got = file.read(buffer.data(), chunk);
        if (got < 0) {
            m_lineNo += 1;
            fail(ReadFailure::AccessError, file.errorString());
            return m_result;
        }
        if (got == 0)
            break;
        const char *base = buffer.data();
        const char *end = base + got;
        std::memset(buffer.data() + got, 0, 64);
        const char *start = base;
        if (first) {
            first = false;
            if (got >= 3 && std::memcmp(base, "\xEF\xBB\xBF", 3) == 0)
                start += 3;
        }
        quint64 crBefore = 0;
        if (skipLf) {
            skipLf = false;
            crBefore = 1;
            if (*start == '\n')
                ++start;
        }
        // Each set bit is one line end; the loop over bits keeps the per-line work free of
        // searching.
        for (qsizetype at = 0; at < got; at += 64) {
            quint64 ends = LineEndBits(base + at, crBefore);
            if (got - at < 64)
                ends &= (quint64(1) << (got - at)) - 1;
            while (ends) {
                const char *eol = base + at + qCountTrailingZeroBits(ends);
                ends &= ends - 1;
                ++m_lineNo;
                bool ok;
                if (carrying) {
                    carry.insert(carry.end(), start, eol);
                    ok = processCarry(carry);
                    carry.clear();
                    carrying = false;
                } else {
                    ok = processLine({ start, eol });
                }
                if (!ok)
                    return m_result;
                // The slack after the data makes eol[1] readable at the chunk's end too.
                start = eol + 1 + (eol[0] == '\r' && eol[1] == '\n');
            }
        }
        if (start > end) {
            start = end;
        }
        if (end[-1] == '\r') {
            skipLf = true;
        } else if (start < end) {
            carry.insert(carry.end(), start, end);
            carrying = true;
            // Keep a runaway line bounded: its outer spaces go, and what is left is either
            // short enough to wait for its end or already too long.
            if (qsizetype(carry.size()) > 2 * LineLimitBytes) {
                size_t lead = 0;
                while (lead < carry.size() && carry[lead] == ' ')
                    ++lead;
                carry.erase(carry.begin(), carry.begin() + qsizetype(lead));
                while (!carry.empty() && carry.back() == ' ')
                    carry.pop_back();
                if (qsizetype(carry.size()) >= LineLimitBytes) {
                    ++m_lineNo;
                    fail(ReadFailure::Overflow,
                        QStringLiteral("the line is longer than %1 characters").arg(LineLimit - 1));
                    return m_result;
                }
            }
        }
    }
    if (carrying) {
        ++m_lineNo;
        processCarry(carry);
    }
    if (m_result.ok())
        CheckMediaFound(m_model.Media, path);
    return m_result;
}

// The lines dispatch acts on in each state, told apart by their first two characters: for a
// first character, the bits (c & 31) of the second characters that some keyword has there. Most
// lines start otherwise, and this spares them the dispatch; a bit shared by two characters only
// lets a line through needlessly.
enum FilterState { AnyState, InItem, InNestedItem, InHeader, InTrack, InNotes, FilterStates };
using Filter = std::array<quint32, 256>;
constexpr std::array<Filter, FilterStates> Filters = [] {
    std::array<Filter, FilterStates> filters {};
    const auto allow = [&](FilterState state, const char *keyword) {
        filters[state][uchar(keyword[0])] |= quint32(1) << (uchar(keyword[1]) & 31);
    };
    const char *const items[] = { "POSITION", "LENGTH", "MUTE", "GROUP", "NAME", "VOLPAN", "TAKE" };
    const char *const nested[] = { "TAKE", "NAME", "FILE" };
    const char *const header[] = { "SAMPLERATE", "TEMPO", "MARKER", "MASTER_VOLUME" };
    const char *const tracks[] = { "NAME", "VOLPAN", "AUXRECV", "MUTESOLO", "PEAKCOL" };
    for (const char *k : items)
        allow(InItem, k);
    for (const char *k : nested)
        allow(InNestedItem, k);
    for (const char *k : header)
        allow(InHeader, k);
    for (const char *k : tracks)
        allow(InTrack, k);
    for (int state = 0; state < FilterStates; ++state) {
        // Blocks, their ends, BYPASS and ISBUS act in every state; in the notes every line counts.
        for (const char c : { '<', '>' })
            filters[state][uchar(c)] = ~quint32(0);
        allow(FilterState(state), "BYPASS");
        allow(FilterState(state), "ISBUS");
        if (state == InNotes) {
            for (quint32 &bits : filters[state])
                bits = ~quint32(0);
        }
    }
    return filters;
}();

void Reader::updateFilter()
{
    FilterState state = AnyState;
    if (m_inNotes)
        state = InNotes;
    else if (m_inItem)
        state = m_itemNested ? InNestedItem : InItem;
    else if (m_inHeader)
        state = InHeader;
    else if (m_inTrack)
        state = InTrack;
    m_filter = &Filters[state];
}

Q_ALWAYS_INLINE bool Reader::processLine(Bytes line)
{
    line.b = SkipSpaces(line.b, line.e);
    if (line.empty())
        return true;
    // The buffers have slack after every line, so the second character is readable even for a
    // line of one.
    if (!((*m_filter)[uchar(line.b[0])] >> (uchar(line.b[1]) & 31) & 1) && line.size() < LineLimit)
        return true;
    return keptLine(line);
}

// A line that may count: a long one, or one of a keyword of the present state.
bool Reader::keptLine(Bytes line)
{
    while (line.e[-1] == ' ')
        --line.e;
    if (line.size() >= LineLimit) {
        const qsizetype units
            = line.size() >= LineLimitBytes ? LineLimitBytes : decode(line).size();
        if (units >= LineLimit)
            return fail(ReadFailure::Overflow,
                QStringLiteral("the line is longer than %1 characters").arg(LineLimit - 1));
    }
    const bool ok = dispatch(line);
    updateFilter();
    return ok;
}

inline bool IsEffect(Bytes line)
{
    return Is(line, "<VST") || Is(line, "<DX") || Is(line, "<JS") || Is(line, "<AU")
        || Is(line, "<CLAP") || Is(line, "<LV2");
}

bool Reader::dispatch(const Bytes &line)
{
    const char c = *line.b;

    if (m_extensionDepth > 0) {
        if (c == '<')
            ++m_extensionDepth;
        else if (Is(line, ">"))
            --m_extensionDepth;
        return true;
    }

    switch (c) {
    case '<':
        // Inside items most blocks are sources; the keywords of every state come first.
        switch (line.b[1]) {
        case 'R':
        case 'I':
        case 'T':
        case 'E':
            break;
        default:
            if (m_inItem && !m_inNotes && m_masterFxDepth == 0) {
                itemBlockOpens(line);
                return true;
            }
        }
        if (Is(line, "<REAPER_PROJECT")) {
            projectLine(line);
            m_inHeader = true;
            m_inTrack = false;
            m_inNotes = false;
            return true;
        }
        if (Is(line, "<ITEM")) {
            TrackRec &track = currentTrack();
            if (track.ItemCount >= ProjectModel::MaxItems)
                return fail(ReadFailure::SubscriptOutOfRange,
                    QStringLiteral("track %1 has more than %2 items")
                        .arg(m_model.TrackCount)
                        .arg(ProjectModel::MaxItems));
            ++track.ItemCount;
            m_itemTrack = m_model.TrackCount;
            m_item = &m_model.Items(m_itemTrack, track.ItemCount);
            ItemRec &item = *m_item;
            item = ItemRec();
            item.Takes = 1;
            m_inItem = true;
            m_itemDepth = 1;
            m_itemNested = false;
            m_take = m_activeTake = 1;
            m_sourceDepth = 0;
            m_sourceKinds.clear();
            m_takeHadSource = m_takeHasFile = false;
            return true;
        }
        if (Is(line, "<TRACK")) {
            if (!newTrack())
                return false;
            if (m_inItem)
                itemBlockOpens(line);
            return true;
        }
        if (!m_inNotes && Is(line, "<EXTENSIONS")) {
            m_extensionDepth = 1;
            if (m_inItem)
                m_itemNested = true;
            return true;
        }
        if (m_masterFxDepth > 0 && !m_inNotes) {
            if (m_masterFxDepth == 1 && IsEffect(line))
                effect(m_model.MasterFx.emplace_back(), line);
            ++m_masterFxDepth;
            return true;
        }
        if (m_inItem && !m_inNotes) {
            itemBlockOpens(line);
            return true;
        }
        break;
    case 'B':
        if (Is(line, "BYPASS"))
            return flagFromOne(line, 2, &m_pendingBypass);
        break;
    case 'I':
        if (Is(line, "ISBUS"))
            return folderLine(line);
        break;
    case '>':
        if (Is(line, ">")) {
            m_inNotes = false;
            if (m_masterFxDepth > 0)
                --m_masterFxDepth;
            if (m_inItem)
                itemBlockCloses();
            return true;
        }
        break;
    default:
        break;
    }

    if (m_inNotes) {
        QString &notes = m_model.ProjectInfo.Notes;
        if (!notes.isEmpty())
            notes += QLatin1String("<br>");
        notes += decode(line);
        if (notes.size() > NotesLimit)
            return fail(ReadFailure::Overflow,
                QStringLiteral("the project notes are longer than %1 characters").arg(NotesLimit));
        return true;
    }
    if (m_inItem) {
        if (!m_itemNested)
            return itemLine(line);
        nestedItemLine(line);
        return true;
    }
    if (m_inHeader)
        return headerLine(line);
    if (m_inTrack)
        return trackLine(line);
    return true;
}

// The header's version line: `<REAPER_PROJECT 0.1 "6.80/win64" 1700000000`.
void Reader::projectLine(Bytes line)
{
    ProjectInfoRec &info = m_model.ProjectInfo;
    info.Version = tokenText(line, 2);
    Bytes values[3];
    SplitValues(line, values, 3);
    info.ReaperVersion = decode(values[1]);
    m_rgbColors = StoresRgb(info.ReaperVersion);
    const Bytes saved = values[2];
    qint64 seconds = 0;
    if (!saved.empty()
        && std::all_of(saved.b, saved.e, [](char ch) { return ch >= '0' && ch <= '9'; })
        && std::from_chars(saved.b, saved.e, seconds).ec != std::errc())
        seconds = 0;
    info.SavedAt = seconds;
}

bool Reader::newTrack()
{
    m_inHeader = false;
    m_inTrack = true;
    m_inNotes = false;
    m_masterFxDepth = 0;
    if (m_model.TrackCount >= ProjectModel::MaxTracks)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("the project has more than %1 tracks").arg(ProjectModel::MaxTracks));
    ++m_model.TrackCount;
    m_track = &m_model.Tracks(m_model.TrackCount);
    TrackRec &track = *m_track;
    const qint16 fx = track.FxCount, items = track.ItemCount, routes = track.RouteCount;
    track = TrackRec();
    track.FxCount = fx;
    track.ItemCount = items;
    track.RouteCount = routes;
    track.Depth = int(m_openFolders.size());
    track.Parent = m_openFolders.empty() ? 0 : m_openFolders.back();
    track.InGroup = track.Depth > 0 ? FlagTrue : FlagFalse;
    return true;
}

// `ISBUS 1 1` opens a folder with the current track; `ISBUS 2 -n` closes n folders (one for any
// other third value). A track's own depth and parent were settled at its first line.
bool Reader::folderLine(Bytes line)
{
    qint16 v = 0;
    if (!integer(line, 2, false, &v))
        return false;
    currentTrack().IsGroup = v == 1 ? FlagTrue : FlagFalse;
    if (v == 1) {
        m_openFolders.push_back(m_model.TrackCount);
    } else if (v == 2) {
        const qint64 n = LenientInteger(Token(line, 3));
        const size_t closes = std::min(size_t(n < 0 ? -n : 1), m_openFolders.size());
        m_openFolders.resize(m_openFolders.size() - closes);
    }
    return true;
}

void Reader::effect(FxRec &fx, Bytes line)
{
    const Bytes kind = Token(line, 1);
    fx.Kind = decode({ kind.b + 1, kind.e });
    values(line, &fx.Name, &fx.File);
    fx.Bypass = m_pendingBypass;
}

// A block opens inside the current item. A take's source is the first <SOURCE block directly
// in the item after the take's start; sources nest (a section of a file, ...), and the file
// belongs to the innermost one.
void Reader::itemBlockOpens(Bytes line)
{
    if (m_sourceDepth > 0) {
        m_sourceKinds.push_back(
            Is(line, "<SOURCE") ? kindIndex(Token(line, 2)) : m_sourceKinds.back());
    } else if (m_itemDepth == 1 && !m_takeHadSource && Is(line, "<SOURCE")) {
        m_takeHadSource = true;
        m_sourceDepth = 2;
        m_sourceKinds.assign(1, kindIndex(Token(line, 2)));
    }
    ++m_itemDepth;
    m_itemNested = true;
}

void Reader::itemBlockCloses()
{
    if (m_sourceDepth > 0) {
        m_sourceKinds.pop_back();
        if (m_itemDepth <= m_sourceDepth)
            m_sourceDepth = 0;
    }
    if (--m_itemDepth <= 0)
        m_inItem = false;
}

// Lines of an item after a block inside it: only the takes' lines count.
void Reader::nestedItemLine(Bytes line)
{
    switch (*line.b) {
    case 'T':
        if (m_itemDepth == 1 && Is(line, "TAKE"))
            takeLine(line);
        break;
    case 'N':
        if (m_itemDepth == 1 && m_take > 1 && m_take == m_activeTake && Is(line, "NAME"))
            values(line, &currentItem().Name, nullptr);
        break;
    case 'F':
        if (m_sourceDepth > 0 && !m_takeHasFile && Is(line, "FILE"))
            takeFile(line);
        break;
    default:
        break;
    }
}

// `TAKE` starts the next take; `SEL` among its words makes it the active one.
void Reader::takeLine(Bytes line)
{
    if (m_take < std::numeric_limits<int>::max())
        ++m_take;
    m_takeHadSource = m_takeHasFile = false;
    ItemRec &item = currentItem();
    item.Takes = m_take;
    for (int k = 2;; ++k) {
        bool present = false;
        const Bytes word = Token(line, k, &present);
        if (!present)
            break;
        if (word.size() == 3 && std::memcmp(word.b, "SEL", 3) == 0) {
            m_activeTake = m_take;
            item.Name.clear();
            item.Source.clear();
            item.SourceKind.clear();
            break;
        }
    }
}

void Reader::takeFile(Bytes line)
{
    m_takeHasFile = true;
    const Bytes file = Value(line, 1);
    const QString &kind = m_kinds[size_t(m_sourceKinds.back())].text;
    // The media list holds the takes of tracks 1 .. TrackCount only. Files are looked up by
    // their bytes, so that a file met before costs neither decoding nor a copy; bytes that
    // decode to a text met before (invalid UTF-8 does) share its entry.
    if (m_itemTrack >= 1) {
        std::vector<MediaRec> &media = m_model.Media;
        const QByteArray key = QByteArray::fromRawData(file.b, file.size());
        if (m_lastMedia < 0 || key != m_lastFileBytes) {
            const auto known = m_mediaByBytes.constFind(key);
            if (known != m_mediaByBytes.constEnd()) {
                m_lastMedia = *known;
                m_lastFileBytes = known.key();
            } else {
                const QString text = decode(file);
                const auto same = m_mediaByText.constFind(text);
                if (same != m_mediaByText.constEnd()) {
                    m_lastMedia = *same;
                } else {
                    m_lastMedia = qsizetype(media.size());
                    m_mediaByText.insert(text, m_lastMedia);
                    MediaRec &rec = media.emplace_back();
                    rec.File = text;
                    rec.Kind = kind;
                }
                m_lastFileBytes = QByteArray(file.b, file.size());
                m_mediaByBytes.insert(m_lastFileBytes, m_lastMedia);
            }
        }
        MediaRec &rec = media[size_t(m_lastMedia)];
        if (rec.Uses < std::numeric_limits<int>::max())
            ++rec.Uses;
        if (m_take == m_activeTake) {
            currentItem().Source = rec.File;
            currentItem().SourceKind = kind;
        }
    } else if (m_take == m_activeTake) {
        currentItem().Source = decode(file);
        currentItem().SourceKind = kind;
    }
}

bool Reader::itemLine(Bytes line)
{
    switch (*line.b) {
    case 'P':
        if (Is(line, "POSITION"))
            return single(line, 2, false, &currentItem().Position);
        break;
    case 'L':
        if (Is(line, "LENGTH"))
            return single(line, 2, false, &currentItem().Length);
        break;
    case 'M':
        if (Is(line, "MUTE"))
            return flagFromOne(line, 2, &currentItem().Mute);
        break;
    case 'G':
        if (Is(line, "GROUP"))
            return integer(line, 2, false, &currentItem().Group);
        break;
    case 'N':
        // Take 1 is named by its NAME lines before any block; a later take only when active.
        if (m_take == m_activeTake && Is(line, "NAME"))
            values(line, &currentItem().Name, nullptr);
        break;
    case 'V':
        if (Is(line, "VOLPAN")) {
            ItemRec &rec = currentItem();
            return single(line, 2, true, &rec.Volume) && single(line, 3, true, &rec.Pan);
        }
        break;
    case 'T':
        if (Is(line, "TAKE"))
            takeLine(line);
        break;
    default:
        break;
    }
    return true;
}

bool Reader::headerLine(Bytes line)
{
    ProjectInfoRec &info = m_model.ProjectInfo;
    if (Is(line, "<NOTES")) {
        m_inNotes = true;
    } else if (Is(line, "<MASTERFXLIST")) {
        m_masterFxDepth = 1;
    } else if (Is(line, "SAMPLERATE")) {
        info.SampleRate = tokenText(line, 2);
    } else if (Is(line, "TEMPO")) {
        return single(line, 2, true, &info.Tempo) && integer(line, 3, true, &info.TimeSigNum)
            && integer(line, 4, true, &info.TimeSigDenom);
    } else if (Is(line, "MARKER")) {
        marker(line);
    } else if (Is(line, "MASTER_VOLUME")) {
        info.MasterVolume = LenientSingle(Token(line, 2));
        info.MasterPan = LenientSingle(Token(line, 3));
    }
    return true;
}

// `MARKER number position name flags colour ...`. Flags with bit 0 mark a region: the first
// such line of a number opens it, the next one of that number gives its end.
void Reader::marker(Bytes line)
{
    Bytes v[5];
    SplitValues(line, v, 5);
    const qint32 number = LenientInteger(v[0]);
    const float position = LenientSingle(v[1]);
    const qint32 flags = LenientInteger(v[3]);
    if (!(flags & 1)) {
        MarkerRec &m = m_model.Markers.emplace_back();
        m.Number = number;
        m.Position = position;
        m.Name = decode(v[2]);
        m.Color = ColorText(LenientInteger(v[4]), m_rgbColors);
        return;
    }
    const auto open = m_openRegions.find(number);
    if (open != m_openRegions.end()) {
        m_model.Regions[*open].End = position;
        m_openRegions.erase(open);
        return;
    }
    m_openRegions.insert(number, m_model.Regions.size());
    RegionRec &r = m_model.Regions.emplace_back();
    r.Number = number;
    r.Start = r.End = position;
    r.Name = decode(v[2]);
    r.Color = ColorText(LenientInteger(v[4]), m_rgbColors);
}

bool Reader::trackLine(Bytes line)
{
    TrackRec &track = currentTrack();
    switch (*line.b) {
    case 'N':
        if (Is(line, "NAME"))
            values(line, &track.Name, nullptr);
        break;
    case 'V':
        if (Is(line, "VOLPAN"))
            return single(line, 2, true, &track.Volume) && single(line, 3, true, &track.Pan);
        break;
    case 'A':
        if (Is(line, "AUXRECV"))
            return receive(line);
        break;
    case 'M':
        if (Is(line, "MUTESOLO"))
            return flagFromOne(line, 2, &track.Mute) && flagFromOne(line, 3, &track.Solo);
        break;
    case 'P':
        if (Is(line, "PEAKCOL"))
            track.Color = ColorText(LenientInteger(Token(line, 2)), m_rgbColors);
        break;
    case '<':
        if (IsEffect(line)) {
            const int t = m_model.TrackCount;
            if (track.FxCount >= ProjectModel::MaxFx)
                return fail(ReadFailure::SubscriptOutOfRange,
                    QStringLiteral("track %1 has more than %2 effects")
                        .arg(t)
                        .arg(ProjectModel::MaxFx));
            ++track.FxCount;
            effect(m_model.Fx(t, track.FxCount), line);
        }
        break;
    default:
        break;
    }
    return true;
}

bool Reader::receive(Bytes line)
{
    const int t = m_model.TrackCount;
    TrackRec &track = currentTrack();
    if (track.RouteCount >= ProjectModel::MaxRoutes)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("track %1 has more than %2 sends and receives")
                .arg(t)
                .arg(ProjectModel::MaxRoutes));
    ++track.RouteCount;
    const int r = track.RouteCount;
    RouteRec &route = m_model.Routes(t, r);
    qint16 source = 0;
    if (!integer(line, 2, false, &source))
        return false;
    const int p = int(source) + 1;
    route.Direction = QStringLiteral("R");
    route.PeerTrack = QString::number(p);
    if (!single(line, 4, true, &route.Volume) || !single(line, 5, true, &route.Pan)
        || !flagFromOne(line, 6, &route.Mute))
        return false;

    // The matching send goes onto the source track's row, which may not have been read yet:
    // counts survive the start of a track, so it stays at the head of that track's list.
    if (p < 0 || p > ProjectModel::TrackRows)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("a receive from track %1 lies outside the track table").arg(p));
    TrackRec &peer = m_model.Tracks(p);
    if (peer.RouteCount >= ProjectModel::MaxRoutes)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("track %1 has more than %2 sends and receives")
                .arg(p)
                .arg(ProjectModel::MaxRoutes));
    ++peer.RouteCount;
    // Copy first: for a receive from its own track, both entries live in one growing list.
    RouteRec send = m_model.Routes(t, r);
    send.Direction = QStringLiteral("S");
    send.PeerTrack = QString::number(t);
    m_model.Routes(p, peer.RouteCount) = std::move(send);
    return true;
}

// The name and file of NAME and effect lines: the first and second values after the keyword.
void Reader::values(Bytes line, QString *first, QString *second)
{
    Bytes v[2];
    SplitValues(line, v, second ? 2 : 1);
    *first = decode(v[0]);
    if (second)
        *second = decode(v[1]);
}

// Token k for a conversion: a number, none (the value is then 0), or, when the conversion is
// strict and the token is there but no number, a failed reading.
Reader::NumberToken Reader::numberToken(Bytes line, int k, bool strict, Bytes *t, Bytes *num)
{
    bool present = false;
    *t = Token(line, k, &present);
    if (IsNumber(*t, num))
        return Number;
    if (strict && present) {
        fail(ReadFailure::TypeMismatch, QStringLiteral("\"%1\" is not a number").arg(decode(*t)));
        return Failed;
    }
    return NoNumber;
}

bool Reader::integer(Bytes line, int k, bool strict, qint16 *out)
{
    Bytes t, num;
    if (const NumberToken kind = numberToken(line, k, strict, &t, &num); kind != Number) {
        *out = 0;
        return kind == NoNumber;
    }
    // Plain small integers are by far the commonest numbers here.
    if (num.size() <= 4
        && std::all_of(num.b, num.e, [](char ch) { return ch >= '0' && ch <= '9'; })) {
        int v = 0;
        for (const char *q = num.b; q < num.e; ++q)
            v = v * 10 + (*q - '0');
        *out = qint16(v);
        return true;
    }
    double d = 0;
    const auto r = std::from_chars(num.b, num.e, d);
    const bool huge = r.ec == std::errc::result_out_of_range && AtLeastOne(num);
    // Halves go to the even neighbour, as the default rounding mode does.
    const double rounded = r.ec == std::errc() ? std::nearbyint(d) : 0.0;
    if (huge || rounded < -32768.0 || rounded > 32767.0)
        return fail(ReadFailure::Overflow,
            QStringLiteral("%1 does not fit a 16-bit integer").arg(decode(t)));
    *out = qint16(rounded);
    return true;
}

bool Reader::single(Bytes line, int k, bool strict, float *out)
{
    // The common case in one pass: the token is a plain number, parsed in place; anything else
    // (no token, a '+' sign, a word, out of range) takes the careful path below.
    if (const char *b = TokenStart(line, k)) {
        const char *digit = b + (*b == '-');
        if (digit < line.e && ((*digit >= '0' && *digit <= '9') || *digit == '.')) {
            if (ShortDecimal(b, line.e, out))
                return true;
            float f = 0;
            const auto r = std::from_chars(b, line.e, f);
            if (r.ec == std::errc() && (r.ptr == line.e || *r.ptr == ' ')) {
                *out = f;
                return true;
            }
        }
    }
    Bytes t, num;
    if (const NumberToken kind = numberToken(line, k, strict, &t, &num); kind != Number) {
        *out = 0;
        return kind == NoNumber;
    }
    float f = 0;
    const auto r = std::from_chars(num.b, num.e, f);
    if (r.ec == std::errc::result_out_of_range) {
        // A value too small for a single is simply zero.
        if (AtLeastOne(num))
            return fail(ReadFailure::Overflow,
                QStringLiteral("%1 does not fit a single-precision number").arg(decode(t)));
        f = *num.b == '-' ? -0.0f : 0.0f;
    }
    *out = f;
    return true;
}

} // namespace

QString ReadResult::kindText() const
{
    switch (kind) {
    case ReadFailure::None:
        return QString();
    case ReadFailure::FileNotFound:
        return QStringLiteral("file not found");
    case ReadFailure::AccessError:
        return QStringLiteral("cannot read the file");
    case ReadFailure::TypeMismatch:
        return QStringLiteral("type mismatch");
    case ReadFailure::Overflow:
        return QStringLiteral("overflow");
    case ReadFailure::SubscriptOutOfRange:
        return QStringLiteral("subscript out of range");
    }
    return QString();
}

QString ReadResult::message() const
{
    const QString where = line > 0
        ? QStringLiteral("%1, line %2").arg(QDir::toNativeSeparators(file)).arg(line)
        : QDir::toNativeSeparators(file);
    return detail.isEmpty() ? QStringLiteral("%1: %2").arg(where, kindText())
                            : QStringLiteral("%1: %2: %3").arg(where, kindText(), detail);
}

ReadResult ReadProject(ProjectModel &model, const QString &path)
{
    return Reader(model, path).run();
}

ReadResult ReadProject(const QString &path)
{
    return ReadProject(Model(), path);
}

} // namespace mixscribe
