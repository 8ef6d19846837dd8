#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/State/AttentionItem.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "VelquinApp/ViewModel/AttentionBoard.h"
#include "VelquinApp/ViewModel/SessionView.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// The texts of the board's rows that need more than a literal.
namespace BoardRowTexts {

// Seconds between two times as a double, computed without overflow whatever the times.
double secondsBetween(TimePoint from, TimePoint to);

// The whole seconds of a double, truncated toward zero and saturated to 64 bits; NaN gives 0.
std::int64_t wholeSeconds(double seconds);

// "<n>s", "<n>m", "<n>h" or "<n>d" of the whole seconds; negative and NaN count as 0.
std::string ageText(double seconds);

// The main line of a needs-you row: a hard-floor warning, the ask's question, the escalated
// question, the prompt's title, or the base row's summary.
std::string needsYouSummary(const AttentionItem &item, const SessionView &session,
                            const InteractionAttentionDisplayModel &base);

// The row of one worker under an unfolded orchestrator; none when the store does not hold it.
std::optional<AttentionBoardRow> childRow(const std::string &paneID, const SessionView &session, TimePoint now);

} // namespace BoardRowTexts

} // namespace velquin
