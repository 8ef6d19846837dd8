/*
 * Reads a pane's tokens into a descriptor, giving nothing as soon as a required token is missing
 * or unusable, so a descriptor made here has a parsed loopback endpoint and a session ID.
 */
#include "HerdrClient/Interaction/OpenCodePaneDescriptor.h"

#include "HerdrClient/Support/Text/Trimming.h"

namespace velquin {

bool OpenCodePaneDescriptor::isLoopback(std::string_view urlText)
{
    return OpenCodeEndpoint::parseLoopback(urlText).has_value();
}

std::optional<OpenCodePaneDescriptor> OpenCodePaneDescriptor::fromPane(const PaneInfo &pane)
{
    if (!pane.tokens || pane.tokens->empty())
        return std::nullopt;
    const auto &tokens = *pane.tokens;
    const auto endpoint = tokens.find(std::string(endpointToken));
    if (endpoint == tokens.end())
        return std::nullopt;
    std::optional<OpenCodeEndpoint> url = OpenCodeEndpoint::parseLoopback(endpoint->second);
    if (!url)
        return std::nullopt;
    const auto session = tokens.find(std::string(sessionToken));
    if (session == tokens.end())
        return std::nullopt;
    // Trimming comes before the empty check, so a session of only spaces counts as missing.
    std::string sessionID = text::trimmedFully(session->second);
    if (sessionID.empty())
        return std::nullopt;
    // The model is optional: a missing token leaves it unset, while an empty one is kept as an
    // empty string.
    std::optional<std::string> modelID;
    if (const auto model = tokens.find(std::string(modelToken)); model != tokens.end())
        modelID = model->second;
    return OpenCodePaneDescriptor{
        .endpoint = std::move(*url), .sessionID = std::move(sessionID), .modelID = std::move(modelID)};
}

} // namespace velquin
