#pragma once

#include "HerdrClient/State/HardFloorVerdict.h"
#include "HerdrClient/Support/Async/Clock.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// The card of a worker's question escalated to the user.
struct EscalationCardModel {
    std::string questionID;
    std::string question;
    std::optional<std::string> header;
    std::vector<std::string> options;
    std::vector<std::optional<std::string>> optionDescriptions;
    std::string orchestratorTitle;
    std::string orchestratorPaneID;
    std::string workerPaneID;
    std::optional<std::string> workerTab;
    TimePoint since;
    std::optional<std::string> originPaneID;
    bool canAnswer = false;
    std::string status;
    std::optional<std::string> sentAnswer;

    // The hard floor of the card's texts (header, question, options, their descriptions), with the
    // orchestrator's title as the project; none when no high-risk rule matches.
    std::optional<HardFloorVerdict> floor() const;

    friend bool operator==(const EscalationCardModel &, const EscalationCardModel &) = default;
};

} // namespace velquin
