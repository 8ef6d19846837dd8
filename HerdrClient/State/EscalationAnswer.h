#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquin::EscalationAnswer {

// The one line typed into the orchestrator's origin pane to answer an escalated question:
// "[velquin] Answer for escalated question <id> from worker <tab or pane> (<pane>): <answer>".
// The answer's line breaks are folded into single spaces and its ends trimmed. Because the line
// goes into a terminal, every control character (C0 including ESC, DEL, C1) left in the answer
// or in a harness-supplied field becomes a space, and ill-formed UTF-8 becomes U+FFFD.
std::string message(std::string_view questionID, const std::optional<std::string> &workerTab,
                    std::string_view workerPane, std::string_view answer);

} // namespace velquin::EscalationAnswer
