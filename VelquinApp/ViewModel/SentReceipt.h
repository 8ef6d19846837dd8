#pragma once

#include "HerdrClient/Interaction/InteractionResponsePlan.h"
#include "HerdrClient/State/RollupStatus.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What a focused card confirms after an answer went out.
struct SentReceipt {
    // What was sent, in one line; fixed at creation.
    std::string headline;
    // The state of the agent's ask; re-worded as the agent's status changes.
    std::string detail;
    // How it was sent; fixed at creation.
    std::string footnote;
    // The agent's title used in `detail`; escalation receipts have none and are never re-worded.
    std::optional<std::string> paneTitle;

    // A copy whose detail says what the agent does now; unchanged without a pane title.
    SentReceipt describing(std::optional<RollupStatus> status) const;
    // What a plan sends, in order, as a person reads it: keys as symbols or names ("↓ ↓ ↩", a run of
    // four or more as "↓×5"), text as typed “…”, the steps joined with ", "; "nothing" for none.
    static std::string sentDescription(const InteractionResponsePlan &plan);
    // The headline for an answer sent by `plan`: the keys and text themselves, and the answer's
    // label when only keys went out.
    static std::string sentHeadline(const InteractionResponsePlan &plan, const std::string &label);

    friend bool operator==(const SentReceipt &, const SentReceipt &) = default;
};

// What a focused card says while an answer is on its way: no receipt until its send is confirmed.
struct SendingNote {
    std::string headline;
    std::string detail;

    // `throughServer`: the answer goes to the agent's own server, not as keys through herdr.
    // `taken`: the send was confirmed and the agent's screen is being read until it settles.
    static SendingNote of(const std::string &label, bool throughServer, bool taken);

    friend bool operator==(const SendingNote &, const SendingNote &) = default;
};

// What a focused card says when herdr took an answer but the agent, still blocked, shows the very
// prompt answered: the keys went out, the agent has not taken them (yet), and the prompt is open.
struct NotTakenNote {
    std::string headline;
    std::string detail;
    std::string footnote;

    // Said of the receipt the answer recorded: its headline names what was sent.
    static NotTakenNote of(const SentReceipt &receipt);

    friend bool operator==(const NotTakenNote &, const NotTakenNote &) = default;
};

} // namespace velquin
