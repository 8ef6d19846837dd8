#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"

#include <optional>

namespace velquin {

// What the agent's own dialog scrolled away of the start of a question read from its screen, as its
// note says it ("↑ 6 more lines"), or with an empty note where only the dialog's missing head tells.
// None for a question shown whole, and for any other prompt. The reader marks the title of such a
// question as a part, so only a title that begins with "…" is read again.
std::optional<InteractionOmission> omittedQuestionStart(const PendingInteraction &interaction);

} // namespace velquin
