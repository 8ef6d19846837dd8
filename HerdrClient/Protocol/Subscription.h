#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace velquin {

// One event type to receive from herdr, for every pane or for one.
struct Subscription {
    std::string type;
    std::optional<std::string> paneID = std::nullopt; // absent: all panes

    friend bool operator==(const Subscription &, const Subscription &) = default;

    // {"pane_id": ..., "type": ...}; "pane_id" is left out when absent.
    JSONValue encode() const;
};

} // namespace velquin

template <>
struct std::hash<velquin::Subscription> {
    std::size_t operator()(const velquin::Subscription &subscription) const noexcept
    {
        std::size_t seed = std::hash<std::string>{}(subscription.type);
        const std::size_t pane = subscription.paneID ? std::hash<std::string>{}(*subscription.paneID) : 0x51ed27u;
        seed ^= pane + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
