/*
 * Builds JSON text by appending to one byte array, with commas and indents driven by a depth and a
 * first-entry flag. Opening a bracket sets the flag; key() and element() go through separate(),
 * which clears it and starts the entry's line. Value calls add only the value, so inside a
 * container one of those must come first.
 */
#include "jsonwriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace mixscribe {

void AppendJsonString(QByteArray &out, QStringView s)
{
    out += '"';
    // Runs of characters that need no escape go out in one piece, so that a surrogate pair
    // (a character beyond the Basic Multilingual Plane) is encoded whole.
    qsizetype run = 0;
    const auto flush = [&](qsizetype end) {
        if (end > run)
            out += s.mid(run, end - run).toUtf8();
        // Skips the character at end, which the loop escapes itself: in a"b the runs are a and b.
        run = end + 1;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        flush(i);
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\t') {
            out += "\\t";
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        }
    }
    flush(s.size());
    out += '"';
}

void JsonWriter::open(char bracket)
{
    out += bracket;
    ++m_depth;
    m_first = true;
}

void JsonWriter::close(char bracket)
{
    --m_depth;
    // Still set when nothing was written since open(), which keeps {} on one line.
    if (!m_first)
        newline();
    out += bracket;
    // The closed container is itself an entry of its parent, so the next entry there needs a
    // comma.
    m_first = false;
}

void JsonWriter::key(const char *name)
{
    separate();
    string(QString::fromLatin1(name));
    out += ": ";
}

void JsonWriter::number(float f)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    out.append(buf, int(r.ptr - buf));
}

void JsonWriter::number(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, int(r.ptr - buf));
}

void JsonWriter::real(double d)
{
    number(std::isfinite(d) ? d : 0.0);
}

void JsonWriter::separate()
{
    if (!m_first)
        out += ',';
    m_first = false;
    newline();
}

void JsonWriter::newline()
{
    out += '\n';
    out += QByteArray(m_depth, ' ');
}

} // namespace mixscribe
