#pragma once

#include "HerdrClient/Interaction/OpenCodeNativeInteractionResponder.h"

#include <memory>

namespace velquin {

// Answers a pane natively when the registry holds an OpenCode descriptor for it, otherwise
// through the fallback (the screen responder). A native failure is never retried with keys.
class RoutedInteractionResponder final : public InteractionResponding {
public:
    // No pointer may be null.
    RoutedInteractionResponder(std::shared_ptr<OpenCodePaneRegistry> registry,
                               OpenCodeNativeInteractionResponder native,
                               std::shared_ptr<InteractionResponding> fallback);

    using InteractionResponding::respond;
    [[nodiscard]] Task<InteractionResponseResult> respond(InteractionResponseRequest request,
                                                          PhaseHandler onPhase) override;

    const std::shared_ptr<OpenCodePaneRegistry> &registry() const { return m_registry; }
    const OpenCodeNativeInteractionResponder &native() const { return m_native; }
    const std::shared_ptr<InteractionResponding> &fallback() const { return m_fallback; }

private:
    std::shared_ptr<OpenCodePaneRegistry> m_registry;
    OpenCodeNativeInteractionResponder m_native;
    std::shared_ptr<InteractionResponding> m_fallback;
};

} // namespace velquin
