#pragma once

// One reading of a project file. Its parts live where they are looked for:
// - projectreader.cpp: the file in pieces, the lines, the block structure and the dispatch;
// - headerfacts.cpp, trackfacts.cpp, itemfacts.cpp: the facts of each kind of block, each
//   kind's keywords in one table (a new fact is a row and a handler);
// - mediacollect.cpp: the takes' source files gathered into the media list;
// - linescan.h: tokens, values and numbers of a line.

#include "linescan.h"
#include "mediacollect.h"
#include "projectreader.h"

#include <QHash>
#include <QStringDecoder>
#include <QtEndian>

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace mixscribe::rpp {

class Reader;

// The notes are the one kind of value that grows with the file. Past this many characters the
// file is taken for a damaged one rather than held in memory (and copied into every page) whole.
constexpr qsizetype NotesLimit = qsizetype(1) << 20;

// One kind of line of a block: its keyword (the line's first token) and what reads it. A
// handler returns false only for a failed reading. A row may name what the line stands for
// (an envelope's name), handed to its handler. The keyword is kept as two masked words as
// well, so that telling it from a line costs two compares and no call.
struct LineFact
{
    using Read = bool (Reader::*)(Bytes line);
    using ReadNamed = bool (Reader::*)(Bytes line, const char *text);
    template<size_t N>
    constexpr LineFact(const char (&kw)[N], Read r) : keyword(kw), length(qsizetype(N) - 1), read(r)
    {
        static_assert(N - 1 <= 16, "keywords of up to 16 characters");
        setWords();
    }
    template<size_t N>
    constexpr LineFact(const char (&kw)[N], ReadNamed r, const char *name)
        : keyword(kw), length(qsizetype(N) - 1), readNamed(r), text(name)
    {
        static_assert(N - 1 <= 16, "keywords of up to 16 characters");
        setWords();
    }
    // Whether the line's first token is the keyword. Lines have 16 readable bytes beyond
    // their end.
    bool matches(Bytes line) const
    {
        const quint64 first = qFromLittleEndian<quint64>(line.b);
        const quint64 second = qFromLittleEndian<quint64>(line.b + 8);
        return (first & masks[0]) == words[0] && (second & masks[1]) == words[1]
            && (line.size() == length || (line.size() > length && line.b[length] == ' '));
    }
    const char *keyword;
    qsizetype length;
    Read read = nullptr;
    ReadNamed readNamed = nullptr;
    const char *text = nullptr;
    quint64 words[2] = {};
    quint64 masks[2] = {};

private:
    constexpr void setWords()
    {
        for (qsizetype i = 0; i < length; ++i) {
            quint64 &word = i < 8 ? words[0] : words[1];
            quint64 &mask = i < 8 ? masks[0] : masks[1];
            word |= quint64(uchar(keyword[i])) << (8 * (i % 8));
            mask |= quint64(0xFF) << (8 * (i % 8));
        }
    }
};

// The facts of one kind of block, in no particular order (keywords are matched whole).
struct FactTable
{
    const LineFact *first = nullptr;
    const LineFact *last = nullptr;
    template<size_t N> constexpr FactTable(const LineFact (&rows)[N]) : first(rows), last(rows + N)
    { }
    constexpr FactTable() = default;
    const LineFact *begin() const { return first; }
    const LineFact *end() const { return last; }
};

class Reader
{
public:
    Reader(ProjectModel &model, const QString &path);

    ReadResult run();

private:
    // The states in which lines are told apart, each with the table of its facts.
    // InText: a block of free text lines (the notes of an item or a track, the render
    // configuration), where every line counts.
    enum State { AnyState, InItem, InNestedItem, InHeader, InTrack, InNotes, InText, States };
    using Filter = std::array<quint32, 256>;
    struct StateLines
    {
        State state;
        Filter filter;
        // The rows by their first character: those starting with c are rows[from[c] .. to[c]).
        std::vector<LineFact> rows;
        std::array<quint8, 256> from;
        std::array<quint8, 256> to;
    };
    static const std::array<StateLines, States> &Lines();
    static FactTable HeaderFacts();
    static FactTable TrackFacts();
    static FactTable ItemFacts();
    static FactTable NestedItemFacts();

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
    void updateFilter()
    {
        State state = AnyState;
        if (m_inNotes)
            state = InNotes;
        else if (m_inText)
            state = InText;
        else if (m_inItem)
            state = m_itemNested ? InNestedItem : InItem;
        else if (m_inHeader)
            state = InHeader;
        else if (m_inTrack)
            state = InTrack;
        m_state = &(*m_lines)[state];
    }
    // The line's row of the state's facts, read; a line of no row counts for nothing.
    bool readFact(const StateLines &lines, Bytes line)
    {
        const uchar c = uchar(*line.b);
        for (int i = lines.from[c]; i < lines.to[c]; ++i) {
            const LineFact &fact = lines.rows[size_t(i)];
            if (fact.matches(line))
                return fact.text ? (this->*fact.readNamed)(line, fact.text)
                                 : (this->*fact.read)(line);
        }
        return true;
    }

    // The header (headerfacts.cpp).
    void projectLine(Bytes line);
    bool notesStart(Bytes line);
    bool masterFxStart(Bytes line);
    bool sampleRate(Bytes line);
    bool tempo(Bytes line);
    bool marker(Bytes line);
    bool masterVolume(Bytes line);
    bool masterMuteSolo(Bytes line);
    bool masterPreset(Bytes line);
    bool masterFxId(Bytes line);
    bool tempoEnvelope(Bytes line);
    bool tempoPoint(Bytes line);
    bool tempoActive(Bytes line);
    bool startOffset(Bytes line);
    bool timeMode(Bytes line);
    void headerBlockCloses();
    // Lines directly in the project block (not in the master's effect list).
    bool directlyInProject() const { return m_headerDepth == 1 && m_masterFxDepth == 0; }
    // The first value of a line directly in the project block, quoted as names are, to `out`.
    bool projectText(Bytes line, QString &out);
    bool title(Bytes line);
    bool author(Bytes line);
    bool renderFile(Bytes line);
    bool renderPattern(Bytes line);
    bool renderFormat(Bytes line);
    bool renderRange(Bytes line);
    bool renderConfigStart(Bytes line);
    // The lines of the <RENDER_CFG block, its end included.
    bool renderConfigLine(Bytes line);
    void renderConfigEnds();
    bool renderMetadataStart(Bytes line);
    bool renderTag(Bytes line);
    // A line of a block of notes: the text after its "|", appended to `notes` on a line of its
    // own (other lines count for nothing); false when the notes grow beyond NotesLimit. At the
    // end of the block, notesEnd. notesTooLong fails the reading for the notes of `whose`.
    bool noteLine(QString &notes, Bytes line);
    static void notesEnd(QString &notes);
    bool notesTooLong(const QString &whose);

    // Tracks (trackfacts.cpp).
    bool newTrack(Bytes line);
    bool folderLine(Bytes line);
    void effect(FxRec &fx, Bytes line);
    bool trackName(Bytes line);
    bool trackVolPan(Bytes line);
    bool receive(Bytes line);
    bool muteSolo(Bytes line);
    bool peakColor(Bytes line);
    bool trackEffect(Bytes line);
    bool trackId(Bytes line);
    bool recording(Bytes line);
    bool masterSend(Bytes line);
    bool channels(Bytes line);
    bool phase(Bytes line);
    bool hardwareOutput(Bytes line);
    bool automationMode(Bytes line);
    bool fxEnabled(Bytes line);
    bool fxChain(Bytes line);
    bool fxPreset(Bytes line);
    bool fxId(Bytes line);
    bool trackEnvelope(Bytes line, const char *name);
    bool receiveEnvelope(Bytes line, const char *name);
    bool parameterEnvelope(Bytes line);
    bool envelopeActive(Bytes line);
    bool envelopeArmed(Bytes line);
    bool envelopeVisible(Bytes line);
    bool envelopePoint(Bytes line);
    EnvelopeRec *openEnvelope(const char *name);
    EnvelopeRec *currentEnvelope()
    {
        return m_envelope >= 0 && m_trackDepth == m_envelopeDepth
            ? &currentTrack().Envelopes[size_t(m_envelope)]
            : nullptr;
    }
    void trackBlockCloses();
    // The lines of an <EXTENSIONS block; those of the project's own give the SWS track notes.
    bool extensionLine(Bytes line);
    // The track notes read, to the tracks of their GUIDs.
    void settleTrackNotes();

    // Items and their takes (itemfacts.cpp).
    bool itemStart();
    void itemBlockOpens(Bytes line);
    void itemBlockCloses();
    bool itemPosition(Bytes line);
    bool itemLength(Bytes line);
    bool itemMute(Bytes line);
    bool itemGroup(Bytes line);
    bool itemName(Bytes line);
    bool itemVolPan(Bytes line);
    bool itemTake(Bytes line);
    bool itemGuid(Bytes line);
    bool nestedTake(Bytes line);
    bool nestedName(Bytes line);
    bool nestedFile(Bytes line);
    bool nestedGuid(Bytes line);
    void takeLine(Bytes line);
    bool itemNoteLine(Bytes line);
    // The media list (mediacollect.cpp).
    void takeFile(Bytes line);
    // The source file started last: its text to the item of the active take that named it.
    void settleFile();

    Q_NEVER_INLINE bool fail(ReadFailure kind, const QString &detail)
    {
        m_result.kind = kind;
        m_result.line = m_lineNo;
        m_result.detail = detail;
        return false;
    }

    QString decode(Bytes b) { return Decode(m_decoder, b); }
    QString tokenText(Bytes line, int k) { return decode(Token(line, k)); }
    void values(Bytes line, QString *first, QString *second);

    // Numbers that can fail a reading (below).
    enum NumberToken { Number, NoNumber, Failed };
    NumberToken numberToken(Bytes line, int k, bool strict, Bytes *t, Bytes *num);
    bool integer(Bytes line, int k, bool strict, qint16 *out);
    bool single(Bytes line, int k, bool strict, float *out);
    // Token k as single() reads it, and in double precision beside it (0 where single() finds
    // no number).
    bool singleAndExact(Bytes line, int k, float *out, double *exact);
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
    Flag m_pendingOffline = FlagFalse;
    // The folder tracks open at this line, innermost last.
    std::vector<int> m_openFolders;
    // Byte order of the colours, from the platform that wrote the file.
    bool m_rgbColors = false;
    // Depth inside the header's <MASTERFXLIST block; 0 outside it.
    int m_masterFxDepth = 0;
    // Blocks open in the header: 1 for the lines directly in it (the master's effect list and
    // the notes are counted apart), 0 after its end and below 0 in blocks after it. The tempo map's
    // lines are at m_tempoDepth while its block is open, else it is 0.
    int m_headerDepth = 0;
    int m_tempoDepth = 0;
    // Regions whose closing line is still to come, by number: their index in Regions.
    QHash<qint32, size_t> m_openRegions;

    // Blocks open in the current track, items and extensions apart: 1 for the lines directly in
    // it, 0 after its end and below 0 in blocks after it.
    int m_trackDepth = 0;
    // The <TRACK line carried the track's GUID (a TRACKID line then does not count).
    bool m_trackLineGuid = false;
    // AUXRECV lines of the current track so far.
    int m_receives = 0;
    // The depth of the lines directly in the track's <FXCHAIN while it is open, else 0.
    int m_chainDepth = 0;
    // The last effect (its number in the track) while the block around it is open, and the
    // depth of its block's neighbours there; 0 when there is none.
    int m_chainFx = 0;
    int m_chainFxDepth = 0;
    // The envelope being read: its place in the track's list and the depth of the lines directly
    // in its block; -1 and 0 for none.
    int m_envelope = -1;
    int m_envelopeDepth = 0;

    // An item ends at its own ">"; once a block opens inside it (a source, a take's effects,
    // the next take) its remaining lines belong to neither the item nor the track, apart from
    // what the takes need: their TAKE and NAME lines directly in the item, and their sources.
    int m_itemDepth = 0;
    bool m_itemNested = false;
    int m_itemTrack = 0;
    int m_take = 1;
    int m_activeTake = 1;
    // Item depth of the current take's first <SOURCE block while it is open, else 0; inside
    // it, the kind of the innermost <SOURCE block at each depth from there on (places in the
    // media collector's kinds).
    int m_sourceDepth = 0;
    std::vector<int> m_sourceKinds;
    bool m_takeHadSource = false;
    bool m_takeHasFile = false;
    MediaCollector m_media;
    // The item (track and number) whose source is the file started last; track 0 for none.
    int m_fileItemTrack = 0;
    int m_fileItem = 0;

    // Depth inside an <EXTENSIONS block, which is skipped whole but for the SWS track notes of
    // the project's own: their texts by the GUID in lower case, and the one being read (null
    // when none is).
    int m_extensionDepth = 0;
    bool m_projectExtensions = false;
    QHash<QString, QString> m_trackNotesByGuid;
    QString *m_trackNotes = nullptr;
    QString m_trackNotesGuid;
    // The item depth of the lines directly in the item's <NOTES block while it is open, else 0.
    int m_itemNotesDepth = 0;
    // Depth inside the project's <RENDER_CFG block (counted apart from the header's), and its
    // base64 text so far; the depth of the lines directly in <RENDER_METADATA while it is open.
    int m_renderConfigDepth = 0;
    QByteArray m_renderConfig;
    int m_metadataDepth = 0;
    // One of those blocks of text lines is open; set through textBlockChanged() when one opens
    // or closes, so that telling the state apart costs one test.
    bool m_inText = false;
    void textBlockChanged()
    {
        m_inText = m_itemNotesDepth > 0 || m_trackNotes || m_renderConfigDepth > 0;
    }
    const std::array<StateLines, States> *m_lines = &Lines();
    const StateLines *m_state = nullptr;
};

// The numbers are read in every kind of block, nearly all of them by single(), inline.

// Token k for a conversion: a number, none (the value is then 0), or, when the conversion is
// strict and the token is there but no number, a failed reading.
inline Reader::NumberToken Reader::numberToken(Bytes line, int k, bool strict, Bytes *t, Bytes *num)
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

inline bool Reader::integer(Bytes line, int k, bool strict, qint16 *out)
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

inline bool Reader::single(Bytes line, int k, bool strict, float *out)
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

inline bool Reader::singleAndExact(Bytes line, int k, float *out, double *exact)
{
    // Positions and lengths are nearly always plain decimals, both numbers made in one pass.
    if (const char *b = TokenStart(line, k)) {
        const char *digit = b + (*b == '-');
        if (digit < line.e && ((*digit >= '0' && *digit <= '9') || *digit == '.')
            && ShortDecimal(b, line.e, out, exact))
            return true;
    }
    if (!single(line, k, false, out))
        return false;
    *exact = LenientDouble(Token(line, k));
    return true;
}

} // namespace mixscribe::rpp
