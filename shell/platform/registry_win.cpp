#include "registry.h"

#include <windows.h>

namespace mixscribe {

namespace {

HKEY RootKey(Registry::Root root)
{
    // The predefined handles are sign-extended on 64-bit Windows, so the enum's numbers cannot
    // simply be cast.
    switch (root) {
    case Registry::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case Registry::CurrentUser:
        return HKEY_CURRENT_USER;
    case Registry::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    }
    return HKEY_LOCAL_MACHINE;
}

class WindowsRegistry : public Registry
{
public:
    bool openKey(Root root, const QByteArray &path, Key *key) override
    {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(RootKey(root), path.constData(), 0, KEY_QUERY_VALUE, &handle)
            != ERROR_SUCCESS)
            return false;
        *key = reinterpret_cast<Key>(handle);
        return true;
    }

    bool queryValue(
        Key key, const QByteArray &name, quint32 *type, char *buffer, quint32 *size) override
    {
        DWORD valueType = 0;
        DWORD valueSize = *size;
        // ERROR_MORE_DATA (a value longer than the buffer) fails like an absent value.
        if (RegQueryValueExA(reinterpret_cast<HKEY>(key), name.constData(), nullptr, &valueType,
                reinterpret_cast<LPBYTE>(buffer), &valueSize)
            != ERROR_SUCCESS)
            return false;
        *type = quint32(valueType);
        *size = quint32(valueSize);
        return true;
    }

    void closeKey(Key key) override { RegCloseKey(reinterpret_cast<HKEY>(key)); }
};

} // namespace

QStringList SystemInfoPrograms()
{
    return {};
}

Registry &SystemRegistry()
{
    static WindowsRegistry registry;
    return registry;
}

} // namespace mixscribe
