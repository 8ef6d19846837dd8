#pragma once

#include "HerdrClient/Interaction/OpenCodeEndpoint.h"
#include "HerdrClient/Protocol/PaneInfo.h"

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// The OpenCode server a pane announces through its tokens: base URL, session and model.
struct OpenCodePaneDescriptor {
    static constexpr std::string_view endpointToken = "opencode_url";
    static constexpr std::string_view sessionToken = "opencode_session";
    static constexpr std::string_view modelToken = "opencode_model";

    OpenCodeEndpoint endpoint;          // plain HTTP on a loopback host
    std::string sessionID;              // trimmed, never empty
    std::optional<std::string> modelID; // unchanged; may be empty

    friend bool operator==(const OpenCodePaneDescriptor &, const OpenCodePaneDescriptor &) = default;

    // Nothing unless the pane carries a loopback "opencode_url" and a non-blank "opencode_session".
    // The pane's agent plays no part.
    static std::optional<OpenCodePaneDescriptor> fromPane(const PaneInfo &pane);

    // Scheme exactly "http" (as written, not lowercased), no user, password, query or fragment,
    // and a host that is 127.0.0.1, localhost or ::1 in any case. Port and path are free.
    // The rule of OpenCodeEndpoint::parseLoopback.
    static bool isLoopback(std::string_view urlText);
};

} // namespace velquin
