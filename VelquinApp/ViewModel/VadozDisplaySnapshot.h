#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"

#include <optional>
#include <vector>

namespace velquin {

// The attention rows and the selected agent's row, handed to the vadoz views in one value.
struct VadozDisplaySnapshot {
    std::vector<InteractionAttentionDisplayModel> items;
    // None when nothing is selected or the selected agent has no row.
    std::optional<InteractionAttentionDisplayModel> selectedItem;

    friend bool operator==(const VadozDisplaySnapshot &, const VadozDisplaySnapshot &) = default;
};

} // namespace velquin
