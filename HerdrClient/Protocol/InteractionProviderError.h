#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <string>

namespace velquin {

// A pane read whose result cannot be used. what() is the plain form `unreadablePane(paneID: "<id>")`;
// userMessage() the sentence. The screen provider and the action and activity readers all raise
// it, so it sits below all of them.
class InteractionProviderError : public VelquinError {
public:
    enum class Kind { unreadablePane };

    static InteractionProviderError unreadablePane(std::string paneID);

    std::string userMessage() const override;

    friend bool operator==(const InteractionProviderError &lhs, const InteractionProviderError &rhs)
    {
        return lhs.kind == rhs.kind && lhs.paneID == rhs.paneID;
    }

    Kind kind;
    std::string paneID;

private:
    InteractionProviderError(Kind kind, std::string paneID);
};

} // namespace velquin
