// Bytes split at the first NUL into an old and a new project file (without a NUL, the input is
// both). Whatever the two hold, the comparison must return; a model compared with itself or
// with a second reading of the same bytes gives no change; the two directions give as many
// changes as each other, added and removed trading places; and the JSON and the default change
// page render the list.
#include "fuzzinput.h"
#include "projectreader.h"
#include "sessioncompare.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace mixscribe;

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_compare: %s\n", what);
        std::abort();
    }
}

struct Tally
{
    int added = 0;
    int removed = 0;
    int moved = 0;
    int changed = 0;
    int tracksAdded = 0;
    int tracksRemoved = 0;
};

Tally Count(const ChangeList &changes, const ProjectModel &oldModel, const ProjectModel &newModel)
{
    Tally tally;
    for (const Change &c : changes) {
        const bool gone = c.Scope == ChangeScope::Track && c.Kind == ChangeKind::Removed;
        Check(c.Track >= 0 && c.Track <= (gone ? oldModel.TrackCount : newModel.TrackCount),
            "a change on a track the file does not have");
        Check((c.Kind == ChangeKind::Changed) != c.Field.isEmpty(),
            "a field named on a change that is not a changed value, or missing on one");
        if (c.Kind == ChangeKind::Moved && c.Scope == ChangeScope::Track) {
            const int from = c.Old.toInt();
            Check(from >= 1 && from <= oldModel.TrackCount && c.New == QString::number(c.Track),
                "a moved track without its old and new places");
        } else if (c.Kind != ChangeKind::Changed) {
            Check(c.Old.isEmpty() && c.New.isEmpty(), "values on an added, removed or moved entry");
        } else if (c.Field != QLatin1StringView("Parent")) {
            Check(c.Old != c.New, "a changed value that is the same on both sides");
        }
        switch (c.Kind) {
        case ChangeKind::Added:
            ++tally.added;
            tally.tracksAdded += c.Scope == ChangeScope::Track;
            break;
        case ChangeKind::Removed:
            ++tally.removed;
            tally.tracksRemoved += c.Scope == ChangeScope::Track;
            break;
        case ChangeKind::Moved:
            ++tally.moved;
            break;
        case ChangeKind::Changed:
            ++tally.changed;
            break;
        }
    }
    return tally;
}

const QString &DefaultChangeTemplate()
{
    static const QString text = [] {
        QFile file(QStringLiteral(CHANGE_TEMPLATE));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz::InputFile oldFile("old.rpp");
    static fuzz::InputFile newFile("new.rpp");
    // Kept across inputs, so that entries beyond the counts left by an earlier reading get
    // their chance to show through.
    static ProjectModel used;
    const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    const size_t oldSize = nul ? size_t(nul - data) : size;
    oldFile.assign(data, oldSize);
    if (nul)
        newFile.assign(nul + 1, size - oldSize - 1);
    else
        newFile.assign(data, size);

    ProjectModel oldModel, newModel;
    if (!ReadProject(oldModel, oldFile.path()).ok() || !ReadProject(newModel, newFile.path()).ok())
        return 0;

    Check(CompareModels(oldModel, oldModel).empty(), "a model differs from itself");
    if (ReadProject(used, newFile.path()).ok()) {
        const ChangeList again = CompareModels(newModel, used);
        if (!again.empty())
            std::fwrite(ChangesToJson(QString(), QString(), again).constData(), 1,
                size_t(ChangesToJson(QString(), QString(), again).size()), stderr);
        Check(again.empty(), "two readings of the same bytes differ");
    }

    const ChangeList forward = CompareModels(oldModel, newModel);
    const ChangeList backward = CompareModels(newModel, oldModel);
    const Tally f = Count(forward, oldModel, newModel);
    const Tally b = Count(backward, newModel, oldModel);
    Check(f.added == b.removed && f.removed == b.added, "added and removed do not trade places");
    Check(f.moved == b.moved, "the two directions move different numbers of entries");
    Check(f.changed == b.changed, "the two directions change different numbers of values");
    Check(f.tracksAdded - f.tracksRemoved == newModel.TrackCount - oldModel.TrackCount,
        "tracks added and removed do not add up to the track counts");

    const ChangePage page { oldFile.path(), newFile.path(), forward };
    Check(!ChangesToJson(page.OldFile, page.NewFile, forward).isEmpty(), "no JSON");
    if (!DefaultChangeTemplate().isEmpty())
        Check(!ExpandChangeTemplate(page, DefaultChangeTemplate(), QStringLiteral("changes.htm"))
                   .isNull(),
            "the default change page was not made");
    return 0;
}
