#pragma once

#include <filesystem>

namespace velquin {

// The folder under which pi's and herdr's paths are found: VELQUIN_PI_HOME when set and not
// empty, else the current user's home folder. Read afresh on every call.
struct AppHome {
    static std::filesystem::path url();
};

} // namespace velquin
