// The facts of an item: its own lines, its takes and where their sources are.

#include "projectreading.h"

#include <limits>

namespace mixscribe::rpp {

FactTable Reader::ItemFacts()
{
    static constexpr LineFact rows[] = {
        { "POSITION", &Reader::itemPosition },
        { "LENGTH", &Reader::itemLength },
        { "MUTE", &Reader::itemMute },
        { "GROUP", &Reader::itemGroup },
        { "NAME", &Reader::itemName },
        { "VOLPAN", &Reader::itemVolPan },
        { "TAKE", &Reader::itemTake },
        { "IGUID", &Reader::itemGuid },
    };
    return rows;
}

// Lines of an item after a block inside it: only the takes' lines count.
FactTable Reader::NestedItemFacts()
{
    static constexpr LineFact rows[] = {
        { "TAKE", &Reader::nestedTake },
        { "NAME", &Reader::nestedName },
        { "FILE", &Reader::nestedFile },
        { "IGUID", &Reader::nestedGuid },
    };
    return rows;
}

// `<ITEM` on a track (or before the first, on row 0).
bool Reader::itemStart()
{
    TrackRec &track = currentTrack();
    if (track.ItemCount >= ProjectModel::MaxItems)
        return fail(ReadFailure::SubscriptOutOfRange,
            QStringLiteral("track %1 has more than %2 items")
                .arg(m_model.TrackCount)
                .arg(ProjectModel::MaxItems));
    ++track.ItemCount;
    m_itemTrack = m_model.TrackCount;
    m_item = &m_model.Items(m_itemTrack, track.ItemCount);
    ItemRec &item = *m_item;
    item = ItemRec();
    item.Takes = 1;
    m_inItem = true;
    m_itemDepth = 1;
    m_itemNested = false;
    m_take = m_activeTake = 1;
    m_sourceDepth = 0;
    m_sourceKinds.clear();
    m_takeHadSource = m_takeHasFile = false;
    m_itemNotesDepth = 0;
    textBlockChanged();
    return true;
}

// A block opens inside the current item. A take's source is the first <SOURCE block directly
// in the item after the take's start; sources nest (a section of a file, ...), and the file
// belongs to the innermost one.
void Reader::itemBlockOpens(Bytes line)
{
    // The item's notes are its own, before its takes' lines: what follows them is still read
    // as the item's.
    if (m_itemNotesDepth > 0 || (m_itemDepth == 1 && Is(line, "<NOTES"))) {
        if (m_itemNotesDepth == 0) {
            m_itemNotesDepth = 2;
            textBlockChanged();
        }
        ++m_itemDepth;
        return;
    }
    if (m_sourceDepth > 0) {
        m_sourceKinds.push_back(
            Is(line, "<SOURCE") ? m_media.kindIndex(Token(line, 2)) : m_sourceKinds.back());
    } else if (m_itemDepth == 1 && !m_takeHadSource && Is(line, "<SOURCE")) {
        m_takeHadSource = true;
        m_sourceDepth = 2;
        m_sourceKinds.assign(1, m_media.kindIndex(Token(line, 2)));
    }
    ++m_itemDepth;
    m_itemNested = true;
}

void Reader::itemBlockCloses()
{
    if (m_itemNotesDepth > 0) {
        if (m_itemDepth <= m_itemNotesDepth) {
            m_itemNotesDepth = 0;
            textBlockChanged();
            if (currentItem().NotesText.has())
                notesEnd(currentItem().EditNotes());
        }
        --m_itemDepth;
        return;
    }
    if (m_sourceDepth > 0) {
        m_sourceKinds.pop_back();
        if (m_itemDepth <= m_sourceDepth)
            m_sourceDepth = 0;
    }
    if (--m_itemDepth <= 0)
        m_inItem = false;
}

bool Reader::itemPosition(Bytes line)
{
    return singleAndExact(line, 2, &currentItem().Position, &currentItem().ExactPosition);
}

bool Reader::itemLength(Bytes line)
{
    return singleAndExact(line, 2, &currentItem().Length, &currentItem().ExactLength);
}

bool Reader::itemMute(Bytes line)
{
    return flagFromOne(line, 2, &currentItem().Mute);
}

bool Reader::itemGroup(Bytes line)
{
    return integer(line, 2, false, &currentItem().Group);
}

// Take 1 is named by its NAME lines before any block; a later take only when active.
bool Reader::itemName(Bytes line)
{
    if (m_take == m_activeTake)
        values(line, &currentItem().Name, nullptr);
    return true;
}

bool Reader::itemVolPan(Bytes line)
{
    ItemRec &rec = currentItem();
    return single(line, 2, true, &rec.Volume) && single(line, 3, true, &rec.Pan);
}

bool Reader::itemTake(Bytes line)
{
    takeLine(line);
    return true;
}

bool Reader::itemGuid(Bytes line)
{
    currentItem().Guid = GuidValue(Token(line, 2));
    return true;
}

bool Reader::nestedTake(Bytes line)
{
    if (m_itemDepth == 1)
        takeLine(line);
    return true;
}

bool Reader::nestedName(Bytes line)
{
    if (m_itemDepth == 1 && m_take > 1 && m_take == m_activeTake)
        values(line, &currentItem().Name, nullptr);
    return true;
}

bool Reader::nestedFile(Bytes line)
{
    if (m_sourceDepth > 0 && !m_takeHasFile)
        takeFile(line);
    return true;
}

bool Reader::nestedGuid(Bytes line)
{
    if (m_itemDepth == 1)
        currentItem().Guid = GuidValue(Token(line, 2));
    return true;
}

bool Reader::itemNoteLine(Bytes line)
{
    if (*line.b != '|' || noteLine(currentItem().EditNotes(), line))
        return true;
    return notesTooLong(QStringLiteral("item %1 of track %2")
                            .arg(m_model.Tracks(m_itemTrack).ItemCount)
                            .arg(m_itemTrack));
}

// `TAKE` starts the next take; `SEL` among its words makes it the active one.
void Reader::takeLine(Bytes line)
{
    if (m_take < std::numeric_limits<int>::max())
        ++m_take;
    m_takeHadSource = m_takeHasFile = false;
    ItemRec &item = currentItem();
    item.Takes = m_take;
    for (int k = 2;; ++k) {
        bool present = false;
        const Bytes word = Token(line, k, &present);
        if (!present)
            break;
        if (word.size() == 3 && std::memcmp(word.b, "SEL", 3) == 0) {
            // The file of an earlier take of this item settles before the item's source goes.
            settleFile();
            m_activeTake = m_take;
            item.Name.clear();
            item.Source.clear();
            item.SourceKind.clear();
            break;
        }
    }
}

} // namespace mixscribe::rpp
