#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// Where an OpenCode server listens: plain HTTP on a loopback host. The parts are kept in the
// normal form a URL parser gives them, so two texts naming the same server compare equal.
struct OpenCodeEndpoint {
    std::string host;                  // "127.0.0.1", "localhost" or "::1"
    std::optional<std::uint16_t> port; // none: the scheme's default
    std::string path;                  // percent-encoded, "" or starting with "/"

    friend bool operator==(const OpenCodeEndpoint &, const OpenCodeEndpoint &) = default;

    // The endpoint a URL text names, when it is one we may talk to: scheme exactly "http" (as
    // written, not lowercased), no user information, query or fragment, and a host that is
    // 127.0.0.1, localhost or ::1 in any of their spellings (upper case, "127.1", "0x7f.0.0.1",
    // "[0::1]", full-width letters). Port and path are free within what a strict URL parser
    // accepts; unreserved characters in the path are decoded, other escapes upper-cased and
    // non-ASCII characters percent-encoded as UTF-8.
    static std::optional<OpenCodeEndpoint> parseLoopback(std::string_view urlText);

    // The URL text: "http://", the host (bracketed when IPv6), ":port" when set, the path.
    std::string text() const;
};

} // namespace velquin
