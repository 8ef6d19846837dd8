#pragma once

#include <string>

namespace velquin {

// Shown in place of the focused card once the focused agent's pane has vanished.
struct GoneCard {
    std::string title;
    std::string subtitle;

    friend bool operator==(const GoneCard &, const GoneCard &) = default;
};

} // namespace velquin
