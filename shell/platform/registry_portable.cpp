#include "registry.h"

#include <QStandardPaths>

namespace mixscribe {

QStringList SystemInfoPrograms()
{
    return { QStringLiteral("hardinfo"), QStringLiteral("gnome-system-monitor"),
        QStringLiteral("kinfocenter"), QStringLiteral("xfce4-taskmanager") };
}

Registry &SystemRegistry()
{
    static TableRegistry registry = [] {
        TableRegistry table;
        // Where the about box first looks for the system information tool. The PATH is
        // searched at each query, so a tool installed while the program runs is found.
        table.setComputedValue(Registry::LocalMachine,
            QByteArrayLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
            QByteArrayLiteral("PATH"), Registry::String, []() -> std::optional<QByteArray> {
                for (const QString &program : SystemInfoPrograms()) {
                    const QString path = QStandardPaths::findExecutable(program);
                    if (!path.isEmpty())
                        return path.toLocal8Bit();
                }
                return std::nullopt;
            });
        return table;
    }();
    return registry;
}

} // namespace mixscribe
