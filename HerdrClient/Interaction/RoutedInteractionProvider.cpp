/*
 * Chooses between two ways of reading a pane's prompt on each call, by whether the registry has a
 * descriptor for the pane at that moment. A pane without one goes straight to the fallback. A pane
 * with one is read natively first, and the fallback is asked only after the native read reports no
 * pending permission.
 */
#include "HerdrClient/Interaction/RoutedInteractionProvider.h"

#include "HerdrClient/Interaction/OpenCodeNativeProviderError.h"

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
        return nativeOrScreen(m_native, m_fallback, std::move(paneID), std::move(agentID), paneRevision);
    return m_fallback->interaction(std::move(paneID), std::move(agentID), paneRevision);
}

// Static, with its parameters taken by value: they live in the coroutine's frame, so both readers
// stay usable across each suspension.
Task<PendingInteraction> RoutedInteractionProvider::nativeOrScreen(OpenCodeNativeInteractionProvider native,
                                                                   std::shared_ptr<InteractionProviding> fallback,
                                                                   std::string paneID,
                                                                   std::optional<std::string> agentID,
                                                                   std::optional<std::uint64_t> paneRevision)
{
    try {
        // The ids are copied here, not moved, because the fallback read below still needs them.
        Task<PendingInteraction> reading = native.interaction(paneID, agentID, paneRevision);
        PendingInteraction read = co_await reading;
        co_return read;
    } catch (const OpenCodeNativeProviderError &error) {
        // Any other kind, such as a failed request, goes on to the caller as the same exception;
        // an error of another type is not caught at all.
        if (error.kind != OpenCodeNativeProviderError::Kind::noPendingPermission)
            throw;
    }
    // This stands after the handler because C++ does not allow co_await inside a catch block.
    Task<PendingInteraction> screen = fallback->interaction(std::move(paneID), std::move(agentID), paneRevision);
    PendingInteraction read = co_await screen;
    co_return read;
}

} // namespace velquin
