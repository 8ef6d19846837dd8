#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"

#include <QLoggingCategory>
#include <QString>

#include <optional>

namespace velquin {

// A person's presses on the card and what became of them: the widget each press and release
// reached, what the card had on the screen, and the gate's answer. Off unless asked for
// (QT_LOGGING_RULES="velquin.press.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPress)

// A short name for a drawn prompt in that log.
QString pressLogName(const std::optional<DrawnPrompt> &drawn);

} // namespace velquin
