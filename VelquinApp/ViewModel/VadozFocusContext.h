#pragma once

#include "VelquinApp/ViewModel/VadozExpansionOrigin.h"

namespace velquin {

// How the focused card came to be open, and whether the user has acted on it since.
struct VadozFocusContext {
    VadozExpansionOrigin origin = VadozExpansionOrigin::manual;
    bool hasUserEngaged = false;

    friend bool operator==(const VadozFocusContext &, const VadozFocusContext &) = default;
};

} // namespace velquin
