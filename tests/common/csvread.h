#pragma once

// A reader of RFC 4180 text for the tests, kept apart from the writer it checks: fields between
// commas, a quoted field with its quotes doubled and any commas or line breaks inside, records
// ended by CR LF or LF.

#include <QString>
#include <QStringList>

#include <vector>

namespace mixscribe::testing {

/// The records of `text`; false in `ok` for a quote inside an unquoted field, text after a
/// closing quote, or an unclosed quote.
inline std::vector<QStringList> ReadCsv(const QString &text, bool *ok)
{
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    *ok = true;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] == u'"' && field.isEmpty()) {
            ++i;
            for (;;) {
                if (i >= n) {
                    *ok = false;
                    return records;
                }
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            if (i < n && text[i] != u',' && text[i] != u'\r' && text[i] != u'\n') {
                *ok = false;
                return records;
            }
            continue;
        }
        const QChar c = text[i];
        if (c == u',') {
            record << field;
            field.clear();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            record << field;
            field.clear();
            records.push_back(record);
            record.clear();
            i += c == u'\r' && i + 1 < n && text[i + 1] == u'\n' ? 2 : 1;
        } else if (c == u'"') {
            *ok = false;
            return records;
        } else {
            field += c;
            ++i;
        }
    }
    if (!field.isEmpty() || !record.isEmpty()) {
        record << field;
        records.push_back(record);
    }
    return records;
}

} // namespace mixscribe::testing
