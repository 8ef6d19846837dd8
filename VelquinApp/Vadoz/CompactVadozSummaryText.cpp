/*
 * Builds the pill's wording from plain values, without state, so the same input gives the same
 * text and callers can compare results to detect a change.
 */
#include "VelquinApp/Vadoz/CompactVadozSummaryText.h"

namespace velquin::CompactVadozSummaryText {

std::string statusWord(RollupStatus status)
{
    // There is no default case, so a compiler can warn when a status is added; a value outside the
    // list still reads as unknown.
    switch (status) {
    case RollupStatus::blocked: return "blocked";
    case RollupStatus::working: return "working";
    case RollupStatus::done: return "done";
    case RollupStatus::idle: return "idle";
    case RollupStatus::unknown: break;
    }
    return "unknown";
}

// A problem takes the first line and the usual text follows on the second, so the update notice or
// the click hint is kept.
std::string helpText(const std::optional<std::string> &updateVersion, const std::optional<std::string> &problem)
{
    std::string text = updateVersion ? "herdr agents — Velquin " + *updateVersion + " is available"
                                     : std::string("herdr agents — click to expand");
    // The pill is all a person sees while nothing runs, so the reason goes first.
    return problem ? *problem + "\n" + text : text;
}

std::string accessibilityText(std::int64_t agentCount, RollupStatus overallStatus, std::int64_t needsInput,
                              const std::optional<std::string> &updateVersion)
{
    // Exactly one is singular and zero is plural, and the verb follows its own count: 3 agents
    // with one waiting gives "3 agents, overall status blocked, 1 needs input".
    std::string text = agentCount == 1 ? "1 agent" : std::to_string(agentCount) + " agents";
    text += ", overall status " + statusWord(overallStatus);
    text += ", " + (needsInput == 1 ? std::string("1 needs input") : std::to_string(needsInput) + " need input");
    if (updateVersion)
        text += ". Velquin " + *updateVersion + " is available";
    return text;
}

} // namespace velquin::CompactVadozSummaryText
