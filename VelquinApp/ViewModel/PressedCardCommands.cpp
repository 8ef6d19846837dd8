#include "VelquinApp/ViewModel/PressedCardCommands.h"

#include "VelquinApp/ViewModel/PressLog.h"

namespace velquin {

PressedCardCommands::PressedCardCommands(CardCommands &card, EscalationCommands &escalation, Judge &judge)
    : m_card(card), m_escalation(escalation), m_judge(judge)
{
}

bool PressedCardCommands::admits(const DrawnPrompt &drawn)
{
    const PressVerdict verdict = m_judge.judgePress(drawn);
    qCDebug(lcPress).noquote() << "gate on" << pressLogName(drawn) << "says"
                               << (verdict == PressVerdict::answer     ? "answer"
                                   : verdict == PressVerdict::settling ? "settling"
                                                                       : "not painted");
    switch (verdict) {
    case PressVerdict::answer: return true;
    case PressVerdict::settling: m_judge.refuseUnsettledPress(drawn); return false;
    case PressVerdict::notPainted: m_judge.refuseUnpaintedPress(drawn); return false;
    }
    return false;
}

void PressedCardCommands::respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn)
{
    if (admits(drawn))
        m_card.respondToSelectedInteraction(std::move(intent), std::move(drawn));
}

void PressedCardCommands::sendRawKeysSelected(std::vector<std::string> keys, DrawnPrompt drawn)
{
    if (admits(drawn))
        m_card.sendRawKeysSelected(std::move(keys), std::move(drawn));
}

void PressedCardCommands::sendManualTextSelected(DrawnPrompt drawn)
{
    if (admits(drawn))
        m_card.sendManualTextSelected(std::move(drawn));
}

void PressedCardCommands::typeTextWithoutSubmitSelected(DrawnPrompt drawn)
{
    if (admits(drawn))
        m_card.typeTextWithoutSubmitSelected(std::move(drawn));
}

void PressedCardCommands::answerEscalation(std::string answer, DrawnPrompt drawn)
{
    if (admits(drawn))
        m_escalation.answerEscalation(std::move(answer), std::move(drawn));
}

} // namespace velquin
