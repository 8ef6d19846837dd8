#pragma once

#include <optional>
#include <string>

namespace velquin {

// One line of herdr's integration status: "<agent>: <detail>".
struct HerdrIntegrationReport {
    enum class State { current, outdated, notInstalled, unknown };

    std::string agent;
    State state = State::unknown;
    std::string detail; // kept whole for display

    const std::string &id() const { return agent; }

    // Text for the user to copy and run ("herdr integration install <agent>"); never run by us.
    // Absent when the integration is current.
    std::optional<std::string> installCommand() const;

    friend bool operator==(const HerdrIntegrationReport &, const HerdrIntegrationReport &) = default;
};

} // namespace velquin
