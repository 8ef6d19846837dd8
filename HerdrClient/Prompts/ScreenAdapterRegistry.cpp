/*
 * Maps agent names to adapters once, in the constructor, then answers lookups from that map.
 * Parsing and asking for an adapter id both go through the same selection, so the id reported for
 * a name belongs to the adapter that would parse its screen.
 */
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"

#include "HerdrClient/Prompts/GenericScreenAdapter.h"

namespace velquin {

// After construction fallback_ is never null, which lets select dereference it without a check.
ScreenAdapterRegistry::ScreenAdapterRegistry(std::vector<AdapterPointer> adapters, AdapterPointer fallback)
    : fallback_(fallback ? std::move(fallback) : std::make_shared<const GenericScreenAdapter>())
{
    for (const AdapterPointer &adapter : adapters) {
        if (!adapter)
            continue;
        for (const std::string &name : adapter->agentIDs())
            byAgentID_.try_emplace(name, adapter); // the first claim keeps the name
    }
}

const ScreenAdapter &ScreenAdapterRegistry::select(const std::optional<std::string> &agentName) const
{
    if (agentName) {
        const auto found = byAgentID_.find(*agentName);
        if (found != byAgentID_.end())
            return *found->second;
    }
    return *fallback_;
}

PendingInteraction ScreenAdapterRegistry::parse(const ScreenAdapterInput &input) const
{
    return select(input.agentID).parse(input);
}

const std::string &ScreenAdapterRegistry::adapterID(const std::optional<std::string> &agentName) const
{
    return select(agentName).adapterID();
}

} // namespace velquin
