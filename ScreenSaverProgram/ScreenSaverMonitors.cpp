/*
 * Cuts monitors to the drawn window, orders them, and falls back to one area over the whole
 * window.
 */
#include "ScreenSaverProgram/ScreenSaverMonitors.h"

#include <algorithm>

namespace velquin {

std::vector<ScreenSaverMonitor> arrangeMonitors(std::vector<ScreenSaverMonitor> monitors, QSize size)
{
    const QRect window(QPoint(0, 0), size);
    std::vector<ScreenSaverMonitor> shown;
    for (ScreenSaverMonitor &monitor : monitors) {
        monitor.geometry = monitor.geometry.intersected(window);
        if (!monitor.geometry.isEmpty())
            shown.push_back(std::move(monitor));
    }
    // Monitors with the same primary flag and corner keep their incoming order, so mirrored ones
    // don't swap places between calls.
    std::stable_sort(shown.begin(), shown.end(), [](const ScreenSaverMonitor &a, const ScreenSaverMonitor &b) {
        if (a.primary != b.primary)
            return a.primary;
        if (a.geometry.x() != b.geometry.x())
            return a.geometry.x() < b.geometry.x();
        return a.geometry.y() < b.geometry.y();
    });
    // The fallback has no name, and an empty window gives one empty area here.
    if (shown.empty())
        shown.push_back({window, true, {}});
    return shown;
}

} // namespace velquin
