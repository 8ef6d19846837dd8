#pragma once

#include "HerdrClient/Support/Async/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

enum class PaneOutputPhase { idle, reading };
enum class PanePromptPhase { idle, sending };

std::string_view rawValue(PaneOutputPhase phase);
std::string_view rawValue(PanePromptPhase phase);

// The activity record of one pane: the working-output preview and the idle-prompt draft.
struct PaneActivityState {
    std::string paneID;
    // The last successful read, already cut for display; cleared when the agent starts working again.
    std::optional<std::string> recentOutput;
    // The revision current when the read behind `recentOutput` started.
    std::optional<std::uint64_t> outputRevision;
    // The revision current when the last kept read (success or failure) started; decides re-reads.
    std::optional<std::uint64_t> outputAttemptRevision;
    std::optional<TimePoint> outputReadAt;
    PaneOutputPhase outputPhase = PaneOutputPhase::idle;
    std::optional<std::string> outputError;
    std::string promptDraft;
    PanePromptPhase promptPhase = PanePromptPhase::idle;
    std::optional<std::string> promptError;

    bool isBusy() const { return outputPhase == PaneOutputPhase::reading || promptPhase == PanePromptPhase::sending; }

    friend bool operator==(const PaneActivityState &, const PaneActivityState &) = default;
};

} // namespace velquin
