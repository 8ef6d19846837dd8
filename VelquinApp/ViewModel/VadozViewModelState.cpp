#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Support/Text/DisplayText.h"
#include "VelquinApp/Settings/AppShortcutID.h"

#include <algorithm>

namespace velquin {
namespace {

VadozDisplayState::Card cardOf(const VadozViewModel &model, const VadozDisplaySnapshot &snapshot)
{
    VadozDisplayState::Card card;
    card.selected = model.selected();
    if (!card.selected) {
        // It stands where the vanished agent's card was, until another agent is chosen.
        card.goneCard = model.goneCard();
        return card;
    }
    const AgentRef &agent = *card.selected;
    card.status = model.selectedStatus();
    card.interaction = model.selectedInteractionState();
    card.activity = model.selectedActivityState();
    card.surfaceKind = model.selectedFocusedSurfaceKind();
    card.sizingIdentity = model.selectedFocusedSizingIdentity();
    card.drawn = model.shownPrompt();
    card.settling = model.answersFollowPaintedFrames() && PaintedPrompts::asksSomething(card.drawn) &&
                    model.judgePress(card.drawn) != PressVerdict::answer;
    card.receipt = model.selectedReceipt();
    card.sending = model.selectedSendingNote();
    card.notTaken = model.selectedNotTakenNote();
    card.escalation = model.selectedEscalation();
    card.hardFloor = model.selectedHardFloor();
    card.recommendedOrder = model.selectedRecommendedOrder();
    card.recommendedChoice = model.selectedRecommendedChoice();
    if (const auto notice = model.refusalNotices().find(agent); notice != model.refusalNotices().end())
        card.refusalNotice = notice->second;
    if (const auto notice = model.pressNotices().find(agent); notice != model.pressNotices().end())
        card.pressNotice = notice->second;
    card.changedUnderYou = model.changedUnderYouText(agent);
    card.cwd = text::displayField(model.cwd(agent));
    if (snapshot.selectedItem)
        card.subtitle = text::displayField(model.cardSubtitle(*snapshot.selectedItem));
    card.agentMode = model.selectedAgentMode();
    card.supportsModeCycling = model.selectedSupportsModeCycling();
    card.canCycleAgentMode = model.canCycleSelectedAgentMode();
    card.floorConfirmation = model.selectedFloorConfirmation();
    card.floorArmed = model.selectedFloorArmed();
    card.replyText = model.replyText();
    card.promptText = model.promptText();
    card.canSendIdlePrompt = model.canSendIdlePrompt();
    card.isInterrupting = model.interruptingAgents().contains(agent);
    card.canInterrupt = model.canInterrupt(agent);
    if (const auto error = model.interruptErrors().find(agent); error != model.interruptErrors().end())
        card.interruptError = text::displayText(error->second);
    card.isActing = model.selectedIsActing();
    return card;
}

} // namespace

// Only what a shown surface draws is built: the pill's few values while collapsed, the rows and the
// card while the vadoz is open, the board only on the overview.
std::shared_ptr<const VadozDisplayState> buildVadozDisplayState(const VadozViewModel &model)
{
    auto state = std::make_shared<VadozDisplayState>();
    const TimePoint now = model.now();
    const VadozPresentation &presentation = model.presentation();
    state->builtAt = now;

    VadozDisplayState::Panel &panel = state->panel;
    panel.presentation = presentation;
    panel.connection = model.connection();
    panel.agentCount = model.agentCount();
    panel.hotkeyConflict = model.hotkeyConflict();
    panel.hotkeyWarning = model.hotkeyWarning();
    panel.jumpNotice = model.jumpNotice();
    panel.pendingUpdate = model.pendingUpdate();
    panel.needsYou = model.needsYouRefs();

    VadozDisplayState::Pill &pill = state->pill;
    pill.overallStatus = model.overallStatus();
    pill.signal = model.compactSignalSnapshot();
    for (const SessionRuntime *runtime : model.registry().runtimes())
        pill.needsInputCount += static_cast<std::int64_t>(runtime->attention().blockedPaneIDs().size());
    if (model.registry().runtimes().empty())
        pill.problem = text::displayText(model.registry().discoveryError());

    // Everything below is drawn only by the open vadoz.
    if (presentation.isCompact())
        return state;

    for (const AppShortcutID shortcut : allCases<AppShortcutID>)
        panel.shortcuts[shortcut] = {model.localShortcutKeys(shortcut), model.shortcutLabel(shortcut)};

    VadozDisplayState::Overview &overview = state->overview;
    overview.showsStaleEscalations = model.showsStaleEscalations();
    overview.unreachableEndpoint = text::displayField(model.unreachableEndpoint());
    overview.unreachableReason = text::displayField(model.unreachableReason());
    overview.discoveryProblem = pill.problem;
    overview.updateAdvice = model.updateAdvice();
    overview.updateCommandCopied = model.updateCommandCopied();

    state->snapshot = model.displaySnapshot(now);
    // The board and the rows share one attention list.
    if (presentation.isOverview())
        overview.board = model.attentionBoard(now, state->snapshot.items);
    state->card = cardOf(model, state->snapshot);

    state->escalations.drafts = model.escalationDrafts();
    state->escalations.errors = model.escalationErrors();
    state->escalations.sending = model.sendingEscalations();
    return state;
}

std::optional<std::string> VadozDisplayState::localShortcutKeys(AppShortcutID shortcut) const
{
    const auto found = panel.shortcuts.find(shortcut);
    return found == panel.shortcuts.end() ? std::nullopt : found->second.keys;
}

std::optional<std::string> VadozDisplayState::shortcutLabel(AppShortcutID shortcut) const
{
    const auto found = panel.shortcuts.find(shortcut);
    return found == panel.shortcuts.end() ? std::nullopt : found->second.label;
}

std::optional<std::string> VadozDisplayState::choiceShortcutLabel(std::int64_t choiceIndex) const
{
    const std::optional<AppShortcutID> shortcut = appShortcutForPick(choiceIndex);
    return shortcut ? shortcutLabel(*shortcut) : std::nullopt;
}

// Not a change of any input: when nothing drawn shows an age, the publish it asks for builds nothing.
void VadozViewModel::refreshClock() { m_changedNotice.schedule(); }

bool VadozViewModel::selectedSupportsModeCycling() const
{
    const SessionRuntime *owner = selectedRuntime();
    return owner != nullptr && owner->supportsModeCycling(selected()->paneID);
}

std::optional<std::string> VadozViewModel::unreachableEndpoint() const
{
    for (const SessionRuntime *runtime : registry().runtimes()) {
        if (runtime->connection() != SessionRuntime::Connection::unavailable)
            continue;
        if (const std::optional<std::string> target = runtime->descriptor().kind.sshTarget())
            return "ssh " + *target;
        return runtime->endpoint().description();
    }
    return std::nullopt;
}

std::optional<std::string> VadozViewModel::unreachableReason() const
{
    for (const SessionRuntime *runtime : registry().runtimes()) {
        if (runtime->connection() != SessionRuntime::Connection::unavailable)
            continue;
        if (runtime->error() && *runtime->error() != runtime->unavailableText())
            return runtime->error();
        return std::nullopt;
    }
    return std::nullopt;
}

bool VadozViewModel::selectedIsActing() const
{
    const SessionRuntime *owner = selectedRuntime();
    return owner != nullptr && owner->isActing();
}

} // namespace velquin
