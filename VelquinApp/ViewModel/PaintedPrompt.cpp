#include "VelquinApp/ViewModel/PaintedPrompt.h"

namespace velquin::PaintedPrompts {

bool asksSomething(const DrawnPrompt &drawn)
{
    return drawn.fingerprint.has_value() || drawn.escalationQuestionID.has_value();
}

std::optional<PaintedPrompt> afterFrame(const std::optional<PaintedPrompt> &before,
                                        const std::optional<DrawnPrompt> &framed)
{
    if (!framed)
        return std::nullopt;
    if (before && before->drawn == *framed)
        return before;
    return PaintedPrompt{.drawn = *framed, .settled = !asksSomething(*framed)};
}

std::optional<PaintedPrompt> afterSettle(const std::optional<PaintedPrompt> &before, const DrawnPrompt &drawn)
{
    if (!before || before->drawn != drawn)
        return before;
    return PaintedPrompt{.drawn = drawn, .settled = true};
}

PressVerdict judge(const std::optional<PaintedPrompt> &painted, const DrawnPrompt &target)
{
    if (!painted || painted->drawn != target)
        return PressVerdict::notPainted;
    return painted->settled ? PressVerdict::answer : PressVerdict::settling;
}

} // namespace velquin::PaintedPrompts
