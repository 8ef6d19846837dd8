#include "VelquinApp/ViewModel/VadozModel.h"

#include "VelquinApp/Runtime/SessionRegistry.h"

namespace velquin {

bool VadozModel::selectedSupportsModeCycling() const
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return false;
    for (const SessionRuntime *runtime : registry().runtimes()) {
        if (runtime->descriptor().id() == agent->sessionID)
            return runtime->supportsModeCycling(agent->paneID);
    }
    return false;
}

std::optional<std::string> VadozModel::unreachableEndpoint() const
{
    for (const SessionRuntime *runtime : registry().runtimes()) {
        if (runtime->connection() != SessionRuntime::Connection::unavailable)
            continue;
        if (const std::optional<std::string> target = runtime->descriptor().kind.sshTarget())
            return "ssh " + *target;
        return runtime->endpoint().description();
    }
    return std::nullopt;
}

bool VadozModel::selectedIsActing() const
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return false;
    for (const SessionRuntime *runtime : registry().runtimes()) {
        if (runtime->descriptor().id() == agent->sessionID)
            return runtime->isActing();
    }
    return false;
}

std::optional<std::string> VadozModel::localShortcutKeys(AppShortcutID) const { return std::nullopt; }

std::optional<std::string> VadozModel::shortcutLabel(AppShortcutID) const { return std::nullopt; }

} // namespace velquin
