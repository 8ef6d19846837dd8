#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/State/HardFloorVerdict.h"
#include "HerdrClient/State/NeedsHumanSignal.h"
#include "HerdrClient/Support/Text/ICURegex.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Decides whether an ask is a high-risk approval that needs a typed confirmation. The agent's
// own marker decides when it flags a floor; otherwise the ask's texts are matched against a
// fixed table of rules. Pure and stateless.
struct HardFloor {
    HardFloor() = delete;

    struct Rule {
        HardFloorVerdict::Category category;
        std::string name; // becomes the verdict's rule
        text::ICURegex pattern;
    };

    // The twelve rules in the order they are tried: case-insensitive ICU patterns, no multi-line
    // mode, each search under the regex kit's time limit.
    static const std::vector<Rule> &rules();

    // The verdict for a marker and the ask's texts, or nothing. A marker whose isFloor is true
    // decides alone; otherwise the first rule (in table order) that matches the non-empty texts
    // joined by line feeds wins. A rule whose search runs out of time or fails counts as fired,
    // with the first line of the joined texts as evidence: a risky ask is never waved through
    // because its text was slow to match.
    static std::optional<HardFloorVerdict> classify(const std::optional<NeedsHumanSignal::Floor> &signal,
                                                    const std::vector<std::string> &texts, std::string_view project);

    // The same with a rule table of the caller's (tests use it to force a time-out).
    static std::optional<HardFloorVerdict> classify(const std::optional<NeedsHumanSignal::Floor> &signal,
                                                    const std::vector<std::string> &texts, std::string_view project,
                                                    const std::vector<Rule> &rules);

    // Gathers the prompt's and the ask's texts (command, title, header, body, each choice's label
    // and description, the ask's question, header and options) and classifies them with the
    // ask's marker.
    static std::optional<HardFloorVerdict> classify(const std::optional<PendingInteraction> &interaction,
                                                    const std::optional<NeedsHumanSignal> &signal,
                                                    std::string_view project);
};

} // namespace velquin
