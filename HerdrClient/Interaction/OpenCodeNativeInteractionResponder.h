#pragma once

#include "HerdrClient/Interaction/InteractionResponding.h"
#include "HerdrClient/Interaction/OpenCodeNativeInteractionProvider.h"

#include <memory>

namespace velquin {

// Answers an OpenCode pane's permission request over its server: reads the request afresh,
// refuses when it changed or the intent has no reply, sends the reply, then reads once more.
// Keeps no state; each call copies this value.
class OpenCodeNativeInteractionResponder final : public InteractionResponding {
public:
    // Neither pointer may be null.
    OpenCodeNativeInteractionResponder(std::shared_ptr<OpenCodePaneRegistry> registry,
                                       std::shared_ptr<OpenCodeNativeRequesting> client);

    using InteractionResponding::respond;
    [[nodiscard]] Task<InteractionResponseResult> respond(InteractionResponseRequest request,
                                                          PhaseHandler onPhase) override;

    // The reply an intent stands for on `interaction`'s choices: the first is "once", the last
    // (when there are two or more) "reject", one in between "always"; approve and deny are
    // "once" and "reject". Throws InteractionResponderError(unsupportedIntent) otherwise.
    static OpenCodePermissionReply replyFor(const InteractionResponseIntent &intent,
                                            const PendingInteraction &interaction);

    const OpenCodeNativeInteractionProvider &provider() const { return m_provider; }
    const std::shared_ptr<OpenCodePaneRegistry> &registry() const { return m_registry; }
    const std::shared_ptr<OpenCodeNativeRequesting> &client() const { return m_client; }

private:
    [[nodiscard]] static Task<InteractionResponseResult>
    respondWith(OpenCodeNativeInteractionResponder self, InteractionResponseRequest request, PhaseHandler onPhase);
    [[nodiscard]] static Task<std::optional<PendingInteraction>> tryRead(OpenCodeNativeInteractionProvider provider,
                                                                         InteractionResponseRequest request);

    OpenCodeNativeInteractionProvider m_provider;
    std::shared_ptr<OpenCodePaneRegistry> m_registry;
    std::shared_ptr<OpenCodeNativeRequesting> m_client;
};

} // namespace velquin
