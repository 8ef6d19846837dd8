#pragma once

#include "HerdrClient/Interaction/InteractionProviding.h"
#include "HerdrClient/Interaction/OpenCodeNativeRequesting.h"
#include "HerdrClient/Interaction/OpenCodePaneRegistry.h"

#include <memory>

namespace velquin {

// Reads an OpenCode pane's prompt from its server: the last pending permission request of the
// pane's session, shown as an approval with OpenCode's own choices: "Allow once", "Allow always"
// (when the request says what "always" covers) and "Reject". Keeps no state; each call copies this value.
class OpenCodeNativeInteractionProvider final : public InteractionProviding {
public:
    static constexpr std::string_view nativeProviderID = "opencode-native";

    // Neither pointer may be null.
    OpenCodeNativeInteractionProvider(std::shared_ptr<OpenCodePaneRegistry> registry,
                                      std::shared_ptr<OpenCodeNativeRequesting> client);

    // Fails with OpenCodeNativeProviderError (descriptorMissing, noPendingPermission) or the
    // client's own error; an unreadable last user prompt only leaves the prompt without one.
    [[nodiscard]] Task<PendingInteraction> interaction(std::string paneID, std::optional<std::string> agentID,
                                                       std::optional<std::uint64_t> paneRevision) override;

    std::string providerID() const { return std::string(nativeProviderID); }
    const std::shared_ptr<OpenCodePaneRegistry> &registry() const { return m_registry; }
    const std::shared_ptr<OpenCodeNativeRequesting> &client() const { return m_client; }

    // The prompt shown for request `request` of pane `paneID`.
    static PendingInteraction makeInteraction(const OpenCodePermissionRequest &request, std::string paneID,
                                              std::optional<std::string> agentID,
                                              std::optional<std::uint64_t> paneRevision,
                                              std::optional<std::string> userPrompt);

private:
    [[nodiscard]] static Task<PendingInteraction> read(OpenCodeNativeInteractionProvider self, std::string paneID,
                                                       std::optional<std::string> agentID,
                                                       std::optional<std::uint64_t> paneRevision);
    [[nodiscard]] static Task<std::optional<std::string>>
    tryLastUserPrompt(std::shared_ptr<OpenCodeNativeRequesting> client, OpenCodePaneDescriptor descriptor);

    std::shared_ptr<OpenCodePaneRegistry> m_registry;
    std::shared_ptr<OpenCodeNativeRequesting> m_client;
};

} // namespace velquin
