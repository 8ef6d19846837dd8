#pragma once

#include "HerdrClient/Interaction/OpenCodeNativeRequesting.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace velquin {

// Talks to an OpenCode server on a loopback address: lists pending permission requests, reads
// a session's messages, and replies to a request (falling back to the older route on a 404).
// Refuses any host but a loopback one, never follows a redirect, uses no proxy, never resends a
// request, and takes at most 4 MiB of body. Main thread only.
// Copies share one network manager, which lives as long as the last copy or call in flight.
class OpenCodeHTTPClient final : public OpenCodeNativeRequesting {
public:
    static constexpr std::int64_t maxBodyBytes = 4 * 1024 * 1024;

    // `timeout` bounds each exchange from start to end, however slowly the answer trickles in
    // (sixty seconds in use; tests shorten it).
    explicit OpenCodeHTTPClient(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    [[nodiscard]] Task<std::vector<OpenCodePermissionRequest>>
    pendingPermissions(OpenCodePaneDescriptor descriptor) override;
    [[nodiscard]] Task<std::optional<std::string>> lastUserPrompt(OpenCodePaneDescriptor descriptor) override;
    [[nodiscard]] Task<> reply(OpenCodePaneDescriptor descriptor, std::string requestID,
                               OpenCodePermissionReply reply) override;

    // The endpoint with each segment appended as one percent-encoded path component ("/"
    // included), one "/" before each. Throws OpenCodeHTTPError(unsafePathSegment) for "." or "..".
    static QUrl requestURL(const QUrl &endpoint, const std::vector<std::string> &segments,
                           const std::optional<std::string> &query = std::nullopt);
    static QUrl requestURL(const OpenCodeEndpoint &endpoint, const std::vector<std::string> &segments,
                           const std::optional<std::string> &query = std::nullopt);

private:
    static constexpr std::int64_t readBufferBytes = 64 * 1024;

    struct Exchange {
        std::string method;
        QUrl url;
        std::optional<JSONValue> body;
    };

    // One exchange: status check, then the body parsed as any JSON value.
    [[nodiscard]] static Task<JSONValue> send(std::shared_ptr<QNetworkAccessManager> manager,
                                              std::chrono::milliseconds timeout, Exchange exchange);
    [[nodiscard]] static Task<> replyWith(OpenCodeHTTPClient self, OpenCodePaneDescriptor descriptor,
                                          std::string requestID, OpenCodePermissionReply reply);

    std::shared_ptr<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_timeout;
};

} // namespace velquin
