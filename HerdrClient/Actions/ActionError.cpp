/*
 * Builds the errors thrown when a pane action is refused or rejected. Callers go through the named
 * factories; each fixes the kind, composes the user-facing sentence and hands both to the private
 * constructor, which passes the sentence to VelquinError and keeps the rest as fields. Text a kind
 * does not use stays empty, and a kind that carries no status gets AgentStatus::unknown.
 */
#include "HerdrClient/Actions/ActionError.h"

#include "HerdrClient/Actions/UserTextScreening.h"

#include <utility>

namespace velquin {

ActionError::ActionError(Kind kind, std::string sentence, std::string message, std::string paneID, AgentStatus status)
    : VelquinError(sentence), kind(kind), message(std::move(message)), paneID(std::move(paneID)), status(status)
{
}

ActionError ActionError::keysRejected(std::string message)
{
    // Copied, not moved, because the same words are needed twice: as the sentence for the base
    // class and as the message field.
    std::string sentence = message;
    return ActionError(Kind::keysRejected, std::move(sentence), std::move(message), {}, AgentStatus::unknown);
}

ActionError ActionError::interruptPaneUnreadable(std::string paneID)
{
    // Composed before the return, because paneID is moved away in the constructor call, whose
    // arguments are evaluated in no fixed order.
    std::string sentence = "Couldn't confirm that pane " + paneID + " is still working. Nothing was sent.";
    return ActionError(Kind::interruptPaneUnreadable, std::move(sentence), {}, std::move(paneID), AgentStatus::unknown);
}

ActionError ActionError::interruptPaneNoLongerWorking(std::string paneID, AgentStatus status)
{
    std::string sentence = "This agent is now " + std::string(rawValue(status)) + ". Nothing was sent.";
    return ActionError(Kind::interruptPaneNoLongerWorking, std::move(sentence), {}, std::move(paneID), status);
}

ActionError ActionError::keysPaneNotBlocked(std::string paneID, AgentStatus status)
{
    // Same wording as interruptPaneNoLongerWorking, so only the kind tells the two apart.
    std::string sentence = "This agent is now " + std::string(rawValue(status)) + ". Nothing was sent.";
    return ActionError(Kind::keysPaneNotBlocked, std::move(sentence), {}, std::move(paneID), status);
}

ActionError ActionError::messagePaneUnreadable(std::string paneID)
{
    std::string sentence = "Couldn't read pane " + paneID + " before sending. Nothing was sent.";
    return ActionError(Kind::messagePaneUnreadable, std::move(sentence), {}, std::move(paneID), AgentStatus::unknown);
}

ActionError ActionError::messagePaneBlocked(std::string paneID)
{
    return ActionError(Kind::messagePaneBlocked,
                       "The orchestrator is showing its own prompt. Answer it or Jump first. Nothing was sent.", {},
                       std::move(paneID), AgentStatus::unknown);
}

ActionError ActionError::messagePaneHasNoAgent(std::string paneID)
{
    std::string sentence = "The agent in pane " + paneID + " has exited. Nothing was sent.";
    return ActionError(Kind::messagePaneHasNoAgent, std::move(sentence), {}, std::move(paneID), AgentStatus::unknown);
}

ActionError ActionError::textHasControlCharacters(std::string paneID)
{
    return ActionError(Kind::textHasControlCharacters, std::string(keyPressControlsRefusal), {}, std::move(paneID),
                       AgentStatus::unknown);
}

bool operator==(const ActionError &lhs, const ActionError &rhs)
{
    // The sentence is left out: each factory derives it from the values compared here.
    return lhs.kind == rhs.kind && lhs.message == rhs.message && lhs.paneID == rhs.paneID && lhs.status == rhs.status;
}

} // namespace velquin
