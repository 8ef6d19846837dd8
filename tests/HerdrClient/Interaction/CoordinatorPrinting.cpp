/*
 * Writes the coordinator's records as text, so that a failed GoogleTest comparison shows field
 * values. Nested drafts and refresh reasons go through PrintToString, which finds their PrintTo
 * overloads here by argument-dependent lookup.
 */
#include "CoordinatorPrinting.h"

#include "support/PromptPrinting.h"

#include <gtest/gtest.h>

namespace velquin {

namespace {

// A string inside the optional is printed in quotes, so an absent value reads none while a string
// with that text reads "none".
template <typename T>
std::string optionalText(const std::optional<T> &value)
{
    return value ? ::testing::PrintToString(*value) : "none";
}

std::string listText(const std::vector<std::string> &values) { return ::testing::PrintToString(values); }

} // namespace

void PrintTo(PaneInteractionPhase value, std::ostream *out) { *out << rawValue(value); }

void PrintTo(InteractionRefreshReason value, std::ostream *out) { *out << rawValue(value); }

// Only the first 12 characters of the fingerprint are printed, so two fingerprints that share them
// look the same here.
void PrintTo(const PaneInteractionDraft &value, std::ostream *out)
{
    *out << "{text: " << ::testing::PrintToString(value.text)
         << ", fingerprint: " << (value.fingerprint ? value.fingerprint->rawValue.substr(0, 12) : std::string("none"))
         << ", state: " << rawValue(value.state) << "}";
}

// The prompt is cut down to its title: a missing prompt and one without a title both print none,
// and two unequal states can give the same output.
void PrintTo(const PaneInteractionState &value, std::ostream *out)
{
    *out << "{paneID: " << value.paneID << ", agentID: " << optionalText(value.agentID)
         << ", interaction: " << (value.interaction ? optionalText(value.interaction->title) : std::string("none"))
         << ", draft: " << ::testing::PrintToString(value.draft)
         << ", lastRevision: " << optionalText(value.lastRevision) << ", lastReadAt: "
         << (value.lastReadAt ? std::to_string(secondsSinceEpoch(*value.lastReadAt)) : std::string("none"))
         << ", lastRefreshReason: " << optionalText(value.lastRefreshReason) << ", error: " << optionalText(value.error)
         << ", phase: " << rawValue(value.phase) << ", blockedSequence: " << value.blockedSequence << "}";
}

void PrintTo(const InteractionPaneSnapshot &value, std::ostream *out)
{
    *out << "{paneID: " << value.paneID << ", agentID: " << optionalText(value.agentID)
         << ", revision: " << optionalText(value.revision) << ", isBlocked: " << value.isBlocked
         << ", isWorking: " << value.isWorking << "}";
}

void PrintTo(const InteractionReconcileResult &value, std::ostream *out)
{
    *out << "{refreshed: " << listText(value.refreshedPaneIDs) << ", removed: " << listText(value.removedPaneIDs)
         << "}";
}

} // namespace velquin
