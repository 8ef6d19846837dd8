#include "HerdrClient/Interaction/InteractionRefreshReason.h"

namespace velquin {

namespace {

constexpr std::array<std::string_view, 7> reasonTexts{
    "newlyBlocked",      "selected",        "revisionChanged", "fallbackCadence",
    "explicitSelection", "responseSettled", "manualSettled"};

} // namespace

std::string_view rawValue(InteractionRefreshReason reason)
{
    return reasonTexts[static_cast<std::size_t>(reason)];
}

std::optional<InteractionRefreshReason> interactionRefreshReasonFromRawValue(std::string_view text)
{
    for (std::size_t index = 0; index < reasonTexts.size(); ++index) {
        if (reasonTexts[index] == text)
            return allCases<InteractionRefreshReason>[index];
    }
    return std::nullopt;
}

} // namespace velquin
