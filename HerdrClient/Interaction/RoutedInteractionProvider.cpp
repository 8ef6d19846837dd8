#include "HerdrClient/Interaction/RoutedInteractionProvider.h"

#include <utility>

namespace velquin {

RoutedInteractionProvider::RoutedInteractionProvider(std::shared_ptr<OpenCodePaneRegistry> registry,
                                                     OpenCodeNativeInteractionProvider native,
                                                     std::shared_ptr<InteractionProviding> fallback)
    : m_registry(std::move(registry)), m_native(std::move(native)), m_fallback(std::move(fallback))
{
}

Task<PendingInteraction> RoutedInteractionProvider::interaction(std::string paneID, std::optional<std::string> agentID,
                                                                std::optional<std::uint64_t> paneRevision)
{
    // Both sides copy what they need before their first suspension, so the returned task does
    // not depend on this object.
    if (m_registry->descriptor(paneID))
        return m_native.interaction(std::move(paneID), std::move(agentID), paneRevision);
    return m_fallback->interaction(std::move(paneID), std::move(agentID), paneRevision);
}

} // namespace velquin
