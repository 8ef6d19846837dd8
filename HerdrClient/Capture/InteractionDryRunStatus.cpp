/*
 * Maps each status to its text and back. Reading back tries the entries of allCases through
 * rawValue(), so a status left out of that array could be written but never read.
 */
#include "HerdrClient/Capture/InteractionDryRunStatus.h"

namespace velquin {

std::string_view rawValue(InteractionDryRunStatus status)
{
    switch (status) {
    case InteractionDryRunStatus::planned: return "planned";
    case InteractionDryRunStatus::stale: return "stale";
    case InteractionDryRunStatus::refused: return "refused";
    }
    return "refused";
}

std::optional<InteractionDryRunStatus> interactionDryRunStatusFromRawValue(std::string_view text)
{
    for (const auto status : allCases<InteractionDryRunStatus>) {
        if (rawValue(status) == text)
            return status;
    }
    return std::nullopt;
}

} // namespace velquin
