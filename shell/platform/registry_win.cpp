#include "registry_win.h"

// Either may come from the compiler's own headers or the build already.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace mixscribe::winreg {

namespace {

// The predefined handles are sign-extended on 64-bit Windows, so the root numbers cannot
// simply be cast to a handle.
HKEY RootKey(std::uint32_t root)
{
    switch (root) {
    case 0x80000000u:
        return HKEY_CLASSES_ROOT;
    case 0x80000001u:
        return HKEY_CURRENT_USER;
    case 0x80000002u:
        return HKEY_LOCAL_MACHINE;
    default:
        return nullptr;
    }
}

} // namespace

bool OpenKey(std::uint32_t root, const char *path, Handle *key)
{
    const HKEY rootKey = RootKey(root);
    if (!rootKey)
        return false;
    HKEY handle = nullptr;
    if (RegOpenKeyExA(rootKey, path, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return false;
    *key = reinterpret_cast<Handle>(handle);
    return true;
}

bool QueryValue(
    Handle key, const char *name, std::uint32_t *type, char *buffer, std::uint32_t *size)
{
    DWORD valueType = REG_NONE;
    DWORD valueSize = *size;
    // ERROR_MORE_DATA (a value longer than the buffer) fails like an absent value; the
    // buffer may then hold part of the value, which the caller never sees as read.
    if (RegQueryValueExA(reinterpret_cast<HKEY>(key), name, nullptr, &valueType,
            reinterpret_cast<LPBYTE>(buffer), &valueSize)
        != ERROR_SUCCESS)
        return false;
    *type = std::uint32_t(valueType);
    *size = std::uint32_t(valueSize);
    return true;
}

void CloseKey(Handle key)
{
    RegCloseKey(reinterpret_cast<HKEY>(key));
}

} // namespace mixscribe::winreg
