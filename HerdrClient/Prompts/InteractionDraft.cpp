#include "HerdrClient/Prompts/InteractionDraft.h"

namespace velquin {

namespace {

constexpr std::array<std::string_view, 2> draftStateTexts{"attached", "stale"};

} // namespace

std::string_view rawValue(InteractionDraftState value)
{
    return draftStateTexts[static_cast<std::size_t>(value)];
}

std::optional<InteractionDraftState> interactionDraftStateFromRawValue(std::string_view text)
{
    for (std::size_t index = 0; index < draftStateTexts.size(); ++index) {
        if (draftStateTexts[index] == text)
            return allCases<InteractionDraftState>[index];
    }
    return std::nullopt;
}

} // namespace velquin
