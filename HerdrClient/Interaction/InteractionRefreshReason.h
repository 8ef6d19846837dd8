#pragma once

#include "HerdrClient/Protocol/AgentStatus.h" // allCases

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// Why a pane's prompt was (re-)read.
enum class InteractionRefreshReason {
    newlyBlocked,      // reported newly blocked in the pass, or its state was made in the pass
    selected,          // the selected pane, re-read on a counting pass with an unchanged revision
    revisionChanged,   // herdr's revision differs from the one recorded with the prompt
    fallbackCadence,   // periodic re-read of a pane whose revision is unknown or not trusted
    explicitSelection, // the user selected the pane
    responseSettled,   // the screen after an answer, the prompt that made it stale, and the read after
    manualSettled,     // a read taken while settling after a manual action
};

template <>
inline constexpr std::array<InteractionRefreshReason, 7> allCases<InteractionRefreshReason>{
    InteractionRefreshReason::newlyBlocked,      InteractionRefreshReason::selected,
    InteractionRefreshReason::revisionChanged,   InteractionRefreshReason::fallbackCadence,
    InteractionRefreshReason::explicitSelection, InteractionRefreshReason::responseSettled,
    InteractionRefreshReason::manualSettled};

// Raw values are the case names; reading one back is exact and case-sensitive.
std::string_view rawValue(InteractionRefreshReason reason);
std::optional<InteractionRefreshReason> interactionRefreshReasonFromRawValue(std::string_view text);

} // namespace velquin
