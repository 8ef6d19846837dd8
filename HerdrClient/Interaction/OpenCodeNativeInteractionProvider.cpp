/*
 * Turns a pane's pending OpenCode permission request into an approval prompt. The registry maps
 * the pane ID to a server and session, the client lists that server's requests, and the last one
 * belonging to the session is combined with the user's latest prompt. A missing descriptor, a
 * missing request or a failed listing ends the read with an error, while a failed prompt lookup
 * does not. The order of the choices built here matters, because the responder derives its reply
 * from a choice's position.
 */
#include "HerdrClient/Interaction/OpenCodeNativeInteractionProvider.h"

#include "HerdrClient/Interaction/OpenCodeNativeProviderError.h"

#include <limits>
#include <utility>

namespace velquin {

namespace {

// The newline goes before every line but the first, so "a" and "b" give two lines with no trailing
// break, and an empty list gives an empty string.
std::string joinedLines(const std::vector<std::string> &lines)
{
    std::string joined;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0)
            joined += '\n';
        joined += lines[index];
    }
    return joined;
}

InteractionChoice option(std::string label, std::string description)
{
    return InteractionChoice{.kind = InteractionChoiceKind::option,
                             .label = std::move(label),
                             .description = std::move(description),
                             .shortcutKeys = {},
                             .draft = std::nullopt};
}

} // namespace

OpenCodeNativeInteractionProvider::OpenCodeNativeInteractionProvider(std::shared_ptr<OpenCodePaneRegistry> registry,
                                                                     std::shared_ptr<OpenCodeNativeRequesting> client)
    : m_registry(std::move(registry)), m_client(std::move(client))
{
}

PendingInteraction OpenCodeNativeInteractionProvider::makeInteraction(const OpenCodePermissionRequest &request,
                                                                      std::string paneID,
                                                                      std::optional<std::string> agentID,
                                                                      std::optional<std::uint64_t> paneRevision,
                                                                      std::optional<std::string> userPrompt)
{
    std::vector<InteractionChoice> choices;
    // OpenCode's own words, as its terminal draws them.
    choices.push_back(option("Allow once", "Approve this request once."));
    // With nothing listed under always, the middle choice is left out and two remain. "Allow once"
    // must stay first and "Reject" last: replyFor reads index 0 as once, the last index as reject
    // and one in between as always.
    if (!request.always.empty())
        choices.push_back(option("Allow always", joinedLines(request.always)));
    choices.push_back(option("Reject", "Reject this request."));

    // The evidence holds a signed revision. A value above the signed 64-bit maximum, such as
    // 9223372036854775808, is left out rather than turned negative by the cast.
    std::optional<std::int64_t> revision;
    if (paneRevision && *paneRevision <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        revision = static_cast<std::int64_t>(*paneRevision);

    // The request's id becomes interactionID, which the responder later sends back to name the
    // request being answered. Without a title, a permission called "edit" is shown as "OpenCode
    // requests edit permission".
    return PendingInteraction{
        .paneID = std::move(paneID),
        .interactionID = request.id,
        .kind = InteractionKind::approval,
        .title = request.title ? *request.title : "OpenCode requests " + request.permission + " permission",
        .header = std::nullopt,
        .body = joinedLines(request.patterns),
        .progress = std::nullopt,
        .choices = std::move(choices),
        .steps = {},
        .presentation =
            InteractionPresentation(std::nullopt, {}, std::nullopt, InteractionMechanism::manual, std::nullopt),
        .capabilities = {InteractionCapability::approve, InteractionCapability::deny, InteractionCapability::selectOne},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::native,
                                        .providerID = std::string(nativeProviderID),
                                        .agentID = std::move(agentID),
                                        .paneRevision = revision,
                                        .confidence = InteractionConfidence::exact,
                                        .capturedText = std::nullopt},
        .contentEvidence = std::nullopt,
        .userPromptContext = std::move(userPrompt),
        .safetyState = InteractionSafetyState::fresh,
    };
}

Task<PendingInteraction> OpenCodeNativeInteractionProvider::interaction(std::string paneID,
                                                                        std::optional<std::string> agentID,
                                                                        std::optional<std::uint64_t> paneRevision)
{
    // The coroutine gets a copy of this object, so its shared pointers keep the registry and
    // client alive even if the caller drops the provider while the call is suspended.
    return read(*this, std::move(paneID), std::move(agentID), paneRevision);
}

// Turns any failure of the lookup into an empty result, so read() can await it without a handler
// of its own. An empty result therefore means either no prompt or a failed lookup.
Task<std::optional<std::string>>
OpenCodeNativeInteractionProvider::tryLastUserPrompt(std::shared_ptr<OpenCodeNativeRequesting> client,
                                                     OpenCodePaneDescriptor descriptor)
{
    try {
        std::optional<std::string> prompt = co_await client->lastUserPrompt(std::move(descriptor));
        co_return prompt;
    } catch (...) {
        // The prompt is shown without the user's request rather than not at all.
    }
    co_return std::nullopt;
}

Task<PendingInteraction> OpenCodeNativeInteractionProvider::read(OpenCodeNativeInteractionProvider self,
                                                                 std::string paneID, std::optional<std::string> agentID,
                                                                 std::optional<std::uint64_t> paneRevision)
{
    // The descriptor is copied out of the registry once, so the listing, the session match and the
    // prompt lookup all use the same server and session even if the registry changes during an
    // await.
    const std::optional<OpenCodePaneDescriptor> descriptor = self.m_registry->descriptor(paneID);
    if (!descriptor)
        throw OpenCodeNativeProviderError::descriptorMissing(paneID);
    OpenCodePaneDescriptor listed = *descriptor;
    const std::vector<OpenCodePermissionRequest> requests =
        co_await self.m_client->pendingPermissions(std::move(listed));
    // There is no early exit, so the last match wins: for requests A, B and C, with A and C in
    // this session, C is chosen. The pointer stays valid across the await below because requests
    // lives in the coroutine frame and is not modified.
    const OpenCodePermissionRequest *chosen = nullptr;
    for (const OpenCodePermissionRequest &request : requests) {
        if (request.sessionID == descriptor->sessionID)
            chosen = &request;
    }
    if (!chosen)
        throw OpenCodeNativeProviderError::noPendingPermission(paneID);
    std::shared_ptr<OpenCodeNativeRequesting> client = self.m_client;
    OpenCodePaneDescriptor prompted = *descriptor;
    // Asked only once a request has been chosen, so a pane with nothing pending costs no second
    // call to the server.
    std::optional<std::string> userPrompt = co_await tryLastUserPrompt(std::move(client), std::move(prompted));
    co_return makeInteraction(*chosen, std::move(paneID), std::move(agentID), paneRevision, std::move(userPrompt));
}

} // namespace velquin
