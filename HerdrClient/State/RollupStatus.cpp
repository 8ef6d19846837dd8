/*
 * Converts statuses to text and back and reduces a list to its most urgent member. Parsing
 * searches allCases through rawValue(), so a new status needs an entry in both to be readable.
 */
#include "HerdrClient/State/RollupStatus.h"

namespace velquin {

std::string_view rawValue(RollupStatus status)
{
    switch (status) {
    case RollupStatus::blocked: return "blocked";
    case RollupStatus::working: return "working";
    case RollupStatus::done: return "done";
    case RollupStatus::idle: return "idle";
    case RollupStatus::unknown: return "unknown";
    }
    return "unknown";
}

std::optional<RollupStatus> rollupStatusFromRawValue(std::string_view text)
{
    for (const RollupStatus status : allCases<RollupStatus>) {
        if (rawValue(status) == text)
            return status;
    }
    return std::nullopt;
}

int precedence(RollupStatus status)
{
    // Declaration order is most urgent first.
    return 4 - static_cast<int>(status);
}

RollupStatus rollup(const std::vector<RollupStatus> &statuses)
{
    if (statuses.empty())
        return RollupStatus::unknown;
    // Precedences are distinct, so a tie means equal values and the order of the list is
    // irrelevant: idle, done, idle gives done.
    RollupStatus highest = statuses.front();
    for (const RollupStatus status : statuses) {
        if (precedence(status) > precedence(highest))
            highest = status;
    }
    return highest;
}

} // namespace velquin
