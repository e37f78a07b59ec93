#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace mixscribe {

/// Calls work(0) to work(parts - 1) at once, work(0) on the calling thread and each other on a
/// thread of its own, and returns when all have returned.
template<typename Work> void OnThreads(size_t parts, const Work &work)
{
    std::vector<std::thread> helpers;
    for (size_t part = 1; part < parts; ++part)
        helpers.emplace_back(work, part);
    work(size_t(0));
    for (std::thread &helper : helpers)
        helper.join();
}

/// The same, with [0, count) cut into `parts` ranges of about the same size: work(from, to).
template<typename Work> void OnThreads(size_t parts, size_t count, const Work &work)
{
    OnThreads(parts, [&](size_t part) { work(count * part / parts, count * (part + 1) / parts); });
}

} // namespace mixscribe
