#pragma once

#include "VelquinApp/ViewModel/PaintedPrompt.h"
#include "VelquinApp/ViewModel/VadozCommands.h"

namespace velquin {

// The card's commands as a person's press, key in the card or hot key makes them: a command that
// acts on a prompt goes through only when the control it came from belongs to the prompt of the
// last frame that reached the screen, and that prompt has settled. A control of a prompt never
// shown is refused as a changed prompt; one of a prompt still settling sends nothing and says so.
class PressedCardCommands final : public CardCommands, public EscalationCommands {
public:
    // What the gate asks of the model behind it.
    class Judge {
    public:
        virtual PressVerdict judgePress(const DrawnPrompt &target) const = 0;
        // Says the prompt changed under the press; nothing is sent.
        virtual void refuseUnpaintedPress(const DrawnPrompt &target) = 0;
        // Says the prompt had only just reached the screen; nothing is sent.
        virtual void refuseUnsettledPress(const DrawnPrompt &target) = 0;

    protected:
        ~Judge() = default;
    };

    PressedCardCommands(CardCommands &card, EscalationCommands &escalation, Judge &judge);

    void respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn) override;
    void setReplyText(std::string text) override { m_card.setReplyText(std::move(text)); }
    void reReadSelected() override { m_card.reReadSelected(); }
    void confirmSelectedDraftReuse() override { m_card.confirmSelectedDraftReuse(); }
    void discardSelectedDraft() override { m_card.discardSelectedDraft(); }
    void sendRawKeysSelected(std::vector<std::string> keys, DrawnPrompt drawn) override;
    void sendManualTextSelected(DrawnPrompt drawn) override;
    void typeTextWithoutSubmitSelected(DrawnPrompt drawn) override;
    void setSelectedFloorConfirmation(std::string text) override
    {
        m_card.setSelectedFloorConfirmation(std::move(text));
    }
    void dismissReceiptAndCollapse() override { m_card.dismissReceiptAndCollapse(); }
    void retrySelectedWorkingOutput() override { m_card.retrySelectedWorkingOutput(); }
    void setPromptText(std::string text) override { m_card.setPromptText(std::move(text)); }
    void sendIdlePromptSelected() override { m_card.sendIdlePromptSelected(); }
    void interrupt(AgentRef agent) override { m_card.interrupt(std::move(agent)); }
    void cycleSelectedAgentMode() override { m_card.cycleSelectedAgentMode(); }
    void jump(AgentRef agent) override { m_card.jump(std::move(agent)); }
    void copyJumpAttachCommand() override { m_card.copyJumpAttachCommand(); }
    void showOverview() override { m_card.showOverview(); }
    void cardFramePainted(std::optional<DrawnPrompt> drawn) override { m_card.cardFramePainted(std::move(drawn)); }
    void cardPromptSettled(DrawnPrompt drawn) override { m_card.cardPromptSettled(std::move(drawn)); }

    void setEscalationDraft(const std::string &questionID, std::optional<std::string> draft) override
    {
        m_escalation.setEscalationDraft(questionID, std::move(draft));
    }
    void answerEscalation(std::string answer, DrawnPrompt drawn) override;

private:
    // True when the command may go on to the model.
    bool admits(const DrawnPrompt &drawn);

    CardCommands &m_card;
    EscalationCommands &m_escalation;
    Judge &m_judge;
};

} // namespace velquin
