#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// The desktop picture of each screen, as the desktop's own settings name it.
class WallpaperLocating {
public:
    virtual ~WallpaperLocating() = default;
    // One entry per output name ("DP-1"), in order: the picture's path, or nothing when this source
    // names none for that screen. Blocking (it may run the desktop's tools, each with a time limit),
    // so it is called off the main thread; never throws.
    virtual std::vector<std::optional<std::string>> wallpapers(const std::vector<std::string> &outputNames) = 0;
};

} // namespace velquin
