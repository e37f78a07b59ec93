#include "textsubst.h"

namespace mixscribe {

QString ReplaceAll(const QString &text, const QString &token, const QString &replacement)
{
    qsizetype found = text.indexOf(token, 0, Qt::CaseInsensitive);
    if (found < 0)
        return text;
    QString result;
    result.reserve(text.size() + (replacement.size() - token.size()) * 2 + 16);
    qsizetype from = 0;
    while (found >= 0) {
        result.append(QStringView(text).mid(from, found - from));
        result.append(replacement);
        from = found + token.size();
        found = text.indexOf(token, from, Qt::CaseInsensitive);
    }
    result.append(QStringView(text).mid(from));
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

} // namespace mixscribe
