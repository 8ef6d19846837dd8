#pragma once

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/PaneActivity/PaneActivityState.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/Shell/UpdateManifest.h"
#include "VelquinApp/Vadoz/CompactSignalSnapshot.h"
#include "VelquinApp/Vadoz/VadozPresentation.h"
#include "VelquinApp/ViewModel/FocusedPaneSurfaceKind.h"
#include "VelquinApp/ViewModel/JumpNotice.h"
#include "VelquinApp/ViewModel/SentReceipt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

class QObject;

namespace velquin {

class SessionRegistry;

// What the vadoz window, its controller and the collapsed pill read of the view model and the
// operations they call. VadozViewModel implements it; view tests use a fake.
class VadozModel {
public:
    virtual ~VadozModel() = default;

    // Emits `changed()` once per event-loop turn after any change of what is read here.
    virtual QObject *hostObject() = 0;

    virtual const VadozPresentation &presentation() const = 0;
    virtual void setPresentation(VadozPresentation presentation) = 0;
    virtual void setSentReceipts(std::unordered_map<AgentRef, SentReceipt> receipts) = 0;
    virtual SessionRegistry &registry() const = 0;
    // Collapses when expanded; when compact, opens the single waiting agent or the overview.
    virtual void toggle() = 0;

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

    // Prompt detail views
    // The single answer path of the selected prompt; returns at once.
    virtual void respondToSelectedInteraction(InteractionResponseIntent intent) = 0;
    // The selected pane's reply draft, which the text entries edit.
    virtual std::string replyText() const { return {}; }
    virtual void setReplyText(std::string /*text*/) {}
    // The label of the user's shortcut that picks the choice at that index, if one is assigned.
    virtual std::optional<std::string> choiceShortcutLabel(std::int64_t /*choiceIndex*/) const { return std::nullopt; }
    virtual std::optional<PaneActivityState> selectedActivityState() const = 0;
    virtual void retrySelectedWorkingOutput() {}
    // The selected idle pane's new-task draft.
    virtual std::string promptText() const { return {}; }
    virtual void setPromptText(std::string /*text*/) {}
    virtual bool canSendIdlePrompt() const { return false; }
    virtual void sendIdlePromptSelected() {}
    // The send-task shortcut: its label for the help text and its key sequence in portable
    // text ("Ctrl+Return"); none while unassigned or while a shortcut is being recorded.
    virtual std::optional<std::string> sendTaskShortcutLabel() const { return std::nullopt; }
    virtual std::optional<std::string> sendTaskKeySequence() const { return std::nullopt; }
    virtual const std::unordered_set<AgentRef> &interruptingAgents() const = 0;
    virtual const std::unordered_map<AgentRef, std::string> &interruptErrors() const = 0;
    virtual bool canInterrupt(const AgentRef & /*agent*/) const { return false; }
    virtual void interrupt(AgentRef /*agent*/) {}
};

} // namespace velquin
