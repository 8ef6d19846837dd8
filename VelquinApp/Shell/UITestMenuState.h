#pragma once

#include <QJsonValue>

namespace velquin::UITestMenuState {

// The menu open on the screen now (the tray's or the pill's, or a picker's open list), as its rows
// with their places in screen coordinates, so a driver can click one as a person would; null when
// no menu is open.
QJsonValue openMenu();

} // namespace velquin::UITestMenuState
