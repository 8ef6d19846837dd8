#pragma once

#include <string>

namespace velquin {

// What the user typed to arm a high-risk approval, tied to the ask it was typed for.
struct FloorConfirmation {
    // The ask key current when the user typed; an entry with another key counts as none.
    std::string askKey;
    std::string text;

    friend bool operator==(const FloorConfirmation &, const FloorConfirmation &) = default;
};

} // namespace velquin
