#pragma once

#include "HerdrClient/State/EscalatedQuestion.h"

#include <string_view>
#include <vector>

namespace velquin {

// The pi harness question journal folded into its open escalations.
struct PiHarnessJournal {
    // Announced and not closed, sorted by id ascending; ids are unique.
    std::vector<EscalatedQuestion> escalations;

    // No escalations (the fold of an empty journal).
    PiHarnessJournal() = default;
    // Folds the JSON Lines bytes of "questions/questions.jsonl". Lines that do not parse, are no
    // object, lack a string "questionId", or are question records without an owner pane or a
    // usable child are skipped one by one. Never fails.
    explicit PiHarnessJournal(std::string_view data);

    friend bool operator==(const PiHarnessJournal &, const PiHarnessJournal &) = default;
};

} // namespace velquin
