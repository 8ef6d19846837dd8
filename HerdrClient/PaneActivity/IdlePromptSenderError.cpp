/*
 * Builds the refusals for a task that was not sent. Each factory words its sentence from the pane
 * id or status, then passes both the sentence and the raw values to the private constructor, so
 * text and fields agree.
 */
#include "HerdrClient/PaneActivity/IdlePromptSenderError.h"

#include <utility>

namespace velquin {

IdlePromptSenderError::IdlePromptSenderError(Kind kind, std::string sentence, std::string paneID, AgentStatus status)
    : VelquinError(sentence), kind(kind), paneID(std::move(paneID)), status(status)
{
}

IdlePromptSenderError IdlePromptSenderError::unreadablePane(std::string paneID)
{
    // Built as a separate step because the order of argument evaluation is unspecified: inside the
    // call below, paneID might already have been moved from.
    std::string sentence = "Couldn't confirm that pane " + paneID + " is still idle. Nothing was sent.";
    return IdlePromptSenderError(Kind::unreadablePane, std::move(sentence), std::move(paneID), AgentStatus::unknown);
}

IdlePromptSenderError IdlePromptSenderError::paneNoLongerIdle(std::string paneID, AgentStatus status)
{
    std::string sentence = "This agent is now " + std::string(rawValue(status)) + ". Nothing was sent.";
    return IdlePromptSenderError(Kind::paneNoLongerIdle, std::move(sentence), std::move(paneID), status);
}

IdlePromptSenderError IdlePromptSenderError::paneHasNoAgent(std::string paneID)
{
    std::string sentence = "The agent in pane " + paneID + " has exited. Nothing was sent.";
    // No status was passed in, so unknown fills the field; two such errors for one pane therefore
    // compare equal.
    return IdlePromptSenderError(Kind::paneHasNoAgent, std::move(sentence), std::move(paneID), AgentStatus::unknown);
}

} // namespace velquin
