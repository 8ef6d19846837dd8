#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/Async/Task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

class RequestSending;

// What a herdr server says about itself in its answer to "ping".
struct HerdrPingInfo {
    // Named in the setup wizard's too-old message; nothing compares versions.
    static constexpr std::string_view minimumVersion = "0.7.4";
    static constexpr std::int64_t minimumProtocol = 16;

    std::optional<std::string> version;
    std::optional<std::int64_t> protocolVersion;

    HerdrPingInfo() = default;
    HerdrPingInfo(std::optional<std::string> version, std::optional<std::int64_t> protocolVersion)
        : version(std::move(version)), protocolVersion(protocolVersion)
    {
    }

    // From a "ping" result: "version" when a string; "protocol" when a number (its integer part)
    // or a string holding a whole decimal integer. Anything else leaves the field absent; a result
    // that is not an object leaves both absent. Never fails.
    static HerdrPingInfo fromResult(const JSONValue &result);

    // The protocol is known and at least minimumProtocol.
    bool isSupported() const;

    // "herdr 0.7.4 · protocol 16", "herdr (version unknown)", ...
    std::string summary() const;

    friend bool operator==(const HerdrPingInfo &, const HerdrPingInfo &) = default;
};

// Sends "ping" with empty params and the id "1" through `client` and decodes the result. Every
// error of the request passes through unchanged. `client` is used only before this returns.
[[nodiscard]] Task<HerdrPingInfo> pingInfo(RequestSending &client);

} // namespace velquin
