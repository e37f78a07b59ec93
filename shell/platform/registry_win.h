#pragma once

// The Windows registry calls behind SystemRegistry() on Windows. No Qt type and no <windows.h>
// here: registry_win.cpp is the one file that sees the Windows headers, and through this
// header it compiles, links and runs on its own (CI builds it with MinGW and runs it under
// Wine against values it wrote there itself).

#include <cstdint>

namespace mixscribe::winreg {

/// An open key; 0 is never one.
using Handle = std::uintptr_t;

/// Opens `path` (in the ANSI code page) below the root with the given number (0x80000000
/// classes root, 0x80000001 current user, 0x80000002 local machine) for reading values. False
/// for another root, a missing key or one that cannot be read; `key` is then untouched.
bool OpenKey(std::uint32_t root, const char *path, Handle *key);

/// Queries the value `name` of an open key: on entry `*size` is the buffer's size in bytes, on
/// success the value's bytes are in `buffer`, their count in `*size` and the value's type in
/// `*type`. False for a missing value or one longer than the buffer; `*type` and `*size` are
/// then unchanged.
bool QueryValue(
    Handle key, const char *name, std::uint32_t *type, char *buffer, std::uint32_t *size);

void CloseKey(Handle key);

} // namespace mixscribe::winreg
