#pragma once

namespace velquin {

// Registers the application to start at login, or stops that. Reports nothing: an
// implementation logs its own failures.
class LoginItemControlling {
public:
    virtual ~LoginItemControlling() = default;
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace velquin
