/*
 * Turns single tokens of a project line into numbers, GUIDs and colour text, and answers bad input
 * with a fallback value instead of an error. The number conversions share one path: the grammar
 * check comes first and trims the text, then std::from_chars parses it, and the order-of-magnitude
 * test explains a floating-point range error. Nothing here keeps state between calls, so the order
 * of calls is free.
 */
#include "linescan.h"

#include <QStringView>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace mixscribe::rpp {

// Writes `forParse` only on success, so callers test the result before they use the view.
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
    // "5." and ".5" pass, while "." or a lone sign has no digit and fails.
    if (digits == 0)
        return false;
    if (p < t.e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < t.e && (*p == '+' || *p == '-'))
            ++p;
        const char *expStart = p;
        while (p < t.e && *p >= '0' && *p <= '9')
            ++p;
        // "1e" and "1e+" are refused here; std::from_chars would accept the "1" and leave the rest
        // unread.
        if (p == expStart)
            return false;
    }
    // The whole token must match, which is why callers never compare the end pointer of
    // std::from_chars.
    if (p != t.e)
        return false;
    *forParse = { start, t.e };
    return true;
}

// Works on the text, since the value itself has no representation in the target type. In "0.05e2"
// the zero after the point makes lead -1, and the exponent 2 brings the sum to 1, so the result is
// true (the value is 5); "0.5" gives 0 and false.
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
    // All digits are zero, so no exponent can lift the value to 1.
    if (!seenDigit)
        return false;
    long long exponent = 0;
    if (p < num.e) {
        ++p;
        const bool negative = p < num.e && *p == '-';
        if (p < num.e && (*p == '-' || *p == '+'))
            ++p;
        // The cap keeps a very long exponent from overflowing the sum, and is applied before the
        // sign.
        for (; p < num.e; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1000000000LL);
        if (negative)
            exponent = -exponent;
    }
    return lead + exponent >= 1;
}

qint32 LenientInteger(Bytes t)
{
    Bytes num;
    if (!IsNumber(t, &num))
        return 0;
    double d = 0;
    if (std::from_chars(num.b, num.e, d).ec != std::errc())
        return 0;
    const double rounded = std::nearbyint(d);
    // The range is tested before the cast, because converting a double outside 32 bits is
    // undefined.
    return rounded >= -2147483648.0 && rounded <= 2147483647.0 ? qint32(rounded) : 0;
}

float LenientSingle(Bytes t)
{
    Bytes num;
    if (!IsNumber(t, &num))
        return 0;
    float f = 0;
    // An out-of-range result covers both extremes and leaves f unset: "-1e-60" becomes -0, "-1e60"
    // becomes 0.
    const auto r = std::from_chars(num.b, num.e, f);
    if (r.ec == std::errc())
        return f;
    // Too small for a single is zero, as for every other single; too large is out of range.
    return r.ec == std::errc::result_out_of_range && !AtLeastOne(num) && *num.b == '-' ? -0.0f
                                                                                       : 0.0f;
}

double LenientDouble(Bytes t)
{
    Bytes num;
    if (!IsNumber(t, &num))
        return 0;
    double d = 0;
    const auto r = std::from_chars(num.b, num.e, d);
    if (r.ec == std::errc())
        return d;
    return r.ec == std::errc::result_out_of_range && !AtLeastOne(num) && *num.b == '-' ? -0.0 : 0.0;
}

qint32 LeadingDigits(Bytes t)
{
    if (t.empty() || *t.b < '0' || *t.b > '9')
        return -1;
    qint64 v = 0;
    for (const char *p = t.b; p < t.e && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Leaving at the first excess also keeps v far from the 64-bit limit, however many digits
        // follow.
        if (v > std::numeric_limits<qint32>::max())
            return 0;
    }
    return qint32(v);
}

bool IsGuid(Bytes t)
{
    // The size test comes first, so the fixed indexes below stay inside the token.
    if (t.size() != 38 || t.b[0] != '{' || t.b[37] != '}')
        return false;
    for (int i = 1; i < 37; ++i) {
        const char ch = t.b[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (ch != '-')
                return false;
        } else if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')
                       || (ch >= 'A' && ch <= 'F'))) {
            return false;
        }
    }
    return true;
}

QUuid GuidValue(Bytes t)
{
    // The strict check is needed because QUuid::fromString also takes text without braces.
    return IsGuid(t) ? QUuid::fromString(QLatin1StringView(t.b, t.size())) : QUuid();
}

bool StoresRgb(const QString &reaperVersion)
{
    const qsizetype slash = reaperVersion.indexOf(QLatin1Char('/'));
    // Without a slash no platform is known, and colours are read in the Windows order.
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
    // 0x01FF8000 gives "#ff8000" with rgb set and "#0080ff" without; green stays in the middle
    // byte either way.
    const quint32 v = quint32(value);
    const quint32 r = rgb ? (v >> 16) & 0xff : v & 0xff;
    const quint32 g = (v >> 8) & 0xff;
    const quint32 b = rgb ? v & 0xff : (v >> 16) & 0xff;
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    return QString::fromLatin1(text, 7);
}

} // namespace mixscribe::rpp
