#pragma once

#include <optional>
#include <string>

namespace velquin {

// Registers the application to start at login, or stops that. Reports no failure: an
// implementation logs its own.
class LoginItemControlling {
public:
    virtual ~LoginItemControlling() = default;
    virtual void setEnabled(bool enabled) = 0;
    // Whether the application starts at login as things stand now, read afresh each time (the
    // user or another program may have changed it since).
    virtual bool isEnabled() const = 0;
    // A sentence for the settings window when the registration may not work; none when nothing
    // is known against it.
    virtual std::optional<std::string> problem() const { return std::nullopt; }
};

} // namespace velquin
