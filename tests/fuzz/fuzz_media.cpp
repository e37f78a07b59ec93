// Any bytes as a media file: reading its header must return, give only numbers a header can
// hold and only the problems the media list knows, and read the same bytes the same way.
#include "mediafiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace mixscribe;

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_media: %s\n", what);
        std::abort();
    }
}

// libsndfile 1.2.0 leaves a few kilobytes of decoder state behind for every damaged Ogg Vorbis
// stream it gives up on (suppressed in lsan.supp). A fuzzing run makes hundreds of thousands,
// which would reach the run's memory limit; this many still find what a crash there would need.
constexpr int OggStreams = 20000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    static int oggStreams = 0;
    if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0 && ++oggStreams > OggStreams)
        return 0;
    const MediaHeader header = ReadMediaHeader(bytes, qsizetype(size), QStringLiteral("WAVE"));
    Check(header.SampleRate >= 0 && header.Channels >= 0, "a negative rate or channel count");
    Check(std::isfinite(header.Duration) && header.Duration >= 0, "a duration out of range");
    Check(header.Problem.isEmpty() || header.Problem == QLatin1StringView("empty file")
            || header.Problem == QLatin1StringView("not readable as audio"),
        "a problem the media list does not know");
    if (header.Format.isEmpty())
        Check(header.SampleRate == 0 && header.Channels == 0 && header.Duration == 0
                && header.Encoding.isEmpty(),
            "details without a format");
    else
        Check(header.Problem.isEmpty(), "a problem with a header read");
    Check(size != 0 || header.Problem == QLatin1StringView("empty file"), "an empty file not said");

    // Of another kind, nothing that cannot be read is a problem; what can be read reads alike.
    const MediaHeader other = ReadMediaHeader(bytes, qsizetype(size), QStringLiteral("VIDEO"));
    Check(other.Format == header.Format && other.Encoding == header.Encoding
            && other.SampleRate == header.SampleRate && other.Channels == header.Channels
            && other.Duration == header.Duration,
        "the same bytes read differently");
    Check(other.Problem.isEmpty() || other.Problem == QLatin1StringView("empty file"),
        "a file of no audio kind with a problem");
    return 0;
}
