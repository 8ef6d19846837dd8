/*
 * Sends each answer down one of two routes, chosen by a registry lookup made when the answer is
 * given. The chosen responder's task is returned as it is, so its result or failure reaches the
 * caller unchanged.
 */
#include "HerdrClient/Interaction/RoutedInteractionResponder.h"

#include <utility>

namespace velquin {

RoutedInteractionResponder::RoutedInteractionResponder(std::shared_ptr<OpenCodePaneRegistry> registry,
                                                       OpenCodeNativeInteractionResponder native,
                                                       std::shared_ptr<InteractionResponding> fallback)
    : m_registry(std::move(registry)), m_native(std::move(native)), m_fallback(std::move(fallback))
{
}

Task<InteractionResponseResult> RoutedInteractionResponder::respond(InteractionResponseRequest request,
                                                                    PhaseHandler onPhase)
{
    // The lookup reads the pane id before either branch moves the request away.
    if (m_registry->descriptor(request.paneID))
        return m_native.respond(std::move(request), std::move(onPhase));
    return m_fallback->respond(std::move(request), std::move(onPhase));
}

} // namespace velquin
