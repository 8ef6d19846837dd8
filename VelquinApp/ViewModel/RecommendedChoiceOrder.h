#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/State/NeedsHumanSignal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The options of a prompt with the recommended one first. An option is recommended by the marker
// in its own label, else by the explicit ask's recommended option named by its exact label.
struct RecommendedChoiceOrder {
    static constexpr std::string_view marker = "(Recommended)";

    RecommendedChoiceOrder(const std::vector<InteractionChoice> &choices,
                           const std::optional<NeedsHumanSignal> &signal);

    // Indices into the choices; only choices of kind option.
    std::vector<std::int64_t> order;
    std::optional<std::int64_t> recommended;

    // The label without the marker (with or without its leading space, any case), trimmed of
    // spaces and tabs; line breaks stay.
    static std::string displayLabel(std::string_view label);

    friend bool operator==(const RecommendedChoiceOrder &, const RecommendedChoiceOrder &) = default;
};

} // namespace velquin
