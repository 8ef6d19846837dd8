#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"

#include <optional>
#include <string>

// What one agent card says, so the card view only draws.
namespace velquin::ScreenSaveAgentCardText {

// Workspace, tab and (when present) session label, joined by "  ·  "; empty names keep their place.
std::string locationLine(const ScreenSaveAgentSnapshot &agent);
// "<1m elapsed", "2m elapsed", "2h elapsed", "1h 2m elapsed" from the whole seconds since
// activeSince; a start after `now` reads "<1m elapsed". Nothing without a start.
std::optional<std::string> elapsedText(const ScreenSaveAgentSnapshot &agent, TimePoint now);
// Agent, "in <workspace>", tab, model, "session <label>", state and elapsed time, the absent ones
// left out, joined by ", ". Neither the task title nor the status name is part of it.
std::string accessibilityLabel(const ScreenSaveAgentSnapshot &agent, TimePoint now);
// The status's raw value in capitals: "BLOCKED".
std::string statusPillText(ScreenSaveStatus status);
// The state text in capitals, by Unicode's rules.
std::string stateLine(const ScreenSaveAgentSnapshot &agent);

} // namespace velquin::ScreenSaveAgentCardText
