#pragma once

#include <QRect>
#include <QSize>

#include <string>
#include <vector>

namespace velquin {

// One area of the drawn window that shows a dashboard of its own: a monitor of the root window.
struct ScreenSaverMonitor {
    QRect geometry;
    bool primary = false;
    // RandR's name for it ("DP-1"); empty for the whole of a window.
    std::string name;

    friend bool operator==(const ScreenSaverMonitor &, const ScreenSaverMonitor &) = default;
};

// The dashboards to draw into a window of `size`: each monitor cut to the window, those left empty
// dropped, the primary one first and the others from left to right, then top to bottom, as the
// in-app screen save counts its screens. No monitor at all draws one dashboard over the window.
std::vector<ScreenSaverMonitor> arrangeMonitors(std::vector<ScreenSaverMonitor> monitors, QSize size);

} // namespace velquin
