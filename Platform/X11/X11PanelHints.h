#pragma once

class QWindow;

namespace velquin {

// Asks the window manager to keep a window on every desktop, out of task bars and pagers. Call it
// before the window is first shown (the window manager reads the hints when it maps the window);
// staying above comes from Qt::WindowStaysOnTopHint. Does nothing without an X display.
namespace X11PanelHints {
void keepOnAllDesktopsUnlisted(QWindow *window);
}

} // namespace velquin
