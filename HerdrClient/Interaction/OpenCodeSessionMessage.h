#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One message of an OpenCode session, as far as the user's last prompt needs it.
struct OpenCodeSessionMessage {
    struct Info {
        std::string role;
        friend bool operator==(const Info &, const Info &) = default;
    };
    struct Part {
        std::string type;
        std::optional<std::string> text;
        std::optional<bool> synthetic;
        std::optional<bool> ignored;
        friend bool operator==(const Part &, const Part &) = default;
    };

    Info info;
    std::vector<Part> parts;

    // For a user message: its own text parts (not synthetic, not ignored), each trimmed, the
    // empty ones dropped, joined with "\n"; nothing when that leaves nothing.
    std::optional<std::string> userText() const;

    friend bool operator==(const OpenCodeSessionMessage &, const OpenCodeSessionMessage &) = default;

    // "info" with "role" and "parts" with "type" are required; a wrong type throws JSONError.
    static OpenCodeSessionMessage decode(const JSONValue &value);
    static std::vector<OpenCodeSessionMessage> decodeList(const JSONValue &value);
};

} // namespace velquin
