/*
 * Finds and replaces text without regard to letter case, cuts marked sections out of a page, and
 * appends text escaped for HTML, CSV, TSV, Markdown and JSON. Replacement and section cutting both
 * rest on FindCaseInsensitive. The escapers add to the end of the caller's string and keep no
 * state between calls. Apart from the TSV one, they copy unchanged stretches in one piece, with
 * plain as the index of the first character not yet written.
 */
#include "textsubst.h"

#include <algorithm>
#include <limits>

namespace mixscribe {

namespace {

// A character that equals only itself under case folding: no letter folds to an ASCII
// character that is not a letter.
bool CaselessChar(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 && !((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'));
}

} // namespace

qsizetype FindCaseInsensitive(QStringView text, QStringView needle, qsizetype from)
{
    if (from < 0)
        from = 0;
    qsizetype caseless = 0;
    // Counts at most two leading characters without case: "##X" gives 2, "#x" gives 1, "name"
    // gives 0.
    while (caseless < needle.size() && caseless < 2 && CaselessChar(needle[caseless]))
        ++caseless;
    // An empty needle also ends here, since it leaves the count at 0.
    if (caseless == 0 || needle.size() > text.size())
        return text.indexOf(needle, from, Qt::CaseInsensitive);
    // Any match holds the caseless characters exactly, so a vectorised search for one of them
    // finds the candidates; the second is taken when there is one, as "#" and "!" are rarer in
    // a page than "<".
    const qsizetype anchor = caseless - 1;
    const QChar anchorChar = needle[anchor];
    const qsizetype last = text.size() - needle.size();
    // The anchor sits that many characters into a match, so the search starts as far behind from.
    // With needle "<!-- " and from 10, a "!" found at 11 means a match that may start at 10.
    for (qsizetype k = text.indexOf(anchorChar, from + anchor); k >= 0;
         k = text.indexOf(anchorChar, k + 1)) {
        const qsizetype start = k - anchor;
        // Hits come in rising order, so once the needle no longer fits behind one, it fits behind
        // none of the later ones.
        if (start > last)
            return -1;
        if (text.mid(start, needle.size()).compare(needle, Qt::CaseInsensitive) == 0)
            return start;
    }
    return -1;
}

bool ReplaceAllWithin(const QString &text, const QString &token, const QString &replacement,
    qsizetype maxSize, QString &result)
{
    // Each size check comes before its append, so an oversized result is given up without being
    // built. maxSize must not be negative, as std::clamp below needs an upper bound of at least 0.
    qsizetype found = FindCaseInsensitive(text, token, 0);
    if (found < 0) {
        result = text;
        return text.size() <= maxSize;
    }
    result.clear();
    // Room for about two replacements. The sum can fall below 0, as with a text that is one
    // 40-character token and an empty replacement: 40 - 80 + 16 = -24, which becomes 0.
    result.reserve(std::clamp<qsizetype>(
        text.size() + (replacement.size() - token.size()) * 2 + 16, 0, maxSize));
    qsizetype from = 0;
    while (found >= 0) {
        if (result.size() + (found - from) + replacement.size() > maxSize)
            return false;
        result.append(QStringView(text).mid(from, found - from));
        result.append(replacement);
        // The search goes on in the source text and not in result. An empty token would leave from
        // where it was, so the loop would not advance.
        from = found + token.size();
        found = FindCaseInsensitive(text, token, from);
    }
    if (result.size() + (text.size() - from) > maxSize)
        return false;
    result.append(QStringView(text).mid(from));
    return true;
}

QString ReplaceAll(const QString &text, const QString &token, const QString &replacement)
{
    QString result;
    // No size can exceed this limit, so the call cannot give up and its return value carries
    // nothing.
    ReplaceAllWithin(text, token, replacement, std::numeric_limits<qsizetype>::max(), result);
    return result;
}
void AppendHtmlEscaped(QString &out, QStringView text)
{
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        QLatin1StringView entity;
        switch (c) {
        case u'&':
            entity = QLatin1StringView("&amp;");
            break;
        case u'<':
            entity = QLatin1StringView("&lt;");
            break;
        case u'>':
            entity = QLatin1StringView("&gt;");
            break;
        case u'"':
            entity = QLatin1StringView("&quot;");
            break;
        case u'\'':
            entity = QLatin1StringView("&#39;");
            break;
        default:
            // Goes to the next character without writing; the unchanged stretch grows until an
            // entity or the end flushes it.
            continue;
        }
        out.append(text.mid(plain, i - plain));
        out.append(entity);
        plain = i + 1;
    }
    out.append(text.mid(plain));
}

QString HtmlEscaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    AppendHtmlEscaped(out, text);
    return out;
}

void AppendCsvField(QString &out, QStringView text)
{
    bool quoted = !text.isEmpty() && (text.front() == u' ' || text.back() == u' ');
    for (qsizetype i = 0; i < text.size() && !quoted; ++i) {
        const char16_t c = text[i].unicode();
        quoted = c == u',' || c == u'"' || c == u'\r' || c == u'\n';
    }
    if (!quoted) {
        out.append(text);
        return;
    }
    out.append(u'"');
    qsizetype plain = 0;
    for (qsizetype i = text.indexOf(u'"'); i >= 0; i = text.indexOf(u'"', i + 1)) {
        // The stretch includes the quote itself and the next append doubles it: 5" mic becomes
        // "5"" mic".
        out.append(text.mid(plain, i + 1 - plain));
        out.append(u'"');
        plain = i + 1;
    }
    out.append(text.mid(plain));
    out.append(u'"');
}

void AppendTsvValue(QString &out, QStringView text)
{
    const qsizetype start = out.size();
    out.append(text);
    // Taken after the append, which may have moved the buffer. Only the part from start on is
    // rewritten, so what out held before stays as it was.
    QChar *c = out.data() + start;
    QChar *const end = out.data() + out.size();
    QChar *kept = c;
    for (; c != end; ++c) {
        const char16_t u = c->unicode();
        // The CR is dropped and the LF behind it becomes the one space. kept never overtakes c, so
        // no character is overwritten before it is read.
        if (u == u'\r' && c + 1 != end && c[1] == u'\n')
            continue;
        *kept++ = u == u'\t' || u == u'\r' || u == u'\n' ? QChar(u' ') : *c;
    }
    out.truncate(kept - out.data());
}

void AppendMarkdownEscaped(QString &out, QStringView text)
{
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\\':
        case u'`':
        case u'*':
        case u'_':
        case u'[':
        case u']':
        case u'<':
        case u'>':
        case u'|':
        case u'~':
        case u'&':
        case u'#':
            out.append(text.mid(plain, i - plain));
            out.append(u'\\');
            // The character itself stays in the next stretch, so only the backslash is inserted
            // before it.
            plain = i;
            break;
        case u'\r':
        case u'\n':
            out.append(text.mid(plain, i - plain));
            out.append(QLatin1StringView("<br>"));
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            plain = i + 1;
            break;
        default:
            break;
        }
    }
    out.append(text.mid(plain));
}

void AppendJsonStringContent(QString &out, QStringView text)
{
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out.append(text.mid(plain, i - plain));
        plain = i + 1;
        out.append(u'\\');
        switch (c) {
        case u'\n':
            out.append(u'n');
            break;
        case u'\r':
            out.append(u'r');
            break;
        case u'\t':
            out.append(u't');
            break;
        case u'"':
        case u'\\':
            out.append(QChar(c));
            break;
        default:
            out.append(QStringLiteral("u%1").arg(unsigned(c), 4, 16, QLatin1Char('0')));
            break;
        }
    }
    out.append(text.mid(plain));
}

bool CutSection(
    QString &page, QStringView startMarker, QStringView endMarker, QString &body, QString &tail)
{
    const qsizetype start = FindCaseInsensitive(page, startMarker);
    if (start < 0)
        return false;
    const qsizetype afterStart = start + startMarker.size();
    const qsizetype end = FindCaseInsensitive(page, endMarker, afterStart);
    if (end < 0) {
        // The marker alone goes; the text on both sides of it stays in page.
        page.remove(start, startMarker.size());
        return false;
    }
    // Both copies must be taken before the truncation, which drops everything from the start
    // marker on.
    body = page.mid(afterStart, end - afterStart);
    tail = page.mid(end + endMarker.size());
    page.truncate(start);
    return true;
}

} // namespace mixscribe
