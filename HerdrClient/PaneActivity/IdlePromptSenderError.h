#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Support/VelquinError.h"

#include <string>

namespace velquin {

// A new task refused because the pane could not be confirmed idle. Every case has a user-facing
// sentence ending "Nothing was sent.", which is also what().
class IdlePromptSenderError : public VelquinError {
public:
    enum class Kind {
        unreadablePane,   // paneID
        paneNoLongerIdle, // paneID, status
        paneHasNoAgent,   // paneID: the agent exited; the pane is a shell that would run the text
    };

    static IdlePromptSenderError unreadablePane(std::string paneID);
    static IdlePromptSenderError paneNoLongerIdle(std::string paneID, AgentStatus status);
    static IdlePromptSenderError paneHasNoAgent(std::string paneID);

    std::string description() const { return what(); }

    friend bool operator==(const IdlePromptSenderError &lhs, const IdlePromptSenderError &rhs)
    {
        return lhs.kind == rhs.kind && lhs.paneID == rhs.paneID && lhs.status == rhs.status;
    }

    Kind kind;
    std::string paneID;
    AgentStatus status = AgentStatus::unknown;

private:
    IdlePromptSenderError(Kind kind, std::string sentence, std::string paneID, AgentStatus status);
};

} // namespace velquin
