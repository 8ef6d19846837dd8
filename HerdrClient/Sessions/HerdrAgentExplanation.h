#pragma once

#include "HerdrClient/Sessions/CommandOutput.h"

#include <optional>
#include <string>

namespace velquin {

// herdr's explanation of why it did or did not recognise an agent in a pane.
struct HerdrAgentExplanation {
    std::optional<std::string> agent;
    std::optional<std::string> state;
    std::optional<std::string> matchedRule;
    std::optional<std::string> fallbackReason;
    std::optional<std::string> warning;
    std::optional<std::string> manifestSource;
    std::optional<std::string> manifestVersion;
    std::optional<std::string> remoteUpdateStatus;
    std::optional<std::string> remoteUpdateError;

    // The warning, else the fallback reason (each only when not empty), else "Matched rule <id>.",
    // else "No detection reason was reported." when an agent is known, else "herdr did not
    // identify an agent in this pane."
    std::string summary() const;

    // From the standard output of "agent explain <pane> --json". Throws JSONError when it is not
    // JSON; JSON of another shape just leaves fields absent.
    static HerdrAgentExplanation decode(const CommandOutput &output);

    friend bool operator==(const HerdrAgentExplanation &, const HerdrAgentExplanation &) = default;
};

} // namespace velquin
