#pragma once

#include <QString>
#include <QStringView>

namespace mixscribe {

/// Returns `text` with every occurrence of `token` (matched regardless of letter case) replaced by
/// `replacement`. The search resumes after each inserted replacement, so a replacement is never
/// searched again, even when it contains the token. `token` must not be empty. Linear in the
/// size of the result.
QString ReplaceAll(const QString &text, const QString &token, const QString &replacement);

/// ReplaceAll that gives up once the result would be longer than `maxSize`: returns false and
/// leaves `result` unspecified; else sets `result` and returns true.
bool ReplaceAllWithin(const QString &text, const QString &token, const QString &replacement,
    qsizetype maxSize, QString &result);

/// The first position at or after `from` where `needle` occurs in `text`, letters matched
/// regardless of case (Unicode simple case folding), or -1. Fast for needles that begin with
/// characters without case, as tokens ("##") and section markers ("<!-- ") do.
qsizetype FindCaseInsensitive(QStringView text, QStringView needle, qsizetype from = 0);

/// Cuts the first section out of `page`: from `startMarker` to the first `endMarker` after it,
/// letters matched regardless of case. `page` keeps what stands before the start marker, `body`
/// gets what stands between the markers and `tail` what follows the end marker. Where there is
/// no such pair, returns false with `page` whole, but for a start marker without an end, which
/// only disappears (as in a project template).
bool CutSection(
    QString &page, QStringView startMarker, QStringView endMarker, QString &body, QString &tail);

/// Appends `text` to `out` with & < > " ' written as &amp; &lt; &gt; &quot; &#39;.
void AppendHtmlEscaped(QString &out, QStringView text);

/// `text` HTML-escaped as AppendHtmlEscaped writes it.
QString HtmlEscaped(QStringView text);

/// Appends `text` as one RFC 4180 field: as it is, or, when it holds a comma, a double quote, a
/// CR or LF, or begins or ends with a space, in double quotes with its quotes doubled.
void AppendCsvField(QString &out, QStringView text);

/// Appends `text` as one value of a tab-separated line: tabs, CRs and LFs become spaces (a CR LF
/// one space).
void AppendTsvValue(QString &out, QStringView text);

/// Appends `text` so that CommonMark shows it as the text it is, also inside a table cell: a
/// backslash before each of \ ` * _ [ ] < > | ~ & #, and a line break (CR, LF or CR LF) as
/// "<br>", which would otherwise end a table row.
void AppendMarkdownEscaped(QString &out, QStringView text);

/// Appends `text` as the content of a JSON string, without the quotes: quote and backslash
/// escaped, LF, CR and tab as \n, \r and \t, the other controls as \u00XX.
void AppendJsonStringContent(QString &out, QStringView text);

} // namespace mixscribe
