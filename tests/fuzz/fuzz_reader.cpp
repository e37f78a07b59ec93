// Any bytes as a project file: the reader must return (success or a failure naming a line),
// keep every count inside its table, and read the same bytes the same way into a used model.
#include "fuzzinput.h"
#include "modeljson.h"
#include "projectreader.h"

#include <cstdio>
#include <cstdlib>

using namespace mixscribe;

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_reader: %s\n", what);
        std::abort();
    }
}

void CheckCounts(const ProjectModel &model, const ReadResult &result)
{
    Check(model.TrackCount >= 0 && model.TrackCount <= ProjectModel::MaxTracks,
        "TrackCount outside the track table");
    if (!result.ok())
        return; // the count whose bound was hit may stand one above it
    for (int t = 0; t <= ProjectModel::TrackRows; ++t) {
        const TrackRec &track = model.Tracks(t);
        Check(track.FxCount >= 0 && track.FxCount <= ProjectModel::MaxFx, "FxCount out of range");
        Check(track.ItemCount >= 0 && track.ItemCount <= ProjectModel::MaxItems,
            "ItemCount out of range");
        Check(track.RouteCount >= 0 && track.RouteCount <= ProjectModel::MaxRoutes,
            "RouteCount out of range");
    }
}

// Lines as the reader counts them: CR, LF and CR LF each end one.
int LineCount(const uint8_t *data, size_t size)
{
    int lines = 1;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            ++lines;
            if (i + 1 < size && data[i + 1] == '\n')
                ++i;
        } else if (data[i] == '\n') {
            ++lines;
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz::InputFile file("project.rpp");
    // Kept across inputs like the program's one model, so stale rows of an earlier reading get
    // their chance to show through.
    static ProjectModel used;
    file.assign(data, size);

    ProjectModel fresh;
    const ReadResult first = ReadProject(fresh, file.path());
    CheckCounts(fresh, first);
    if (!first.ok()) {
        Check(!first.message().isEmpty(), "a failure without a message");
        Check(first.message().startsWith(file.path()), "a failure message without the file name");
        Check(first.line > 0 || first.kind == ReadFailure::FileNotFound
                || first.kind == ReadFailure::AccessError,
            "a failure inside the file without a line number");
        Check(first.line <= LineCount(data, size), "a failure on a line the file does not have");
    }

    const ReadResult second = ReadProject(used, file.path());
    CheckCounts(used, second);
    Check(second.kind == first.kind && second.line == first.line && second.detail == first.detail,
        "a second reading of the same bytes fails differently");
    if (first.ok())
        Check(ModelToJson(fresh) == ModelToJson(used),
            "a used model reads the same bytes differently from a fresh one");
    return 0;
}
