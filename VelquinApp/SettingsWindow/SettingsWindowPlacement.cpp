#include "VelquinApp/SettingsWindow/SettingsWindowPlacement.h"

#include <algorithm>

namespace velquin::SettingsWindowPlacement {

QRect place(QSize designed, QRect available)
{
    // A screen too small for even this much gets the window cut, never a window of no size.
    constexpr int smallest = 200;
    const int width = std::max(smallest, std::min(designed.width(), available.width()));
    const int height = std::max(smallest, std::min(designed.height(), available.height() - titleBarAllowance));
    const int x = std::max(available.left(), available.left() + (available.width() - width) / 2);
    const int y = std::max(available.top(), available.top() + (available.height() - height - titleBarAllowance) / 2);
    return QRect(x, y, width, height);
}

} // namespace velquin::SettingsWindowPlacement
