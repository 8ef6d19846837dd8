#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"

#include <chrono>
#include <optional>

namespace velquin {

// How long a prompt that has just reached the screen, or changed on it, stays unanswerable: a press
// or key aimed at what was there before cannot land on it.
inline constexpr std::chrono::milliseconds answerSettleTime{500};

// The selected agent's prompt as the last frame of the card that reached the screen showed it, and
// whether it has been there for the settle time since its first such frame.
struct PaintedPrompt {
    DrawnPrompt drawn;
    bool settled = false;

    friend bool operator==(const PaintedPrompt &, const PaintedPrompt &) = default;
};

// What a person's press, key or hot key aimed at a prompt may do.
enum class PressVerdict {
    answer,
    // The prompt is on the screen but has not been there for the settle time: nothing is sent, and
    // the card says why.
    settling,
    // The prompt the control belongs to never reached the screen: refused as a changed prompt.
    notPainted
};

namespace PaintedPrompts {

// The prompt asks something of the person (a parsed prompt or an escalated question); a card with
// nothing to answer needs no settling.
bool asksSomething(const DrawnPrompt &drawn);
// The record once a frame of the card showing `framed` (none: no card on the screen) was flushed to
// the display. A prompt seen before keeps its state; a new one starts settling.
std::optional<PaintedPrompt> afterFrame(const std::optional<PaintedPrompt> &before,
                                        const std::optional<DrawnPrompt> &framed);
// The record once `drawn` has been on the screen for the settle time; unchanged when the screen has
// moved on since.
std::optional<PaintedPrompt> afterSettle(const std::optional<PaintedPrompt> &before, const DrawnPrompt &drawn);
// What a press on a control built for `target` may do.
PressVerdict judge(const std::optional<PaintedPrompt> &painted, const DrawnPrompt &target);

} // namespace PaintedPrompts
} // namespace velquin
