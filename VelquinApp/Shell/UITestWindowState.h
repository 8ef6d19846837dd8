#pragma once

#include <QJsonValue>
#include <QString>

namespace velquin::UITestWindowState {

// The shown top-level window titled `title` with its named controls, each by object name with the
// part of it on the screen (screen coordinates), its enabled state and the text it shows, so a
// driver can click and type into it as a person would. A control scrolled out of sight or hidden is
// left out. Null when no such window is shown.
QJsonValue window(const QString &title);
// The same for the shown vadoz panel; null while none is shown.
QJsonValue vadozPanel();

} // namespace velquin::UITestWindowState
