// Any text as one track's copy of the track section, resolved for every combination of the
// three flags the conditions test. The text can only shrink (a malformed block adds the notice
// in front), and text without conditional markers comes back unchanged.
#include "conditionals.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

using namespace mixscribe;

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_conditionals: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool markers = text.contains(QLatin1String("(#IF"))
        || text.contains(QLatin1String("##ELSE")) || text.contains(QLatin1String("##END-IF#)"));
    for (int flags = 0; flags < 8; ++flags) {
        TrackRec track;
        track.IsGroup = flags & 1 ? FlagTrue : FlagFalse;
        track.InGroup = flags & 2 ? FlagTrue : FlagFalse;
        track.Mute = flags & 4 ? FlagTrue : FlagFalse;
        const QString out = ResolveConditionals(text, track);
        Check(out.size() <= text.size() + InvalidConditionalMessage.size(),
            "resolving made the text longer");
        if (!markers)
            Check(out == text, "text without conditional blocks changed");
    }
    return 0;
}
