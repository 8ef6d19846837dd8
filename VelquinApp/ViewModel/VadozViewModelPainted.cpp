// What reached the screen: the card's painted prompt, its settling, and the gate of a person's
// presses built on them.
#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

void VadozViewModel::setAnswersFollowPaintedFrames(bool follow)
{
    if (m_answersFollowPaintedFrames == follow)
        return;
    m_answersFollowPaintedFrames = follow;
    scheduleChanged();
}

void VadozViewModel::cardFramePainted(std::optional<DrawnPrompt> drawn)
{
    std::optional<PaintedPrompt> painted = PaintedPrompts::afterFrame(m_paintedPrompt, drawn);
    if (painted == m_paintedPrompt)
        return;
    m_paintedPrompt = std::move(painted);
    scheduleChanged();
}

void VadozViewModel::cardPromptSettled(DrawnPrompt drawn)
{
    std::optional<PaintedPrompt> painted = PaintedPrompts::afterSettle(m_paintedPrompt, drawn);
    if (painted == m_paintedPrompt)
        return;
    m_paintedPrompt = std::move(painted);
    scheduleChanged();
}

PressVerdict VadozViewModel::judgePress(const DrawnPrompt &target) const
{
    if (!m_answersFollowPaintedFrames)
        return PressVerdict::answer;
    return PaintedPrompts::judge(m_paintedPrompt, target);
}

void VadozViewModel::refuseUnpaintedPress(const DrawnPrompt &target)
{
    if (selected() == target.agent)
        markCardEngaged();
    m_answerDesk.refuseChangedPrompt(target);
}

void VadozViewModel::refuseUnsettledPress(const DrawnPrompt &target)
{
    if (selected() == target.agent)
        markCardEngaged();
    m_answerDesk.refuseUnsettledPress(target);
}

std::optional<DrawnPrompt> VadozViewModel::hotKeyPrompt() const
{
    if (!m_answersFollowPaintedFrames)
        return m_drawnPrompt;
    if (!m_presentation.isFocused() || !m_paintedPrompt)
        return std::nullopt;
    return m_paintedPrompt->drawn;
}

} // namespace velquin
