#pragma once

#include "HerdrClient/Actions/TerminalPresenting.h"

#include <optional>

namespace velquin {

// What a successful pane action did.
class ActionResult {
public:
    enum class Kind {
        jumped,      // the pane was focused and the presenter ran (terminal)
        sent,        // herdr accepted the request or requests
        needsAttach, // herdr reported the pane's terminal as detached; nothing was focused
    };

    static ActionResult jumped(TerminalPresentation terminal);
    static ActionResult sent();
    static ActionResult needsAttach();

    Kind kind() const { return m_kind; }
    const std::optional<TerminalPresentation> &terminal() const { return m_terminal; } // jumped only

    friend bool operator==(const ActionResult &, const ActionResult &) = default;

private:
    ActionResult(Kind kind, std::optional<TerminalPresentation> terminal);

    Kind m_kind;
    std::optional<TerminalPresentation> m_terminal;
};

} // namespace velquin
