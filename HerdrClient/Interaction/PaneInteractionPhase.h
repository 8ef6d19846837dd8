#pragma once

#include "HerdrClient/Protocol/AgentStatus.h" // allCases

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// What is in progress for one pane's prompt. The phase is the pane's lock: a read, an answer or
// a manual action starts only from `idle`.
enum class PaneInteractionPhase {
    idle,       // nothing in progress
    reading,    // the first read of the prompt is in flight; no prompt is held yet
    responding, // an answer or manual action started (for an answer: revalidating and sending)
    settling,   // sent; the pane is read again until its screen holds still
};

template <>
inline constexpr std::array<PaneInteractionPhase, 4> allCases<PaneInteractionPhase>{
    PaneInteractionPhase::idle, PaneInteractionPhase::reading, PaneInteractionPhase::responding,
    PaneInteractionPhase::settling};

// True for every phase but `idle`.
bool isBusy(PaneInteractionPhase phase);

// Raw values are the case names; reading one back is exact and case-sensitive.
std::string_view rawValue(PaneInteractionPhase phase);
std::optional<PaneInteractionPhase> paneInteractionPhaseFromRawValue(std::string_view text);

} // namespace velquin
