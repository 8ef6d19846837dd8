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
    // The keys went to herdr, which never confirmed them (no reply in time, or the connection
    // closed before one): they may still reach the agent, so only its screen tells.
    unconfirmed,
};

// "sent", "notReady", "changed", "failed", "unconfirmed".
std::string_view rawValue(InteractionResponseOutcome outcome);

} // namespace velquin
