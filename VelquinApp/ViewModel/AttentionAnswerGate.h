#pragma once

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/State/HardFloorVerdict.h"
#include "HerdrClient/State/NeedsHumanSignal.h"
#include "HerdrClient/State/RollupStatus.h"

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// The decisions before anything is sent to an agent's pane: whether an answer may go out now, and
// whether a high-risk approval has been armed by typing its target. Pure; the view model gathers
// the inputs from the selection and the runtimes.
namespace AttentionAnswerGate {

inline constexpr std::string_view escalationCardRefusal =
    "Nothing was sent to the underlying pane. Use the escalation card for its current status.";
inline constexpr std::string_view workerRefusal =
    "A worker's question goes to its orchestrator, not to you. Use Jump to watch it. Nothing was sent.";
inline constexpr std::string_view choiceOutOfRangeRefusal =
    "That choice is no longer on this prompt. Nothing was sent.";
inline constexpr std::string_view noChoicesRefusal = "This prompt has no choices Velquin can press. Answer it in the "
                                                     "terminal or with the terminal fallback. Nothing was sent.";

// pi waits on the question it published and no dialog of it is on its screen.
inline constexpr std::string_view hiddenAskRefusal =
    "pi\u2019s question is not on its screen yet, so it can\u2019t be answered from here. Nothing was sent.";
// pi's intro stands over the question, and every key reaches the question unseen.
inline constexpr std::string_view introAskRefusal =
    "pi\u2019s question is hidden under its intro, so it can\u2019t be answered from here: a key would reach the "
    "question unseen. Nothing was sent.";

// What the gates look at for the selected agent.
struct Input {
    bool hasSelection = false;
    std::optional<RollupStatus> status;
    // The escalation card of the selected agent, when one is built: whether it can be answered.
    std::optional<bool> escalationCanAnswer;
    // The selected pane's parsed prompt.
    std::optional<PendingInteraction> prompt;
    bool isRoot = false;
    std::optional<HardFloorVerdict> floor;
    // The confirmation typed for the current ask (empty when typed for another ask).
    std::string typedConfirmation;
};

// Nil when the typed text is the verdict's target (canonically equal: NFC of both sides, no
// trimming, no case folding); otherwise "Type <target> to arm this <category> action. Nothing was
// sent.".
std::optional<std::string> armRefusal(const HardFloorVerdict &verdict, std::string_view typedConfirmation);
// The typed text arms the verdict.
bool isArmed(const HardFloorVerdict &verdict, std::string_view typedConfirmation);

// The label, without its recommended marker, lower-cased and trimmed of white space and
// punctuation, is exactly one of "deny", "cancel", "reject", "decline", "abort".
bool isRefusal(std::string_view label);

// A choice that declines what the prompt asks: its first word, lower-cased, is "no" or one of
// the refusal words ("No", "No, and tell Claude what to do differently", "Reject"). Picking it
// never needs arming.
bool isDecliningChoice(std::string_view label);

// Whether the intent needs a typed confirmation under a hard floor. Moving around and saying no
// never do.
bool needsArming(const InteractionResponseIntent &intent);

// The first gate that refuses the intent, in order: unanswerable escalation card, a published
// question hidden under something on pi's screen (manual keys and text too), terminal draft,
// a choice pressed on a prompt without choices (an answer only the terminal can give), a choice
// index that is not on the prompt, worker pane, unarmed hard floor. Nil lets it through.
std::optional<std::string> answerRefusal(const Input &input, const InteractionResponseIntent &intent);

// Names the ask a confirmation is typed for: "escalation:<question id>" (the agent is not blocked
// and has an escalation card), "nh:<ask id>", "screen:<fingerprint>", else "screen:none".
std::string askKey(std::optional<RollupStatus> status, const std::optional<std::string> &escalationQuestionID,
                   const std::optional<NeedsHumanSignal> &signal, const std::optional<PendingInteraction> &prompt);

} // namespace AttentionAnswerGate

} // namespace velquin
