#pragma once

#include <string_view>

namespace velquin {

// How an answer handed to the interaction coordinator ended. Callers decide on this, never on the
// wording of the error the coordinator leaves on the pane.
enum class InteractionResponseOutcome {
    sent,     // the fresh read matched and the answer went out
    notReady, // refused before anything happened: no prompt, not blocked, or busy
    changed,  // the fresh read showed another prompt; nothing was sent
    failed,   // planning, sending or settling failed; the pane's error says why
};

// "sent", "notReady", "changed", "failed".
std::string_view rawValue(InteractionResponseOutcome outcome);

} // namespace velquin
