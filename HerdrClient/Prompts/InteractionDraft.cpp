#include "HerdrClient/Prompts/InteractionDraft.h"

#include "HerdrClient/Support/Text/EnumText.h"

namespace velquin {

namespace {

constexpr std::array<std::string_view, 2> draftStateTexts{"attached", "stale"};

} // namespace

std::string_view rawValue(InteractionDraftState value) { return draftStateTexts[static_cast<std::size_t>(value)]; }

std::optional<InteractionDraftState> interactionDraftStateFromRawValue(std::string_view text)
{
    return text::enumFromText<InteractionDraftState>(draftStateTexts, text);
}

} // namespace velquin
