/*
 * Answers a permission request in three phases: revalidating, sending and settling. The prompt is
 * read afresh through the provider and its fingerprint compared with the one the caller saw, then
 * the intent is mapped to a reply, sent, and the pane read again. Every check comes before the
 * send, so a stale prompt or an unsupported intent throws with no reply sent. Once the reply has
 * succeeded, a failed second read only leaves the settled prompt empty.
 */
#include "HerdrClient/Interaction/OpenCodeNativeInteractionResponder.h"

#include "HerdrClient/Interaction/OpenCodeNativeProviderError.h"

#include <utility>

namespace velquin {

namespace {

// An empty handler is allowed and skipped; calling an empty std::function would throw.
void report(const InteractionResponding::PhaseHandler &onPhase, InteractionResponsePhase phase)
{
    if (onPhase)
        onPhase(phase);
}

} // namespace

// Members are initialised in declaration order, so m_provider copies both pointers before the
// other two members take them by move. Declaring m_provider last would hand it null pointers.
OpenCodeNativeInteractionResponder::OpenCodeNativeInteractionResponder(std::shared_ptr<OpenCodePaneRegistry> registry,
                                                                       std::shared_ptr<OpenCodeNativeRequesting> client)
    : m_provider(registry, client), m_registry(std::move(registry)), m_client(std::move(client))
{
}

OpenCodePermissionReply OpenCodeNativeInteractionResponder::replyFor(const InteractionResponseIntent &intent,
                                                                     const PendingInteraction &interaction)
{
    // The count is made signed so that count - 1 and a negative index compare correctly. With
    // three choices, 0 is once, 1 is always and 2 is reject; with two, 1 is already reject. An
    // index of -1 or 3 falls through to the throw.
    const auto count = static_cast<std::int64_t>(interaction.choices.size());
    switch (intent.kind()) {
    case InteractionResponseIntent::Kind::approve: return OpenCodePermissionReply::once;
    case InteractionResponseIntent::Kind::deny: return OpenCodePermissionReply::reject;
    case InteractionResponseIntent::Kind::selectChoice: {
        const std::int64_t index = intent.index();
        if (index == 0 && count > 0)
            return OpenCodePermissionReply::once;
        if (index > 0 && index == count - 1)
            return OpenCodePermissionReply::reject;
        if (index > 0 && index < count - 1)
            return OpenCodePermissionReply::always;
        break;
    }
    default: break;
    }
    throw InteractionResponderError::unsupportedIntent(interaction.kind, intent);
}

Task<InteractionResponseResult> OpenCodeNativeInteractionResponder::respond(InteractionResponseRequest request,
                                                                            PhaseHandler onPhase)
{
    return respondWith(*this, std::move(request), std::move(onPhase));
}

// Runs after the reply has gone out, so an error here must not make a delivered answer look
// failed. It is turned into an empty result instead.
Task<std::optional<PendingInteraction>>
OpenCodeNativeInteractionResponder::tryRead(OpenCodeNativeInteractionProvider provider,
                                            InteractionResponseRequest request)
{
    try {
        std::string paneID = std::move(request.paneID);
        std::optional<std::string> agentID = std::move(request.agentID);
        PendingInteraction read =
            co_await provider.interaction(std::move(paneID), std::move(agentID), request.paneRevision);
        co_return read;
    } catch (...) {
        // A request answered and no longer listed leaves nothing to settle on.
    }
    co_return std::nullopt;
}

Task<InteractionResponseResult> OpenCodeNativeInteractionResponder::respondWith(OpenCodeNativeInteractionResponder self,
                                                                                InteractionResponseRequest request,
                                                                                PhaseHandler onPhase)
{
    report(onPhase, InteractionResponsePhase::revalidating);
    std::string paneID = request.paneID;
    std::optional<std::string> agentID = request.agentID;
    PendingInteraction fresh =
        co_await self.m_provider.interaction(std::move(paneID), std::move(agentID), request.paneRevision);
    // The provider picks the session's last request, which may no longer be the one the user saw.
    // Comparing fingerprints keeps an answer to one request from being sent to another.
    if (fresh.fingerprint() != request.expectedFingerprint)
        throw InteractionResponderError::staleInteraction(request.expectedFingerprint, fresh);
    const std::optional<OpenCodePaneDescriptor> descriptor = self.m_registry->descriptor(request.paneID);
    if (!descriptor || !fresh.interactionID)
        throw OpenCodeNativeProviderError::descriptorMissing(request.paneID);
    // Mapped against the fresh choices and before the sending phase is reported, so an intent
    // without a reply never reaches the client.
    const OpenCodePermissionReply reply = replyFor(request.intent, fresh);

    report(onPhase, InteractionResponsePhase::sending);
    OpenCodePaneDescriptor target = *descriptor;
    std::string requestID = *fresh.interactionID;
    co_await self.m_client->reply(std::move(target), std::move(requestID), reply);

    report(onPhase, InteractionResponsePhase::settling);
    OpenCodeNativeInteractionProvider provider = self.m_provider;
    // The settled prompt may be another request still waiting in the same session. The request can
    // be moved here because nothing below uses it.
    std::optional<PendingInteraction> settled = co_await tryRead(std::move(provider), std::move(request));
    co_return InteractionResponseResult{.validatedInteraction = std::move(fresh),
                                        .settledInteraction = std::move(settled)};
}

} // namespace velquin
