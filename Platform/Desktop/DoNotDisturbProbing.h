#pragma once

namespace velquin {

// Whether the desktop holds notifications back right now. Answers at once, from what it last
// read; what it cannot tell counts as off.
class DoNotDisturbProbing {
public:
    virtual ~DoNotDisturbProbing() = default;

    virtual bool doNotDisturbEnabled() const = 0;
};

} // namespace velquin
