#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"

namespace velquin {

// A copy of the prompt whose texts are ready to draw: title, header, body, choice labels and
// descriptions, step labels, the selected choice's preview and the user's request, each bounded
// and with its controls shown as markers. Kind, keys, indexes, drafts and the content evidence
// (whose card marks it itself and copies the command as read) stay as read. For drawing only:
// fingerprints, matching and answers use the prompt as read.
PendingInteraction withDisplayTexts(const PendingInteraction &interaction);

} // namespace velquin
