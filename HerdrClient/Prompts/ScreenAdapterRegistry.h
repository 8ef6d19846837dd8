#pragma once

#include "HerdrClient/Prompts/ScreenAdapter.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// Picks the adapter for a pane by the agent name herdr reports; names no adapter claims, and
// panes without a name, go to the fallback. Immutable once built; copies share the adapters.
class ScreenAdapterRegistry {
public:
    using AdapterPointer = std::shared_ptr<const ScreenAdapter>;

    // The first adapter in the list that claims a name keeps it. The fallback's own names are
    // not entered. Null adapters are skipped; a null fallback is replaced by the generic one.
    ScreenAdapterRegistry(std::vector<AdapterPointer> adapters, AdapterPointer fallback);

    // The Claude, Codex and pi adapters with the generic fallback; built once, on first use.
    static const ScreenAdapterRegistry &standard();

    const std::map<std::string, AdapterPointer> &byAgentID() const { return byAgentID_; }
    const ScreenAdapter &fallback() const { return *fallback_; }

    // What the selected adapter makes of the input.
    PendingInteraction parse(const ScreenAdapterInput &input) const;

    // The id of the adapter that parse would select for this agent name. Names match exactly:
    // no trimming, no case folding.
    const std::string &adapterID(const std::optional<std::string> &agentName) const;

private:
    const ScreenAdapter &select(const std::optional<std::string> &agentName) const;

    std::map<std::string, AdapterPointer> byAgentID_;
    AdapterPointer fallback_;
};

} // namespace velquin
