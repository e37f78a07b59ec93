#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <charconv>

namespace mixscribe {

/// `s` as a quoted JSON string (UTF-8) appended to `out`: quote and backslash escaped, newline,
/// return and tab as \n, \r and \t, the other controls as \u00XX, everything else as it stands.
void AppendJsonString(QByteArray &out, QStringView s);

/// The shortest decimal text that reads back as the same value, a single as a single: the text
/// the JSON numbers are written in, for whatever must agree with them to the character.
template<typename Number> QString ShortestText(Number value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

/// Indented JSON, written as it goes into `out`: one space a level, a member or an element a
/// line, an empty object or array as {} or []. The caller gives the structure; the writer puts
/// the commas, line breaks and indents.
class JsonWriter
{
public:
    QByteArray out;

    void open(char bracket);
    void close(char bracket);
    void key(const char *name);
    void element() { separate(); }

    void string(QStringView s) { AppendJsonString(out, s); }
    // The shortest text that reads back as the same single.
    void number(float f);
    // The shortest text that reads back as the same double.
    void number(double d);
    void integer(qint64 i) { out += QByteArray::number(i); }
    // As number(double), with 0 for an infinity or NaN (which JSON has no text for).
    void real(double d);
    void boolean(bool b) { out += b ? "true" : "false"; }

    // A member of an object: its key, then its value.
    void string(const char *name, const QString &s)
    {
        key(name);
        string(s);
    }
    void integer(const char *name, qint64 i)
    {
        key(name);
        integer(i);
    }

private:
    void separate();
    void newline();

    int m_depth = 0;
    bool m_first = true;
};

} // namespace mixscribe
