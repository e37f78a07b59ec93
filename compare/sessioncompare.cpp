#include "sessioncompare.h"

namespace mixscribe {

ChangeList CompareModels(const ProjectModel &, const ProjectModel &)
{
    return {};
}

QLatin1StringView ScopeText(ChangeScope scope)
{
    switch (scope) {
    case ChangeScope::Project:
        return QLatin1StringView("project");
    case ChangeScope::Track:
        return QLatin1StringView("track");
    case ChangeScope::Fx:
        return QLatin1StringView("fx");
    case ChangeScope::Item:
        return QLatin1StringView("item");
    case ChangeScope::Receive:
        return QLatin1StringView("receive");
    case ChangeScope::HwOut:
        return QLatin1StringView("hwout");
    case ChangeScope::Envelope:
        return QLatin1StringView("envelope");
    case ChangeScope::Marker:
        return QLatin1StringView("marker");
    case ChangeScope::Region:
        return QLatin1StringView("region");
    case ChangeScope::Tempo:
        return QLatin1StringView("tempo");
    case ChangeScope::Media:
        return QLatin1StringView("media");
    }
    return QLatin1StringView("project");
}

QLatin1StringView KindText(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Added:
        return QLatin1StringView("added");
    case ChangeKind::Removed:
        return QLatin1StringView("removed");
    case ChangeKind::Moved:
        return QLatin1StringView("moved");
    case ChangeKind::Changed:
        return QLatin1StringView("changed");
    }
    return QLatin1StringView("changed");
}

} // namespace mixscribe
