#pragma once

#include "platform/registry.h"

#include <QString>

#include <functional>

namespace mixscribe {

/// Reads the value `subKeyRef` of the key `keyName` below `keyRoot` as text. Returns false, with
/// `keyVal` emptied, when the key cannot be opened or the value is absent or longer than 1024
/// bytes. A string value gives its text up to the first zero byte, a 32-bit number its decimal
/// digits; a value of any other type counts as read and leaves `keyVal` as it was.
bool GetKeyValue(Registry &registry, Registry::Root keyRoot, const QString &keyName,
    const QString &subKeyRef, QString &keyVal);

/// Starts a program by its path without waiting for it; false when it could not be started.
using ProgramStarter = std::function<bool(const QString &path)>;
bool StartDetached(const QString &path);

/// Finds the system information tool through its two registry values and starts it. Returns
/// false when it is not found or cannot be started; the caller tells the user.
bool LaunchSysInfo(Registry &registry, const ProgramStarter &start = StartDetached);

} // namespace mixscribe
