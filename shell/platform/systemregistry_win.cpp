/*
 * Gives the program the registry of Windows itself: each call of the Registry interface goes on to
 * the winreg functions, with its Qt types turned into plain ones.
 */
#include "registry.h"
#include "registry_win.h"

namespace mixscribe {

namespace {

class WindowsRegistry : public Registry
{
public:
    bool openKey(Root root, const QByteArray &path, Key *key) override
    {
        // Opened into a local, so `key` keeps its value when opening fails, as the interface
        // promises.
        winreg::Handle handle = 0;
        if (!winreg::OpenKey(root, path.constData(), &handle))
            return false;
        *key = Key(handle);
        return true;
    }

    bool queryValue(
        Key key, const QByteArray &name, quint32 *type, char *buffer, quint32 *size) override
    {
        return winreg::QueryValue(winreg::Handle(key), name.constData(), type, buffer, size);
    }

    void closeKey(Key key) override { winreg::CloseKey(winreg::Handle(key)); }
};

static_assert(sizeof(Registry::Key) >= sizeof(winreg::Handle), "a key must hold a handle");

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
