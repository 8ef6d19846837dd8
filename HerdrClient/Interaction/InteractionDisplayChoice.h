#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One row of the choice list the prompt detail shows. Build it with designated initializers in
// declaration order.
struct InteractionDisplayChoice {
    std::int64_t index; // position in the prompt's choice list, from 0
    InteractionChoiceKind kind;
    std::string label;
    std::optional<std::string> description;
    std::vector<std::string> shortcutKeys;
    bool isSelected;               // the prompt's cursor is on this row
    std::optional<bool> isChecked; // only for prompts that take several choices

    friend bool operator==(const InteractionDisplayChoice &, const InteractionDisplayChoice &) = default;
};

} // namespace velquin
