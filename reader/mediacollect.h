#pragma once

#include "linescan.h"
#include "mediafiles.h"
#include "projectmodel.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringDecoder>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace mixscribe::rpp {

/// The texts of many short names, each a QString of its own to every reader of the model, held
/// in shared blocks instead of an allocation apiece: a project that gives every take a file of
/// its own has hundreds of thousands, and the allocations were most of what a name cost in time
/// and a third of it in memory. Each text holds a count of its block, as any shared text does,
/// so a copy that outlives the model keeps the block, and changing one copies it first (or,
/// once no other text is left in the block, writes over the dead ones beside it). Each is
/// followed by a 0, as every text is.
class NameBlocks
{
public:
    /// The text of `n` (more than 0) bytes of plain ASCII.
    QString ascii(const char *b, qsizetype n);

private:
    static constexpr qsizetype MostBlockChars = 16384;
    qsizetype m_blockChars = 128; // half the first block's
    QString m_block; // the block being filled; its own size is its capacity
    char16_t *m_next = nullptr;
    qsizetype m_left = 0;
};

/// What a reading gathers of the takes' sources: the shared texts of their kinds and the media
/// list, each entry made on a file's first use and asked about (whether the file is there, its
/// audio header) on a thread of its own while the reading goes on.
class MediaCollector
{
public:
    /// Files are taken against the folder of `projectFile`; names are decoded by `decoder`.
    /// Each file's record is made in `media` on its first use.
    MediaCollector(
        QStringDecoder &decoder, const QString &projectFile, std::vector<MediaRec> &media);

    /// The size of the project file, which bounds how many files it can name in practice: a
    /// project found to give many takes a file of their own gets room for its records at once,
    /// instead of a list that grows (and moves, and faults in fresh pages) step by step.
    void expectProjectBytes(qint64 bytes) { m_projectBytes = bytes; }

    /// Kinds of source repeat from item to item; one shared text serves them all. Returns its
    /// place, for kindText().
    int kindIndex(Bytes kind)
    {
        if (m_lastKind >= 0 && Same(kind, m_kinds[size_t(m_lastKind)].bytes))
            return m_lastKind;
        return newKind(kind);
    }
    const QString &kindText(int index) const { return m_kinds[size_t(index)].text; }

    /// One use of `file` (as written) by a take whose source is of kind `kind` (a kindIndex()),
    /// in two steps: start() takes the file and fetches its place in the table ahead, settle()
    /// gives the file's text, its entry made with that kind on the file's first use. Between
    /// them the reading goes on to the next file, so that the table's memory, a cache miss for
    /// nearly every file of a project with a file per take, has arrived by then. settle() comes
    /// before the next start() and before finish(); started() tells whether one is due.
    /// start() is true when the file is known already (the last one again), so that settle()
    /// costs nothing then.
    bool start(Bytes file, int kind)
    {
        m_started = true;
        m_startedLast = isLast(file);
        return m_startedLast || startNew(file, kind);
    }
    bool started() const { return m_started; }
    const QString &settle()
    {
        m_started = false;
        if (!m_startedLast)
            settleNew();
        MediaRec &used = record(size_t(m_last));
        if (used.Uses < std::numeric_limits<int>::max())
            ++used.Uses;
        return used.File;
    }

    /// After the last line, when `answers`: what the survey found out, waited for at most
    /// MediaBudget (whether each file is there, its header, its problem; MediaUnchecked). The
    /// files' rates are compared with the project's, known only now.
    void finish(ProjectModel &model, bool answers);

private:
    int newKind(Bytes kind);

    QStringDecoder &m_decoder;
    QString m_projectFile;
    struct Kind
    {
        QByteArray bytes;
        QString text;
    };
    std::vector<Kind> m_kinds;
    QHash<QByteArray, int> m_kindIndex;
    int m_lastKind = -1;
    // The records made by this reading, from m_base on in the model's list.
    std::vector<MediaRec> &m_list;
    size_t m_base = 0;
    size_t m_count = 0;
    qint64 m_projectBytes = 0;
    MediaRec &record(size_t i) { return m_list[m_base + i]; }
    const MediaRec &record(size_t i) const { return m_list[m_base + i]; }
    void makeRoom();
    // A project that has named this many files is taken for one that gives its takes files of
    // their own...
    static constexpr size_t ManyFiles = 4096;
    // ...where a take's item takes this many bytes of the project at the least, in practice
    // (an item block of a take with its source is some twenty lines).
    static constexpr qint64 BytesPerTake = 256;
    // Room made at once for at most this many records (128 MiB); more grow the list.
    static constexpr size_t MostRoom = size_t(1) << 21;
    // The media list by its files' bytes: an open-addressing table of the records (one more,
    // in the low half; 0 is free) beside the hashes of their bytes (the high half, so that a
    // search compares a file only where the hash matches). The file is compared with the
    // record's own text, so that no copy of its bytes is kept: a project that gives every take
    // a file of its own has hundreds of thousands, and a table of small numbers costs a
    // fraction of a hash of byte arrays.
    bool sameFile(const QString &text, Bytes file) const;
    bool startNew(Bytes file, int kind);
    void settleNew();
    qsizetype find(Bytes file, quint32 hash, int kind);
    qsizetype newFile(Bytes file, int kind);
    void grow();
    std::vector<quint64> m_slots;
    size_t m_slotsUsed = 0;
    // The last file met, and its bytes: the items of a track often share one.
    qsizetype m_last = -1;
    std::vector<char> m_lastBytes;
    // The file started and not yet settled: its bytes (the line they stood in is gone by then),
    // their hash and its kind; or, when it was the last file again, nothing to look up.
    bool m_started = false;
    bool m_startedLast = false;
    std::vector<char> m_startedBytes;
    bool m_startedAbsent = false; // no bytes at all, not even an empty text's (a null text)
    quint32 m_startedHash = 0;
    int m_startedKind = 0;
    bool isLast(Bytes file) const
    {
        // An empty file has no bytes to compare, and may have no address either.
        return m_last >= 0 && m_lastBytes.size() == size_t(file.size())
            && (m_lastBytes.empty()
                || std::memcmp(m_lastBytes.data(), file.b, m_lastBytes.size()) == 0);
    }
    // Different bytes decode to one text only through the replacement character (bytes that are
    // no UTF-8, or the character itself): such texts are looked up as texts too.
    QHash<QString, qsizetype> m_mediaByText;
    NameBlocks m_names;
    // Whether the media files exist, and their headers, are asked while the reading goes on.
    std::unique_ptr<MediaSurvey> m_survey;
};

} // namespace mixscribe::rpp
