/*
 * Pairs the outcome of a successful pane action with its terminal presentation; only jumped()
 * fills the latter, and the private constructor keeps callers to these factories.
 */
#include "HerdrClient/Actions/ActionResult.h"

#include <utility>

namespace velquin {

ActionResult::ActionResult(Kind kind, std::optional<TerminalPresentation> terminal)
    : m_kind(kind), m_terminal(std::move(terminal))
{
}

ActionResult ActionResult::jumped(TerminalPresentation terminal) { return {Kind::jumped, std::move(terminal)}; }
ActionResult ActionResult::sent() { return {Kind::sent, std::nullopt}; }
ActionResult ActionResult::needsAttach() { return {Kind::needsAttach, std::nullopt}; }

} // namespace velquin
