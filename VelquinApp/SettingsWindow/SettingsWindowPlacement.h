#pragma once

#include <QRect>
#include <QSize>

namespace velquin::SettingsWindowPlacement {

// Room kept above the window for the window manager's title bar, which Qt only learns once shown.
inline constexpr int titleBarAllowance = 32;

// Where the settings window goes in a screen's free area: its designed size, made shorter when the
// area is shorter (the form scrolls, and a title bar pushed above the screen leaves the window
// unmovable), centred, its title bar never above the area's top. The rectangle's top-left is the
// frame's place, its size the window's own.
QRect place(QSize designed, QRect available);

} // namespace velquin::SettingsWindowPlacement
