// The reading of a project file: the file in pieces, the lines, the blocks they open and close,
// and which block's facts a line belongs to. The facts themselves are read in headerfacts.cpp,
// trackfacts.cpp and itemfacts.cpp.

#include "projectreading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>

namespace mixscribe {

namespace rpp {

namespace {

// The piece read at a time. The kernel's copy of a piece and the scan over it should both find
// it in the core's own cache: a piece of 1 MiB cost a quarter more, whole process, than 64 KiB.
constexpr qint64 ChunkSize = qint64(1) << 16;

} // namespace

Reader::Reader(ProjectModel &model, const QString &path)
    : m_model(model)
    , m_decoder(ProjectFileEncoding,
          QStringDecoder::Flags(QStringConverter::Flag::Stateless)
              | QStringConverter::Flag::ConvertInitialBom)
    , m_media(m_decoder, path, model.Media)
{
    m_result.file = path;
}

ReadResult Reader::run()
{
    // However the reading ends, the last file started is settled.
    struct Settle
    {
        Reader &reader;
        ~Settle() { reader.settleFile(); }
    } settle { *this };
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
    m_media.expectProjectBytes(size);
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
    settleTrackNotes();
    settleFile();
    // A failed reading keeps the media list as far as it got, unasked.
    m_media.finish(m_model, m_result.ok());
    return m_result;
}

// The lines dispatch acts on in each state, told apart by their first two characters: for a
// first character, the bits (c & 31) of the second characters that some keyword has there. Most
// lines start otherwise, and this spares them the dispatch; a bit shared by two characters only
// lets a line through needlessly.
const std::array<Reader::StateLines, Reader::States> &Reader::Lines()
{
    static const std::array<StateLines, States> lines = [] {
        std::array<StateLines, States> states {};
        const FactTable tables[States]
            = { {}, ItemFacts(), NestedItemFacts(), HeaderFacts(), TrackFacts(), {}, {} };
        for (int state = 0; state < States; ++state) {
            StateLines &lines = states[size_t(state)];
            lines.state = State(state);
            lines.rows.assign(tables[state].begin(), tables[state].end());
            std::stable_sort(
                lines.rows.begin(), lines.rows.end(), [](const LineFact &a, const LineFact &b) {
                    return uchar(*a.keyword) < uchar(*b.keyword);
                });
            Q_ASSERT(lines.rows.size() < 256);
            lines.from.fill(0);
            lines.to.fill(0);
            for (size_t i = 0; i < lines.rows.size(); ++i) {
                const uchar c = uchar(*lines.rows[i].keyword);
                if (lines.to[c] == 0)
                    lines.from[c] = quint8(i);
                lines.to[c] = quint8(i + 1);
            }
            const auto allow = [&](const char *keyword) {
                lines.filter[uchar(keyword[0])] |= quint32(1) << (uchar(keyword[1]) & 31);
            };
            for (const LineFact &fact : lines.rows)
                allow(fact.keyword);
            // Blocks, their ends, BYPASS and ISBUS act in every state; in the notes and the other
            // blocks of text every line counts.
            for (const char c : { '<', '>' })
                lines.filter[uchar(c)] = ~quint32(0);
            allow("BYPASS");
            allow("ISBUS");
            if (state == InNotes || state == InText) {
                for (quint32 &bits : lines.filter)
                    bits = ~quint32(0);
            }
        }
        return states;
    }();
    return lines;
}

Q_ALWAYS_INLINE bool Reader::processLine(Bytes line)
{
    line.b = SkipSpaces(line.b, line.e);
    if (line.empty())
        return true;
    // The buffers have slack after every line, so the second character is readable even for a
    // line of one.
    if (!(m_state->filter[uchar(line.b[0])] >> (uchar(line.b[1]) & 31) & 1)
        && line.size() < LineLimit)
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

    if (m_extensionDepth > 0)
        return extensionLine(line);
    if (m_renderConfigDepth > 0)
        return renderConfigLine(line);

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
            m_headerDepth = 1;
            m_tempoDepth = 0;
            m_metadataDepth = 0;
            m_inHeader = true;
            m_inTrack = false;
            m_inNotes = false;
            return true;
        }
        if (Is(line, "<ITEM"))
            return itemStart();
        if (Is(line, "<TRACK")) {
            if (!newTrack(line))
                return false;
            if (m_inItem)
                itemBlockOpens(line);
            return true;
        }
        if (!m_inNotes && Is(line, "<EXTENSIONS")) {
            m_extensionDepth = 1;
            m_projectExtensions
                = !m_inItem && (m_inHeader ? directlyInProject() : m_inTrack && m_trackDepth == 0);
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
        if (Is(line, "BYPASS")) {
            m_pendingOffline = LenientOne(line, 3) ? FlagTrue : FlagFalse;
            return flagFromOne(line, 2, &m_pendingBypass);
        }
        break;
    case 'I':
        if (Is(line, "ISBUS"))
            return folderLine(line);
        break;
    case '>':
        if (Is(line, ">")) {
            // The end of the notes, of the master's effect list or of a block in it, or of a
            // block in an item, is not one of the header's or the track's own blocks.
            const bool own = !m_inNotes && m_masterFxDepth == 0 && !m_inItem;
            m_inNotes = false;
            if (m_masterFxDepth > 0)
                --m_masterFxDepth;
            if (m_inItem)
                itemBlockCloses();
            if (own) {
                if (m_inHeader)
                    headerBlockCloses();
                else if (m_inTrack)
                    trackBlockCloses();
            }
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
    // The one block of text whose lines come this far is an item's notes.
    if (m_inText)
        return m_itemDepth == m_itemNotesDepth ? itemNoteLine(line) : true;
    // Only the lines that open or close a block change the state, and they are done with by
    // now: the state is still the one whose filter let this line through.
    const bool ok = readFact(*m_state, line);
    if (c == '<') {
        // A block of the header or the track opens (the master's effect list and the notes are
        // counted apart). Past the end of its own block a track's depth counts down instead, so
        // that no block after it holds lines "directly in" it.
        if (m_state->state == InTrack)
            m_trackDepth += m_trackDepth > 0 ? 1 : -1;
        else if (m_state->state == InHeader && m_masterFxDepth == 0 && !m_inNotes
            && m_renderConfigDepth == 0)
            m_headerDepth += m_headerDepth > 0 ? 1 : -1;
    }
    return ok;
}

// Each line is followed by a line break, which the end of the block takes off the last: a
// line of no text still counts.
bool Reader::noteLine(QString &notes, Bytes line)
{
    if (*line.b != '|')
        return true;
    notes += decode({ line.b + 1, line.e });
    notes += QLatin1Char('\n');
    return notes.size() <= NotesLimit;
}

void Reader::notesEnd(QString &notes)
{
    if (notes.endsWith(QLatin1Char('\n')))
        notes.chop(1);
}

bool Reader::notesTooLong(const QString &whose)
{
    return fail(ReadFailure::Overflow,
        QStringLiteral("the notes of %1 are longer than %2 characters").arg(whose).arg(NotesLimit));
}

// The first value after the keyword (a NAME line's name), and the second where asked for.
void Reader::values(Bytes line, QString *first, QString *second)
{
    Bytes v[2];
    SplitValues(line, v, second ? 2 : 1);
    *first = decode(v[0]);
    if (second)
        *second = decode(v[1]);
}

} // namespace rpp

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
    return rpp::Reader(model, path).run();
}

ReadResult ReadProject(const QString &path)
{
    return ReadProject(Model(), path);
}

} // namespace mixscribe
