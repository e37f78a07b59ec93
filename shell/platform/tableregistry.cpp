/*
 * Answers registry queries from a map of keys, each holding a map of values, both under
 * lower-cased names. Opening a key hands out a number that stands for the key's name, and a query
 * looks that name up again, so it sees the table as it is at that moment. Fixed values are stored
 * as computations too, which leaves one path through queryValue.
 */
#include "registry.h"

#include <cstring>

namespace mixscribe {

namespace {

QByteArray Folded(const QByteArray &name)
{
    return name.toLower();
}

} // namespace

void TableRegistry::setValue(
    Root root, const QByteArray &path, const QByteArray &name, quint32 type, const QByteArray &data)
{
    setComputedValue(
        root, path, name, type, [data]() -> std::optional<QByteArray> { return data; });
}

void TableRegistry::setComputedValue(Root root, const QByteArray &path, const QByteArray &name,
    quint32 type, std::function<std::optional<QByteArray>()> compute)
{
    m_keys[{ root, Folded(path) }][Folded(name)] = Value { type, std::move(compute) };
}

void TableRegistry::clear()
{
    // Open keys keep their numbers; a query on one fails until its key and value are set again.
    m_keys.clear();
}

bool TableRegistry::openKey(Root root, const QByteArray &path, Key *key)
{
    const KeyName name { root, Folded(path) };
    if (m_keys.find(name) == m_keys.end())
        return false;
    *key = m_nextKey++;
    m_open[*key] = name;
    return true;
}

bool TableRegistry::queryValue(
    Key key, const QByteArray &name, quint32 *type, char *buffer, quint32 *size)
{
    const auto open = m_open.find(key);
    if (open == m_open.end())
        return false;
    const auto keyIt = m_keys.find(open->second);
    if (keyIt == m_keys.end())
        return false;
    const auto valueIt = keyIt->second.find(Folded(name));
    if (valueIt == keyIt->second.end())
        return false;
    const std::optional<QByteArray> data = valueIt->second.compute();
    if (!data)
        return false;
    // The registry stores strings with their terminating zero, and counts it.
    QByteArray bytes = *data;
    if (valueIt->second.type == String || valueIt->second.type == ExpandString)
        bytes.append('\0');
    // The terminating zero counts towards the fit: with a 1024-byte buffer, text of 1023 bytes
    // passes and text of 1024 fails.
    if (quint32(bytes.size()) > *size)
        return false;
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    *size = quint32(bytes.size());
    *type = valueIt->second.type;
    return true;
}

void TableRegistry::closeKey(Key key)
{
    m_open.erase(key);
}

} // namespace mixscribe
