#pragma once

#include <QPalette>

namespace velquin {

// The palette of the app's own dark windows (setup, permissions, settings), whatever the desktop's
// theme: the vadoz surface behind, its primary text in front, and controls that fit them.
QPalette darkWindowPalette(QPalette palette);

} // namespace velquin
