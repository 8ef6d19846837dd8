#pragma once

#include "HerdrClient/Prompts/InteractionDraft.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Prompts/ScreenAdapter.h"

#include <ostream>

// Readable GoogleTest output for the prompt model: a failed comparison of two prompts shows
// every field by name instead of raw bytes. Include it in any test that compares them.
namespace velquin {

void PrintTo(InteractionSourceKind value, std::ostream *out);
void PrintTo(InteractionKind value, std::ostream *out);
void PrintTo(InteractionChoiceKind value, std::ostream *out);
void PrintTo(InteractionMechanism value, std::ostream *out);
void PrintTo(InteractionCapability value, std::ostream *out);
void PrintTo(InteractionConfidence value, std::ostream *out);
void PrintTo(InteractionDiffLineKind value, std::ostream *out);
void PrintTo(InteractionSafetyState value, std::ostream *out);

void PrintTo(const InteractionChoice &value, std::ostream *out);
void PrintTo(const InteractionStep &value, std::ostream *out);
void PrintTo(const InteractionProgress &value, std::ostream *out);
void PrintTo(const InteractionPresentation &value, std::ostream *out);
void PrintTo(const InteractionEvidence &value, std::ostream *out);
void PrintTo(const InteractionCommandEvidence &value, std::ostream *out);
void PrintTo(const InteractionDiffLine &value, std::ostream *out);
void PrintTo(const InteractionDiffEvidence &value, std::ostream *out);
void PrintTo(const InteractionToolArgument &value, std::ostream *out);
void PrintTo(const InteractionToolCallEvidence &value, std::ostream *out);
void PrintTo(const InteractionFingerprint &value, std::ostream *out);
void PrintTo(const PendingInteraction &value, std::ostream *out);

void PrintTo(InteractionDraftState value, std::ostream *out);
void PrintTo(const InteractionDraft &value, std::ostream *out);
void PrintTo(const ScreenAdapterInput &value, std::ostream *out);

void PrintTo(const ParsedTerminalOption &value, std::ostream *out);
void PrintTo(const ParsedTerminalStep &value, std::ostream *out);
void PrintTo(const PromptClassifier::ParsedOption &value, std::ostream *out);
void PrintTo(const PromptClassifier::NumberedOptionColumnLayout &value, std::ostream *out);

} // namespace velquin
