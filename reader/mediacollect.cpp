#include "mediacollect.h"

#include "projectreading.h"

#include <algorithm>
#include <limits>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace mixscribe::rpp {

QString NameBlocks::ascii(const char *b, qsizetype n)
{
    Q_ASSERT(n > 0);
    if (m_left < n + 1) {
        // Blocks grow from small ones, so that a project of a few files costs little; a name
        // longer than a block gets a block of its own.
        m_blockChars = std::min(m_blockChars * 2, MostBlockChars);
        const qsizetype chars = std::max(m_blockChars, n + 1);
        m_block = QString(chars, Qt::Uninitialized);
        m_next = m_block.data_ptr().data();
        m_left = chars;
    }
    char16_t *text = m_next;
    for (qsizetype i = 0; i < n; ++i)
        text[i] = char16_t(uchar(b[i]));
    text[n] = 0;
    m_next += n + 1;
    m_left -= n + 1;
    auto *block = m_block.data_ptr().d_ptr();
    block->ref();
    return QString(QString::DataPointer(block, text, n));
}

MediaCollector::MediaCollector(
    QStringDecoder &decoder, const QString &projectFile, std::vector<MediaRec> &media)
    : m_decoder(decoder), m_projectFile(projectFile), m_list(media)
{ }

int MediaCollector::newKind(Bytes kind)
{
    const QByteArray key = QByteArray::fromRawData(kind.b, kind.size());
    const auto known = m_kindIndex.constFind(key);
    if (known != m_kindIndex.constEnd())
        return m_lastKind = *known;
    m_lastKind = int(m_kinds.size());
    m_kinds.push_back({ QByteArray(kind.b, kind.size()), Decode(m_decoder, kind) });
    m_kindIndex.insert(m_kinds.back().bytes, m_lastKind);
    return m_lastKind;
}

namespace {

// A hash of a file's bytes for the table: eight bytes at a time, then mixed down.
quint32 FileHash(Bytes file)
{
    quint64 h = quint64(file.size()) * 0x9e3779b97f4a7c15u;
    const char *p = file.b;
    for (; file.e - p >= 8; p += 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        h = (h ^ v) * 0xff51afd7ed558ccdu;
        h ^= h >> 29;
    }
    // The last bytes read whole, not byte by byte into a word: a word read back from bytes
    // just stored one at a time waits for the stores to land. From eight bytes on, the last
    // eight overlap the bytes before them, whose part is shifted out.
    quint64 tail = 0;
    const size_t left = size_t(file.e - p);
    if (file.size() >= 8) {
        if (left > 0) {
            std::memcpy(&tail, file.e - 8, 8);
            tail >>= 8 * (8 - left);
        }
    } else if (left >= 4) {
        quint32 lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, file.e - 4, 4);
        tail = quint64(lo) | quint64(hi) << (8 * (left - 4));
    } else if (left > 0) {
        tail = quint64(uchar(p[0])) | quint64(uchar(p[left / 2])) << 8
            | quint64(uchar(p[left - 1])) << 16;
    }
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53u;
    h ^= h >> 32;
    return quint32(h);
}

} // namespace

// A file's bytes against a record's text. Plain ASCII, nearly every name, maps byte for char;
// other bytes are decoded, which also finds bytes that decode to the text of another record
// (invalid UTF-8 does).
bool MediaCollector::sameFile(const QString &text, Bytes file) const
{
    if (std::all_of(file.b, file.e, [](char ch) { return uchar(ch) < 0x80; }))
        return text.size() == file.size() && QLatin1StringView(file.b, file.size()) == text;
    return Decode(m_decoder, file) == text;
}

// Files are looked up by their bytes, so that a file met before costs neither decoding nor a
// copy.
bool MediaCollector::startNew(Bytes file, int kind)
{
    if (m_slots.empty())
        m_slots.assign(1024, 0);
    m_startedBytes.assign(file.b, file.e);
    m_startedAbsent = file.b == nullptr;
    m_startedHash = FileHash(file);
    m_startedKind = kind;
    // The table only grows in settle(), so the place is still the one looked at there.
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(&m_slots[m_startedHash & (m_slots.size() - 1)]);
#endif
    return false;
}

void MediaCollector::settleNew()
{
    // The copy of an empty text may have no address; an absent one must keep having none.
    const char *bytes = m_startedAbsent ? nullptr
        : m_startedBytes.empty()        ? ""
                                        : m_startedBytes.data();
    m_last = find({ bytes, bytes + m_startedBytes.size() }, m_startedHash, m_startedKind);
    m_lastBytes.swap(m_startedBytes);
}

// The entry of `file`, made now when it is new.
qsizetype MediaCollector::find(Bytes file, quint32 hash, int kind)
{
    const size_t mask = m_slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const quint64 slot = m_slots[at];
        if (slot == 0) {
            const qsizetype index = newFile(file, kind);
            m_slots[at] = quint64(hash) << 32 | quint64(index + 1);
            // At most half full, so that a search ends soon.
            if (++m_slotsUsed * 2 > m_slots.size())
                grow();
            return index;
        }
        if (quint32(slot >> 32) == hash && sameFile(record(size_t(quint32(slot) - 1)).File, file))
            return qsizetype(quint32(slot) - 1);
    }
}

// The entry of bytes not met before: a new one unless they decode to the text of another.
qsizetype MediaCollector::newFile(Bytes file, int kind)
{
    // Plain ASCII, nearly every name, decodes to no replacement character.
    const bool ascii = std::all_of(file.b, file.e, [](char ch) { return uchar(ch) < 0x80; });
    QString text = !ascii     ? Decode(m_decoder, file)
        : file.size() > 0 ? m_names.ascii(file.b, file.size())
                          : QString::fromLatin1(file.b, file.size());
    const bool shared = !ascii && text.contains(QChar::ReplacementCharacter);
    if (shared) {
        const auto same = m_mediaByText.constFind(text);
        if (same != m_mediaByText.constEnd())
            return *same;
    }
    if (m_count == 0)
        m_base = m_list.size();
    const qsizetype index = qsizetype(m_count);
    if (shared)
        m_mediaByText.insert(text, index);
    if (m_count == ManyFiles)
        makeRoom();
    MediaRec &rec = m_list.emplace_back();
    ++m_count;
    rec.File = std::move(text);
    rec.Kind = kindText(kind);
    if (!m_survey)
        m_survey = std::make_unique<MediaSurvey>(m_projectFile);
    m_survey->add(rec.File, rec.Kind);
    return index;
}

// Room for as many records as a project of this size names when every take has a file of its
// own; a project that names more still gets them, in a list that grows. Only the records made
// touch the memory.
void MediaCollector::makeRoom()
{
    const qint64 likely = std::min(m_projectBytes / BytesPerTake, qint64(MostRoom));
    if (likely <= qint64(m_list.size()))
        return;
    m_list.reserve(size_t(likely));
#if defined(Q_OS_LINUX)
    // A list of many records is written from end to end: in huge pages that takes a few
    // faults instead of one per 4 KiB.
    const size_t bytes = (m_list.capacity() - m_list.size()) * sizeof(MediaRec);
    if (bytes >= (size_t(4) << 20)) {
        const quintptr huge = quintptr(2) << 20;
        const quintptr start = (quintptr(m_list.data() + m_list.size()) + huge - 1) & ~(huge - 1);
        const quintptr end = (quintptr(m_list.data() + m_list.size()) + bytes) & ~(huge - 1);
        if (end > start)
            madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    }
#endif
}

void MediaCollector::grow()
{
    std::vector<quint64> table(m_slots.size() * 2, 0);
    const size_t mask = table.size() - 1;
    for (const quint64 slot : m_slots) {
        if (slot == 0)
            continue;
        size_t at = size_t(slot >> 32) & mask;
        while (table[at] != 0)
            at = (at + 1) & mask;
        table[at] = slot;
    }
    m_slots.swap(table);
}

void MediaCollector::finish(ProjectModel &model, bool answers)
{
    Q_ASSERT(!m_started);
    // Nothing is looked up any more: the tables go before the answers are waited for.
    m_slots = std::vector<quint64>();
    m_slotsUsed = 0;
    m_last = -1;
    m_lastBytes = std::vector<char>();
    m_startedBytes = std::vector<char>();
    m_mediaByText.clear();
    m_count = 0;
    if (!answers || !m_survey)
        return;
    MediaAnswers found = m_survey->finish(MediaBudget);
    for (size_t i = 0; i < found.found.size(); ++i)
        record(i).Found = found.found[i];
    for (auto &[index, header] : found.headers) {
        MediaHeaderRec &facts = record(index).EditHeader();
        facts = std::move(header);
        if (facts.Problem.isEmpty())
            facts.Problem = RateProblem(facts.SampleRate, model.ProjectInfo.SampleRate);
    }
    model.MediaUnchecked = found.unchecked;
}

// The FILE line of the current take's source. The file's text is known once the next file is
// started (or the reading ends): the active take's item gets it then, unless a later take of
// that item was made the active one before.
void Reader::takeFile(Bytes line)
{
    m_takeHasFile = true;
    const Bytes file = Value(line, 1);
    const QString &kind = m_media.kindText(m_sourceKinds.back());
    // The media list holds the takes of tracks 1 .. TrackCount only.
    if (m_itemTrack >= 1) {
        settleFile();
        const bool active = m_take == m_activeTake;
        if (m_media.start(file, m_sourceKinds.back())) {
            const QString &text = m_media.settle();
            if (active)
                currentItem().Source = text;
        } else if (active) {
            m_fileItemTrack = m_itemTrack;
            m_fileItem = m_model.Tracks(m_itemTrack).ItemCount;
        }
        if (active)
            currentItem().SourceKind = kind;
    } else if (m_take == m_activeTake) {
        currentItem().Source = decode(file);
        currentItem().SourceKind = kind;
    }
}

void Reader::settleFile()
{
    if (!m_media.started())
        return;
    const QString &text = m_media.settle();
    if (m_fileItemTrack >= 1)
        m_model.Items(m_fileItemTrack, m_fileItem).Source = text;
    m_fileItemTrack = 0;
}

} // namespace mixscribe::rpp
