#pragma once

#include "HerdrClient/Interaction/OpenCodeNativeInteractionProvider.h"

#include <memory>

namespace velquin {

// Reads a pane natively when the registry holds an OpenCode descriptor for it, otherwise through
// the fallback (the screen). A native failure is the result, with one exception: when OpenCode
// lists no permission request for the pane, what it waits on (its question tool, for one) is
// read from the screen, so the person sees it rather than a claim that nothing waits.
class RoutedInteractionProvider final : public InteractionProviding {
public:
    // No pointer may be null.
    RoutedInteractionProvider(std::shared_ptr<OpenCodePaneRegistry> registry, OpenCodeNativeInteractionProvider native,
                              std::shared_ptr<InteractionProviding> fallback);

    [[nodiscard]] Task<PendingInteraction> interaction(std::string paneID, std::optional<std::string> agentID,
                                                       std::optional<std::uint64_t> paneRevision) override;

    const std::shared_ptr<OpenCodePaneRegistry> &registry() const { return m_registry; }
    const OpenCodeNativeInteractionProvider &native() const { return m_native; }
    const std::shared_ptr<InteractionProviding> &fallback() const { return m_fallback; }

private:
    [[nodiscard]] static Task<PendingInteraction> nativeOrScreen(OpenCodeNativeInteractionProvider native,
                                                                 std::shared_ptr<InteractionProviding> fallback,
                                                                 std::string paneID, std::optional<std::string> agentID,
                                                                 std::optional<std::uint64_t> paneRevision);

    std::shared_ptr<OpenCodePaneRegistry> m_registry;
    OpenCodeNativeInteractionProvider m_native;
    std::shared_ptr<InteractionProviding> m_fallback;
};

} // namespace velquin
