#pragma once

// The template language's tokens: one table per section, each row pairing a token with how its
// value is made. A section's tokens are replaced in the order of its rows, so a new token is one
// row at the end of its table.

#include "findings.h"
#include "projectmodel.h"
#include "sessionfacts.h"
#include "textsubst.h"
#include "valueformats.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace mixscribe {

using Token = QStringView;

/// What every value maker may need, the same for the whole page.
class PageValues
{
public:
    PageValues(const ProjectModel &model, const QString &outputPath, const QString &templatePath,
        const DisplayPreferences &prefs, const QDateTime &now);

    const ProjectModel &model;
    const QString &outputPath;
    const QString &templatePath;
    const DisplayPreferences &prefs;
    const ValueEscaping escaping;
    const NumberTexts numbers;
    const QString separator; // ListSeparatorText, taken once
    const QDateTime now; // the present, which the page shows in its time zone
    const QString date; // of the present, taken once per page
    const QString time;
    const SessionFacts facts;
    // Where the earliest marker stands (0 without markers): the first chapter of a chapter
    // list starts at the start.
    const double firstMarkerAt;
    const PageFindings findings;

    /// A text from the project (or a path): escaped for a page, raw for a ".txt" template and
    /// for a data format, where the token's whole value is written in the format once made.
    void appendText(QString &out, QStringView text) const { AppendValueText(out, text, escaping); }
};

/// One row of a token table: the token and the maker that appends its value for an entry.
template<typename Entry> struct TokenRow
{
    Token token;
    void (*append)(QString &out, const Entry &entry);
};

template<typename Entry> struct TokenTable
{
    const TokenRow<Entry> *rows;
    int count;
};

/// The table of an array of rows.
template<typename Entry, size_t N>
constexpr TokenTable<Entry> TableOf(const TokenRow<Entry> (&rows)[N])
{
    return { rows, int(N) };
}

/// A count or a number as the pages write it: plain decimal digits.
inline void AppendNumber(QString &out, qint64 n)
{
    out.append(QString::number(n));
}

// The entries the tables fill: one for the page, one per track, one per entry of a section.
struct ProjectEntry
{
    const PageValues &values;
};

struct TrackEntry
{
    const PageValues &values;
    int number;
    const TrackRec &track;
    // The four list texts, made when a token first asks for them.
    mutable QString lists[4];
    mutable bool listMade[4] = {};
    const QString &list(int which) const;
};

struct FxEntry
{
    const PageValues &values;
    int number;
    const FxRec &fx;
};

struct ItemEntry
{
    const PageValues &values;
    int number;
    const ItemRec &item;
};

struct RouteEntry
{
    const PageValues &values;
    int number;
    const RouteRec &route;
};

struct MarkerEntry
{
    const PageValues &values;
    const MarkerRec &marker;
};

struct RegionEntry
{
    const PageValues &values;
    const RegionRec &region;
};

struct MediaEntry
{
    const PageValues &values;
    int number;
    const MediaRec &media;
};

struct PluginEntry
{
    const PageValues &values;
    int number;
    const PluginRec &plugin;
};

/// An envelope of track `track` (row `trackNumber`); `number` counts the envelopes shown.
struct EnvelopeEntry
{
    const PageValues &values;
    int number;
    int trackNumber;
    const TrackRec &track;
    const EnvelopeRec &envelope;
};

struct HwOutEntry
{
    const PageValues &values;
    int number;
    const HwOutRec &output;
};

struct CheckEntry
{
    const PageValues &values;
    int number;
    const Finding &finding;
};

/// The one entry of the section shown when there are no findings.
struct NoCheckEntry
{
    const PageValues &values;
};

struct TempoEntry
{
    const PageValues &values;
    int number;
    const TempoChangeRec &change;
};

struct MetadataEntry
{
    const PageValues &values;
    const RenderRec::Tag &tag;
};

/// A note of a track (item null) or of item `itemNumber` of it; `number` counts the notes.
struct NoteEntry
{
    const PageValues &values;
    int number;
    int trackNumber;
    const TrackRec &track;
    int itemNumber;
    const ItemRec *item;
};

extern const TokenTable<ProjectEntry> ProjectTokens;
extern const TokenTable<TrackEntry> TrackTokens;
/// Effects of a track and of the master bus alike.
extern const TokenTable<FxEntry> FxTokens;
extern const TokenTable<ItemEntry> ItemTokens;
extern const TokenTable<RouteEntry> SendTokens;
extern const TokenTable<RouteEntry> ReceiveTokens;
extern const TokenTable<MarkerEntry> MarkerTokens;
extern const TokenTable<RegionEntry> RegionTokens;
extern const TokenTable<MediaEntry> MediaTokens;
extern const TokenTable<PluginEntry> PluginTokens;
extern const TokenTable<EnvelopeEntry> EnvelopeTokens;
extern const TokenTable<HwOutEntry> HwOutTokens;
extern const TokenTable<TempoEntry> TempoTokens;
extern const TokenTable<MetadataEntry> MetadataTokens;
extern const TokenTable<NoteEntry> NoteTokens;
extern const TokenTable<CheckEntry> CheckTokens;
extern const TokenTable<NoCheckEntry> NoCheckTokens;

/// Whether an envelope is listed on the page: one without points automates nothing.
inline bool EnvelopeShown(const EnvelopeRec &envelope)
{
    return envelope.Points > 0;
}

} // namespace mixscribe
