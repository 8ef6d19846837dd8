#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/State/HardFloorClassifier.h"
#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/ViewModel/AttentionAnswerGate.h"
#include "VelquinApp/ViewModel/CardContext.h"

#include <QDir>

namespace velquin {

namespace {

// The pane is the root of its agent tree in its session's current attention.
bool isRootAgent(const VadozViewModel &model, const AgentRef &agent)
{
    const SessionRuntime *owner = model.runtime(agent.sessionID);
    return owner != nullptr && owner->attention().tree.root(agent.paneID) == agent.paneID;
}

std::optional<PendingInteraction> selectedPrompt(const VadozViewModel &model)
{
    std::optional<PaneInteractionState> state = model.selectedInteractionState();
    if (!state)
        return std::nullopt;
    return std::move(state->interaction);
}

std::optional<NeedsHumanSignal> selectedSignal(const VadozViewModel &model)
{
    const std::optional<AgentRef> agent = model.selected();
    const SessionRuntime *owner = agent ? model.runtime(agent->sessionID) : nullptr;
    return owner ? owner->signal(agent->paneID) : std::nullopt;
}

} // namespace

std::optional<std::string> VadozViewModel::answerRefusal(const InteractionResponseIntent &intent) const
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return std::nullopt;
    AttentionAnswerGate::Input input;
    input.hasSelection = true;
    input.status = selectedStatus();
    if (input.status != RollupStatus::blocked) {
        if (const std::optional<EscalationCardModel> card = selectedEscalation())
            input.escalationCanAnswer = card->canAnswer;
    }
    input.prompt = selectedPrompt(*this);
    input.isRoot = isRootAgent(*this, *agent);
    input.floor = selectedHardFloor();
    input.typedConfirmation = selectedFloorConfirmation();
    return AttentionAnswerGate::answerRefusal(input, intent);
}

std::optional<HardFloorVerdict> VadozViewModel::selectedHardFloor() const
{
    if (!selected())
        return std::nullopt;
    if (selectedStatus() != RollupStatus::blocked) {
        if (const std::optional<EscalationCardModel> card = selectedEscalation())
            return card->floor();
    }
    const std::optional<PendingInteraction> prompt = selectedPrompt(*this);
    const std::optional<NeedsHumanSignal> signal = selectedSignal(*this);
    if (!prompt && !signal)
        return std::nullopt;
    return HardFloor::classify(prompt, signal, selectedProjectTitle());
}

std::string VadozViewModel::selectedFloorAskKey() const
{
    if (!selected())
        return AttentionAnswerGate::askKey(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const std::optional<RollupStatus> status = selectedStatus();
    std::optional<std::string> questionID;
    if (status != RollupStatus::blocked) {
        if (const std::optional<EscalationCardModel> card = selectedEscalation())
            questionID = card->questionID;
    }
    return AttentionAnswerGate::askKey(status, questionID, selectedSignal(*this), selectedPrompt(*this));
}

std::string VadozViewModel::selectedFloorConfirmation() const
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return {};
    const auto found = floorConfirmations().find(*agent);
    if (found == floorConfirmations().end() || found->second.askKey != selectedFloorAskKey())
        return {};
    return found->second.text;
}

void VadozViewModel::setSelectedFloorConfirmation(std::string text)
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return;
    // The key goes with the text: typed for this ask, it counts for no other.
    setFloorConfirmation(*agent, FloorConfirmation{.askKey = selectedFloorAskKey(), .text = std::move(text)});
    setRefusalNotice(*agent, std::nullopt);
}

bool VadozViewModel::selectedFloorArmed() const
{
    const std::optional<HardFloorVerdict> floor = selectedHardFloor();
    return !floor || AttentionAnswerGate::isArmed(*floor, selectedFloorConfirmation());
}

// Card context

std::string VadozViewModel::cardSubtitle(const InteractionAttentionDisplayModel &row) const
{
    const SessionRuntime *owner = runtime(row.sessionID());
    if (owner == nullptr)
        return CardContext::cardSubtitle(row, nullptr);
    const SessionView view = SessionView::of(*owner);
    return CardContext::cardSubtitle(row, &view);
}

std::optional<std::string> VadozViewModel::cwd(const AgentRef &agent) const
{
    const SessionRuntime *owner = runtime(agent.sessionID);
    if (owner == nullptr)
        return std::nullopt;
    const auto found = owner->store().panes().find(agent.paneID);
    if (found == owner->store().panes().end())
        return std::nullopt;
    return CardContext::displayCwd(found->second, QDir::homePath().toStdString());
}

std::string VadozViewModel::selectedProjectTitle() const
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return "agent";
    for (const InteractionAttentionDisplayModel &row : attentionItems(now())) {
        if (row.ref == *agent)
            return row.workspaceLabel;
    }
    return agent->paneID;
}

} // namespace velquin
