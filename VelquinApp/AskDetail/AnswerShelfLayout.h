#pragma once

#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/Prompts/PendingInteraction.h"

#include <optional>
#include <string>

namespace velquin {

// Which answer controls the shelf under a read prompt shows, and the lines around them.
namespace AnswerShelfLayout {

inline constexpr const char *answerInTerminalTitle = "Answer in terminal";
inline constexpr const char *terminalFallbackTitle = "Terminal fallback";
inline constexpr const char *liveCheckedNote = "Live checked before sending";

struct Input {
    PendingInteraction interaction;
    PaneInteractionPhase phase = PaneInteractionPhase::idle;
    bool hasFloor = false;
    bool isPi = false;
};

enum class Group { none, pi, approval, contextComposer, question };

// The prompt can't be answered with structured keys.
bool needsTerminalFallback(const PendingInteraction &interaction);
bool showsHardFloorRow(const Input &input);
Group group(const Input &input);
// The approval row and the question row follow the phase; the pi rows and the composer enable
// their own controls.
bool groupEnabled(Group group, PaneInteractionPhase phase);
std::string terminalTitle(const Input &input);
std::optional<std::string> terminalWarning(const PendingInteraction &interaction);
bool showsLiveCheckedNote(const Input &input, bool terminalExpanded);
std::optional<std::string> phaseStatusText(PaneInteractionPhase phase);

} // namespace AnswerShelfLayout
} // namespace velquin
