#pragma once

#include "HerdrClient/Interaction/OpenCodePaneDescriptor.h"
#include "HerdrClient/Interaction/OpenCodePermissionReply.h"
#include "HerdrClient/Interaction/OpenCodePermissionRequest.h"
#include "HerdrClient/Support/Async/Task.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// How the native provider and responder reach an OpenCode server. Implementations copy what
// they need before their first suspension, so the object may be released mid-call.
class OpenCodeNativeRequesting {
public:
    virtual ~OpenCodeNativeRequesting() = default;

    [[nodiscard]] virtual Task<std::vector<OpenCodePermissionRequest>>
    pendingPermissions(OpenCodePaneDescriptor descriptor) = 0;

    // The text of the user's last prompt in the descriptor's session; by default nothing.
    [[nodiscard]] virtual Task<std::optional<std::string>> lastUserPrompt(OpenCodePaneDescriptor descriptor)
    {
        return nothing(std::move(descriptor));
    }

    [[nodiscard]] virtual Task<> reply(OpenCodePaneDescriptor descriptor, std::string requestID,
                                       OpenCodePermissionReply reply) = 0;

private:
    [[nodiscard]] static Task<std::optional<std::string>> nothing(OpenCodePaneDescriptor) { co_return std::nullopt; }
};

} // namespace velquin
