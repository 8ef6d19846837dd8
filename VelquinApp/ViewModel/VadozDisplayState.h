#pragma once

#include "HerdrClient/Actions/AgentMode.h"
#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/PaneActivity/PaneActivityState.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/State/HardFloorVerdict.h"
#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/Settings/AppShortcutID.h"
#include "VelquinApp/UpdateFeed/UpdateAdvice.h"
#include "VelquinApp/UpdateFeed/UpdateManifest.h"
#include "VelquinApp/ViewModel/AttentionBoard.h"
#include "VelquinApp/ViewModel/CompactSignalSnapshot.h"
#include "VelquinApp/ViewModel/EscalationCardModel.h"
#include "VelquinApp/ViewModel/FocusedPaneSurfaceKind.h"
#include "VelquinApp/ViewModel/GoneCard.h"
#include "VelquinApp/ViewModel/JumpNotice.h"
#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"
#include "VelquinApp/ViewModel/SentReceipt.h"
#include "VelquinApp/ViewModel/VadozDisplaySnapshot.h"
#include "VelquinApp/ViewModel/VadozPresentation.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {

// Everything the vadoz draws, as it stood at one event-loop turn. The view model builds a new one
// after any change and never alters a published one, so every view of a turn draws the same prompt
// and a command can name exactly what was drawn. While the vadoz is collapsed only `panel` (without
// its shortcuts) and `pill` are filled: nothing else is shown.
struct VadozDisplayState {
    // A shortcut as the views mention it: its in-vadoz key sequence and its label for help texts.
    struct ShortcutText {
        std::optional<std::string> keys;
        std::optional<std::string> label;
        friend bool operator==(const ShortcutText &, const ShortcutText &) = default;
    };

    // The window: its presentation and what sizes it.
    struct Panel {
        VadozPresentation presentation = VadozPresentation::compact();
        SessionRuntime::Connection connection = SessionRuntime::Connection::connecting;
        std::int64_t agentCount = 0;
        bool hotkeyConflict = false;
        // The refused chords and why, when known.
        std::optional<std::string> hotkeyWarning;
        std::optional<JumpNotice> jumpNotice;
        std::optional<UpdateManifest> pendingUpdate;
        // The agents that need the user now, oldest first.
        std::vector<AgentRef> needsYou;
        std::map<AppShortcutID, ShortcutText> shortcuts;
        friend bool operator==(const Panel &, const Panel &) = default;
    };

    // The collapsed pill.
    struct Pill {
        RollupStatus overallStatus = RollupStatus::idle;
        CompactSignalSnapshot signal;
        // Blocked panes over every session.
        std::int64_t needsInputCount = 0;
        // Why nothing is watched, once discovery failed and no session runs; none otherwise.
        std::optional<std::string> problem;
        friend bool operator==(const Pill &, const Pill &) = default;
    };

    // The open vadoz's list of every agent.
    struct Overview {
        // Built only while the overview is shown.
        AttentionBoard board;
        bool showsStaleEscalations = false;
        // Where the first unreachable runtime lives: its socket path, or "ssh <target>".
        std::optional<std::string> unreachableEndpoint;
        // Why nothing is watched, once discovery failed and no session runs; none otherwise.
        std::optional<std::string> discoveryProblem;
        std::optional<UpdateAdvice::Guidance> updateAdvice;
        bool updateCommandCopied = false;
        // Why the first unreachable runtime failed, when it said more than that herdr is not reachable.
        std::optional<std::string> unreachableReason;
        friend bool operator==(const Overview &, const Overview &) = default;
    };

    // The selected agent's card.
    struct Card {
        std::optional<AgentRef> selected;
        std::optional<RollupStatus> status;
        std::optional<PaneInteractionState> interaction;
        std::optional<PaneActivityState> activity;
        FocusedPaneSurfaceKind surfaceKind = FocusedPaneSurfaceKind::unknown;
        std::optional<std::string> sizingIdentity;
        // What a command from this card answers: the selected agent's prompt and escalation.
        DrawnPrompt drawn;
        // That prompt has not been on the screen for the settle time yet: its answers are shown
        // disabled.
        bool settling = false;
        std::optional<SentReceipt> receipt;
        // Said while the answer is on its way; the receipt follows once its send is confirmed.
        std::optional<SendingNote> sending;
        // Said in the receipt's place while the agent, still blocked, shows the prompt answered.
        std::optional<NotTakenNote> notTaken;
        std::optional<EscalationCardModel> escalation;
        std::optional<HardFloorVerdict> hardFloor;
        std::optional<RecommendedChoiceOrder> recommendedOrder;
        // The option shown as recommended, for any agent's prompt.
        std::optional<std::int64_t> recommendedChoice;
        std::optional<GoneCard> goneCard;
        std::optional<std::string> refusalNotice;
        // Why the person's last press sent nothing, said under the answers.
        std::optional<std::string> pressNotice;
        // The reply held when the last answer found the prompt changed.
        std::optional<std::string> changedUnderYou;
        std::optional<std::string> cwd;
        // The header's second line for the selected row.
        std::string subtitle;
        std::optional<AgentMode> agentMode;
        bool supportsModeCycling = false;
        bool canCycleAgentMode = false;
        std::string floorConfirmation;
        bool floorArmed = false;
        std::string replyText;
        std::string promptText;
        bool canSendIdlePrompt = false;
        bool isInterrupting = false;
        bool canInterrupt = false;
        std::optional<std::string> interruptError;
        // The runtime is reading, sending or settling the pane.
        bool isActing = false;
        friend bool operator==(const Card &, const Card &) = default;
    };

    // The escalation card's entries, by question id.
    struct Escalations {
        std::map<std::string, std::string> drafts;
        std::map<std::string, std::string> errors;
        std::set<std::string> sending;
        friend bool operator==(const Escalations &, const Escalations &) = default;
    };

    // The clock reading the state was built at; the ages of rows are judged at it.
    TimePoint builtAt{};
    Panel panel;
    Pill pill;
    Overview overview;
    Card card;
    Escalations escalations;
    // The attention rows; built only while the vadoz is open.
    VadozDisplaySnapshot snapshot;

    std::optional<std::string> localShortcutKeys(AppShortcutID shortcut) const;
    std::optional<std::string> shortcutLabel(AppShortcutID shortcut) const;
    // The label of the shortcut that picks the choice at that index, if one is assigned.
    std::optional<std::string> choiceShortcutLabel(std::int64_t choiceIndex) const;

    friend bool operator==(const VadozDisplayState &, const VadozDisplayState &) = default;
};

} // namespace velquin
