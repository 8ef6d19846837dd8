/*
 * Reports a pane that could not be read, keeping its id for both the debugging text and the
 * sentence.
 */
#include "HerdrClient/Protocol/InteractionProviderError.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <utility>

namespace velquin {

// The base is built from a copy of the id before the move; serializing quotes it.
InteractionProviderError::InteractionProviderError(Kind kind, std::string paneID)
    : VelquinError("unreadablePane(paneID: " + JSONValue(paneID).serialized() + ")"), kind(kind),
      paneID(std::move(paneID))
{
}

InteractionProviderError InteractionProviderError::unreadablePane(std::string paneID)
{
    return InteractionProviderError(Kind::unreadablePane, std::move(paneID));
}

std::string InteractionProviderError::userMessage() const { return "Couldn't read pane " + paneID + "."; }

} // namespace velquin
