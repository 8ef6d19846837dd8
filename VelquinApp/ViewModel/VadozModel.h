#pragma once

#include "HerdrClient/Actions/AgentMode.h"
#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/PaneActivity/PaneActivityState.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/State/HardFloorVerdict.h"
#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "VelquinApp/Alerts/AppShortcutID.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/Shell/UpdateAdvice.h"
#include "VelquinApp/Shell/UpdateManifest.h"
#include "VelquinApp/Vadoz/CompactSignalSnapshot.h"
#include "VelquinApp/Vadoz/VadozPresentation.h"
#include "VelquinApp/ViewModel/AttentionBoard.h"
#include "VelquinApp/ViewModel/EscalationCardModel.h"
#include "VelquinApp/ViewModel/FocusedPaneSurfaceKind.h"
#include "VelquinApp/ViewModel/GoneCard.h"
#include "VelquinApp/ViewModel/JumpNotice.h"
#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"
#include "VelquinApp/ViewModel/SentReceipt.h"
#include "VelquinApp/ViewModel/VadozDisplaySnapshot.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>

namespace velquin {

class SessionRegistry;

// What the vadoz window, its controller and the collapsed pill read of the view model and the
// operations they call. VadozViewModel implements it; view tests use a fake.
class VadozModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~VadozModel() override = default;

    virtual const VadozPresentation &presentation() const = 0;
    virtual void setPresentation(VadozPresentation presentation) = 0;
    virtual void setSentReceipts(std::unordered_map<AgentRef, SentReceipt> receipts) = 0;
    virtual SessionRegistry &registry() const = 0;
    // Collapses when expanded; when compact, opens the single waiting agent or the overview.
    virtual void toggle() = 0;
    // Back to the pill: the receipts go and the event subscriptions follow, also when compact.
    virtual void collapse() = 0;

    virtual std::optional<std::string> selectedFocusedSizingIdentity() const = 0;
    virtual std::optional<PaneInteractionState> selectedInteractionState() const = 0;
    virtual FocusedPaneSurfaceKind selectedFocusedSurfaceKind() const = 0;

    virtual std::int64_t agentCount() const = 0;
    virtual SessionRuntime::Connection connection() const = 0;
    virtual bool hotkeyConflict() const = 0;
    virtual const std::optional<JumpNotice> &jumpNotice() const = 0;
    virtual std::optional<UpdateManifest> pendingUpdate() const = 0;
    virtual RollupStatus overallStatus() const = 0;
    virtual CompactSignalSnapshot compactSignalSnapshot() const = 0;
    // The model's clock: the date the pill judges its fading at.
    virtual TimePoint now() const = 0;

    // Expanded vadoz
    virtual std::vector<AgentRef> needsYouRefs() const = 0;
    virtual VadozDisplaySnapshot displaySnapshot(TimePoint now) const = 0;
    virtual AttentionBoard attentionBoard(TimePoint now) const = 0;
    virtual void showOverview() = 0;
    virtual void selectPane(AgentRef agent) = 0;
    virtual void selectAdjacentPane(int delta) = 0;
    virtual void toggleRootExpansion(const AgentRef &agent) = 0;
    virtual void jump(AgentRef agent) = 0;
    virtual void copyJumpAttachCommand() = 0;
    virtual void dismissReceiptAndCollapse() = 0;
    virtual bool showsStaleEscalations() const = 0;
    virtual void setShowsStaleEscalations(bool shows) = 0;

    virtual std::optional<AgentRef> selected() const = 0;
    virtual std::optional<RollupStatus> selectedStatus() const = 0;
    virtual std::optional<SentReceipt> selectedReceipt() const = 0;
    virtual std::optional<EscalationCardModel> selectedEscalation() const = 0;
    virtual std::optional<HardFloorVerdict> selectedHardFloor() const = 0;
    virtual std::optional<RecommendedChoiceOrder> selectedRecommendedOrder() const = 0;
    virtual const std::optional<GoneCard> &goneCard() const = 0;
    virtual const std::unordered_map<AgentRef, std::string> &refusalNotices() const = 0;
    virtual std::string cardSubtitle(const InteractionAttentionDisplayModel &row) const = 0;
    virtual std::optional<std::string> cwd(const AgentRef &agent) const = 0;

    virtual std::string selectedFloorConfirmation() const = 0;
    virtual void setSelectedFloorConfirmation(std::string text) = 0;
    virtual bool selectedFloorArmed() const = 0;

    virtual const std::map<std::string, std::string> &escalationDrafts() const = 0;
    virtual void setEscalationDraft(const std::string &questionID, std::optional<std::string> draft) = 0;
    virtual const std::map<std::string, std::string> &escalationErrors() const = 0;
    virtual const std::set<std::string> &sendingEscalations() const = 0;
    // Sends nothing unless the selected card still shows the escalated question drawn.
    virtual void answerEscalation(std::string answer, DrawnPrompt drawn) = 0;

    virtual std::optional<AgentMode> selectedAgentMode() const = 0;
    virtual bool canCycleSelectedAgentMode() const = 0;
    virtual void cycleSelectedAgentMode() = 0;
    // Whether the selected agent's runtime can cycle its permission mode at all.
    virtual bool selectedSupportsModeCycling() const;
    // Where the first unreachable runtime lives: its socket path, or "ssh <target>" for a remote.
    virtual std::optional<std::string> unreachableEndpoint() const;
    // The in-vadoz key of a shortcut (QKeySequence text) and its label for help texts.
    virtual std::optional<std::string> localShortcutKeys(AppShortcutID shortcut) const;
    virtual std::optional<std::string> shortcutLabel(AppShortcutID shortcut) const;

    // Prompt detail views
    // The selected agent's ask as it stands now, for a view to keep with what it draws and hand
    // back with the person's command.
    virtual DrawnPrompt shownPrompt() const = 0;
    // The single answer path of the selected prompt; returns at once. Sends nothing unless the
    // selected agent still shows the prompt drawn.
    virtual void respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn) = 0;
    // The selected pane's reply draft, which the text entries edit.
    virtual std::string replyText() const = 0;
    virtual void setReplyText(std::string text) = 0;
    // The label of the user's shortcut that picks the choice at that index, if one is assigned.
    virtual std::optional<std::string> choiceShortcutLabel(std::int64_t /*choiceIndex*/) const { return std::nullopt; }
    virtual std::optional<PaneActivityState> selectedActivityState() const = 0;
    virtual void retrySelectedWorkingOutput() = 0;
    // The selected idle pane's new-task draft.
    virtual std::string promptText() const = 0;
    virtual void setPromptText(std::string text) = 0;
    virtual bool canSendIdlePrompt() const = 0;
    virtual void sendIdlePromptSelected() = 0;
    // The send-task shortcut: its label for the help text and its key sequence in portable
    // text ("Ctrl+Return"); none while unassigned or while a shortcut is being recorded.
    virtual std::optional<std::string> sendTaskShortcutLabel() const { return std::nullopt; }
    virtual std::optional<std::string> sendTaskKeySequence() const { return std::nullopt; }
    virtual const std::unordered_set<AgentRef> &interruptingAgents() const = 0;
    virtual const std::unordered_map<AgentRef, std::string> &interruptErrors() const = 0;
    virtual bool canInterrupt(const AgentRef &agent) const = 0;
    virtual void interrupt(AgentRef agent) = 0;
    // Answer shelves and card body
    // The reply held when this agent's last answer found the prompt changed; none otherwise.
    virtual std::optional<std::string> changedUnderYouText(const AgentRef & /*agent*/) const { return std::nullopt; }
    virtual void reReadSelected() {}
    virtual void confirmSelectedDraftReuse() {}
    virtual void discardSelectedDraft() {}
    virtual void sendRawKeysSelected(std::vector<std::string> /*keys*/, DrawnPrompt /*drawn*/) {}
    virtual void sendManualTextSelected(DrawnPrompt /*drawn*/) {}
    virtual void typeTextWithoutSubmitSelected(DrawnPrompt /*drawn*/) {}
    // The selected agent's runtime is reading, sending or settling its pane; false without one.
    virtual bool selectedIsActing() const;
    virtual std::optional<UpdateAdvice::Guidance> updateAdvice() const { return std::nullopt; }
    virtual bool updateCommandCopied() const { return false; }
    virtual void setUpdateCommandCopied(bool /*copied*/) {}
    virtual void copyUpdateCommand() {}
    virtual void openUpdateLink() {}
    // Stores the offered version as skipped, so the advice goes away.
    virtual void skipPendingUpdate() {}

signals:
    // Once per event-loop turn after any change of what is read here.
    void changed();
};

} // namespace velquin
