#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Protocol/AgentRef.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// The title shown for a rolled-up group of attention rows.
class AttentionRollupDisplay {
public:
    AttentionRollupDisplay() = delete;

    // The selected row's title when that row is blocked, else the first blocked row's title,
    // else none.
    static std::optional<std::string> pillTaskTitle(const std::vector<InteractionAttentionDisplayModel> &items,
                                                    const std::optional<AgentRef> &selected);
};

} // namespace velquin
