#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Support/VelquinError.h"

#include <string>

namespace velquin {

// A refused or rejected pane action. Every case has a user-facing sentence, which is also what().
class ActionError : public VelquinError {
public:
    enum class Kind {
        keysRejected,                 // herdr refused the keys or text (message, herdr's own words)
        interruptPaneUnreadable,      // paneID
        interruptPaneNoLongerWorking, // paneID, status
        messagePaneUnreadable,        // paneID
        messagePaneBlocked,           // paneID
        messagePaneHasNoAgent,        // paneID: the agent exited; the pane is a shell that would run the text
        textHasControlCharacters,     // the user's text would act as key presses (paneID)
        keysPaneNotBlocked,           // manual keys for a prompt that is gone (paneID, status)
    };

    static ActionError keysRejected(std::string message);
    static ActionError interruptPaneUnreadable(std::string paneID);
    static ActionError interruptPaneNoLongerWorking(std::string paneID, AgentStatus status);
    static ActionError messagePaneUnreadable(std::string paneID);
    static ActionError messagePaneBlocked(std::string paneID);
    static ActionError messagePaneHasNoAgent(std::string paneID);
    static ActionError textHasControlCharacters(std::string paneID);
    static ActionError keysPaneNotBlocked(std::string paneID, AgentStatus status);

    // The user-facing sentence.
    std::string description() const { return what(); }

    friend bool operator==(const ActionError &lhs, const ActionError &rhs);

    Kind kind;
    std::string message;                       // keysRejected
    std::string paneID;                        // every case but keysRejected
    AgentStatus status = AgentStatus::unknown; // interruptPaneNoLongerWorking, keysPaneNotBlocked

private:
    ActionError(Kind kind, std::string sentence, std::string message, std::string paneID, AgentStatus status);
};

} // namespace velquin
