/*
 * Finds the system information program through the registry and starts it. LaunchSysInfo tries two
 * keys in turn: the first holds the program's full path, the second a folder to which the
 * program's file name is added. GetKeyValue does each look-up, from opening the key to closing it,
 * and the starter's result becomes the answer.
 */
#include "sysinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <array>

namespace mixscribe {

namespace {

constexpr quint32 BufferSize = 1024;

// Names in the registry are in the system's ANSI code page.
QByteArray Ansi(const QString &text)
{
    return text.toLocal8Bit();
}

} // namespace

bool GetKeyValue(Registry &registry, Registry::Root keyRoot, const QString &keyName,
    const QString &subKeyRef, QString &keyVal)
{
    Registry::Key key = 0;
    if (!registry.openKey(keyRoot, Ansi(keyName), &key)) {
        keyVal.clear();
        return false;
    }
    std::array<char, BufferSize> buffer {};
    quint32 size = BufferSize;
    quint32 type = Registry::None;
    if (!registry.queryValue(key, Ansi(subKeyRef), &type, buffer.data(), &size)) {
        keyVal.clear();
        registry.closeKey(key);
        return false;
    }
    switch (type) {
    case Registry::String:
        // The length from the query is not used: the text ends at its first zero, or at 1024 bytes
        // when a value fills the buffer without one.
        keyVal = QString::fromLocal8Bit(buffer.data(), qstrnlen(buffer.data(), BufferSize));
        break;
    case Registry::Dword:
        // The lowest byte comes first: 2C 01 00 00 gives "300".
        keyVal = QString::number(qFromLittleEndian<quint32>(buffer.data()));
        break;
    default:
        break;
    }
    registry.closeKey(key);
    return true;
}

bool StartDetached(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QProcess::startDetached(path, {});
}

bool LaunchSysInfo(Registry &registry, const ProgramStarter &start)
{
    QString path;
    // Once this value is read the start's result is final; the second key is for when the first
    // look-up fails.
    if (GetKeyValue(registry, Registry::LocalMachine,
            QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"), QStringLiteral("PATH"),
            path))
        return start(path);
    if (GetKeyValue(registry, Registry::LocalMachine,
            QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"), QStringLiteral("MSINFO"),
            path)) {
        const QString program = path + QDir::separator() + QStringLiteral("MSINFO32.EXE");
        if (QFileInfo(program).isFile())
            return start(program);
    }
    return false;
}

} // namespace mixscribe
