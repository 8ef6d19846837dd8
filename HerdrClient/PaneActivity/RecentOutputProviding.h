#pragma once

#include "HerdrClient/Support/Async/Task.h"

#include <string>

namespace velquin {

// The recent output of a working agent's pane, ready for the preview.
class RecentOutputProviding {
public:
    virtual ~RecentOutputProviding() = default;
    [[nodiscard]] virtual Task<std::string> recentOutput(std::string paneID) = 0;
};

} // namespace velquin
