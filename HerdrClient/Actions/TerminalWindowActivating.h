#pragma once

#include <cstdint>

namespace velquin {

// Brings one application window to the front.
class TerminalWindowActivating {
public:
    virtual ~TerminalWindowActivating() = default;
    // False when the request could not be delivered (window gone, no window system).
    virtual bool activate(std::uint32_t windowID) = 0;
};

} // namespace velquin
