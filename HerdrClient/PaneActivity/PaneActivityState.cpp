/*
 * Names each phase in lowercase; a value other than the one tested reads as "idle".
 */
#include "HerdrClient/PaneActivity/PaneActivityState.h"

namespace velquin {

std::string_view rawValue(PaneOutputPhase phase) { return phase == PaneOutputPhase::reading ? "reading" : "idle"; }

std::string_view rawValue(PanePromptPhase phase) { return phase == PanePromptPhase::sending ? "sending" : "idle"; }

} // namespace velquin
