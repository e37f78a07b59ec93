#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace mixscribe {

/// Read access to a registry in the shape of the Windows registry API: open a key below a root,
/// query one value into a caller's buffer, close the key. The about box's look-up rules are
/// written against this and nothing else, so they run and are tested on every platform.
class Registry
{
public:
    /// Root keys, with the numbers Windows gives them.
    enum Root : quint32 {
        ClassesRoot = 0x80000000u,
        CurrentUser = 0x80000001u,
        LocalMachine = 0x80000002u,
    };
    /// Value types, with the numbers Windows gives them.
    enum ValueType : quint32 { None = 0, String = 1, ExpandString = 2, Binary = 3, Dword = 4 };
    using Key = quintptr;

    virtual ~Registry() = default;
    /// Opens `path` below `root` for reading. False when the key does not exist or cannot be
    /// read; `key` is then untouched.
    virtual bool openKey(Root root, const QByteArray &path, Key *key) = 0;
    /// Queries the value `name` of an open key. On entry `*size` is the buffer's size in bytes;
    /// on success the value's bytes are in `buffer`, its length in `*size` and its type in
    /// `*type`. False when there is no such value or it does not fit the buffer.
    virtual bool queryValue(
        Key key, const QByteArray &name, quint32 *type, char *buffer, quint32 *size)
        = 0;
    virtual void closeKey(Key key) = 0;
};

/// A registry that answers from a table of values. Key paths and value names match without
/// regard to letter case, as in the Windows registry. A value may also be computed at the
/// moment it is queried; a computation that gives no value counts as an absent value.
class TableRegistry : public Registry
{
public:
    void setValue(Root root, const QByteArray &path, const QByteArray &name, quint32 type,
        const QByteArray &data);
    void setComputedValue(Root root, const QByteArray &path, const QByteArray &name, quint32 type,
        std::function<std::optional<QByteArray>()> compute);
    void clear();

    bool openKey(Root root, const QByteArray &path, Key *key) override;
    bool queryValue(
        Key key, const QByteArray &name, quint32 *type, char *buffer, quint32 *size) override;
    void closeKey(Key key) override;

    /// Keys opened and not yet closed (tests check that every path closes what it opened).
    int openKeyCount() const { return int(m_open.size()); }

private:
    struct Value
    {
        quint32 type = None;
        std::function<std::optional<QByteArray>()> compute;
    };
    using KeyName = std::pair<quint32, QByteArray>;
    std::map<KeyName, std::map<QByteArray, Value>> m_keys;
    std::map<Key, KeyName> m_open;
    Key m_nextKey = 1;
};

/// The platform's registry: the Windows registry on Windows. Elsewhere a TableRegistry whose
/// one value, the system information tool's path, names the first well-known system
/// information program found on the PATH at the moment of the query.
Registry &SystemRegistry();

/// The programs looked for on the PATH where there is no Windows registry, in order.
QStringList SystemInfoPrograms();

} // namespace mixscribe
