#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Protocol/AgentRef.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What each vadoz surface may ask of the view model. Every command that acts on a prompt carries
// the `DrawnPrompt` of the state its view drew; the model sends nothing when the agent no longer
// shows it.

// The window, its header and the pill.
class PanelCommands {
public:
    virtual ~PanelCommands() = default;
    // Collapses when expanded; when compact, opens the single waiting agent or the overview.
    virtual void toggle() = 0;
    // Back to the pill: the receipts go and the event subscriptions follow, also when compact.
    virtual void collapse() = 0;
    // Clears the transient notices and every selection and shows the overview.
    virtual void showOverview() = 0;
    // -1 or +1 through the attention list.
    virtual void selectAdjacentPane(int delta) = 0;
    // Publishes a new state although nothing changed, for the ages of rows.
    virtual void refreshClock() = 0;
};

// The overview's board and banners.
class OverviewCommands {
public:
    virtual ~OverviewCommands() = default;
    // Focuses that agent, or returns to the overview when it is the one focused.
    virtual void selectPane(AgentRef agent) = 0;
    virtual void toggleRootExpansion(const AgentRef &agent) = 0;
    virtual void setShowsStaleEscalations(bool shows) = 0;
    virtual void jump(AgentRef agent) = 0;
    virtual void copyJumpAttachCommand() = 0;
    // Publishes a new state although nothing changed, for the ages of rows.
    virtual void refreshClock() = 0;
};

// The selected agent's card: its answers, shelves and header.
class CardCommands {
public:
    virtual ~CardCommands() = default;
    // The single answer path of the selected prompt; returns at once.
    virtual void respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn) = 0;
    virtual void setReplyText(std::string text) = 0;
    // Clears the changed-prompt notice and the pane's error, and reads the prompt again.
    virtual void reReadSelected() = 0;
    virtual void confirmSelectedDraftReuse() = 0;
    virtual void discardSelectedDraft() = 0;
    virtual void sendRawKeysSelected(std::vector<std::string> keys, DrawnPrompt drawn) = 0;
    virtual void sendManualTextSelected(DrawnPrompt drawn) = 0;
    virtual void typeTextWithoutSubmitSelected(DrawnPrompt drawn) = 0;
    // The confirmation typed for the current ask; writing ties it to that ask.
    virtual void setSelectedFloorConfirmation(std::string text) = 0;
    virtual void dismissReceiptAndCollapse() = 0;
    virtual void retrySelectedWorkingOutput() = 0;
    virtual void setPromptText(std::string text) = 0;
    virtual void sendIdlePromptSelected() = 0;
    virtual void interrupt(AgentRef agent) = 0;
    virtual void cycleSelectedAgentMode() = 0;
    virtual void jump(AgentRef agent) = 0;
    virtual void copyJumpAttachCommand() = 0;
    virtual void showOverview() = 0;
    // What reached the screen: the card's prompt in a frame flushed to the display (none when the
    // frame held no card), and that prompt having stayed there for the settle time since.
    virtual void cardFramePainted(std::optional<DrawnPrompt> drawn) = 0;
    virtual void cardPromptSettled(DrawnPrompt drawn) = 0;
};

// The escalated question's card.
class EscalationCommands {
public:
    virtual ~EscalationCommands() = default;
    virtual void setEscalationDraft(const std::string &questionID, std::optional<std::string> draft) = 0;
    // Sends nothing unless the selected card still shows the escalated question drawn.
    virtual void answerEscalation(std::string answer, DrawnPrompt drawn) = 0;
};

// The update notice.
class UpdateCommands {
public:
    virtual ~UpdateCommands() = default;
    virtual void setUpdateCommandCopied(bool copied) = 0;
    virtual void copyUpdateCommand() = 0;
    // Opens only an https: link.
    virtual void openUpdateLink() = 0;
    // Stores the offered version as skipped, so the advice goes away.
    virtual void skipPendingUpdate() = 0;
};

// The commands of every surface, for the views that hand them down.
struct VadozCommands {
    PanelCommands &panel;
    OverviewCommands &overview;
    CardCommands &card;
    EscalationCommands &escalation;
    UpdateCommands &update;
};

} // namespace velquin
