#pragma once

#include "ScreenSaveKit/ScreenSaveSnapshot.h"
#include "ScreenSaveKit/ScreenSaveStatus.h"

#include <cstdint>
#include <vector>

namespace velquin {

// An sRGB colour of 8-bit components and an opacity from 0 to 1.
struct ScreenSaveColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    double opacity = 1;

    // The same colour with its opacity multiplied by `factor`.
    ScreenSaveColor withOpacity(double factor) const { return {red, green, blue, opacity * factor}; }

    friend bool operator==(const ScreenSaveColor &, const ScreenSaveColor &) = default;
};

// The nine-colour palette a screen-saver style tints its dashboard with.
struct ScreenSaveTheme {
    ScreenSaveColor surface;
    ScreenSaveColor elevated;
    ScreenSaveColor hairline;
    ScreenSaveColor primaryText;
    ScreenSaveColor secondaryText;
    ScreenSaveColor working;
    ScreenSaveColor blocked;
    ScreenSaveColor done;
    ScreenSaveColor idle;

    // The palette of the classic style, and of every view no style tints.
    static const ScreenSaveTheme &classic();
    // The night-sky palette of the aurora style.
    static const ScreenSaveTheme &aurora();
    // The palette of the style drawn over the display's desktop picture.
    static const ScreenSaveTheme &wallpaper();

    // Each status takes the entry of its name; unknown takes idle at 62 % opacity.
    ScreenSaveColor statusColor(ScreenSaveStatus status) const;

    friend bool operator==(const ScreenSaveTheme &, const ScreenSaveTheme &) = default;
};

// The most urgent status among the agents (blocked, working, done, idle, unknown); unknown for none.
ScreenSaveStatus overallStatus(const std::vector<ScreenSaveAgentSnapshot> &agents);

} // namespace velquin
