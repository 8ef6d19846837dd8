/*
 * Declares the GoogleTest printers for the coordinator's records and enums. They sit in the
 * namespace of the types they print because GoogleTest finds them by argument-dependent lookup, so
 * a test file that compares these types needs this header to get the readable output.
 */
#pragma once

#include "HerdrClient/Interaction/InteractionPaneSnapshot.h"
#include "HerdrClient/Interaction/InteractionReconcileResult.h"
#include "HerdrClient/Interaction/InteractionRefreshReason.h"
#include "HerdrClient/Interaction/PaneInteractionDraft.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/Interaction/PaneInteractionState.h"

#include <ostream>

// Readable GoogleTest output for the coordinator's records.
namespace velquin {

void PrintTo(PaneInteractionPhase value, std::ostream *out);
void PrintTo(InteractionRefreshReason value, std::ostream *out);
void PrintTo(const PaneInteractionDraft &value, std::ostream *out);
void PrintTo(const PaneInteractionState &value, std::ostream *out);
void PrintTo(const InteractionPaneSnapshot &value, std::ostream *out);
void PrintTo(const InteractionReconcileResult &value, std::ostream *out);

} // namespace velquin
