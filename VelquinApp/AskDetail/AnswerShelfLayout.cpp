#include "VelquinApp/AskDetail/AnswerShelfLayout.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"

#include <algorithm>

namespace velquin::AnswerShelfLayout {

bool needsTerminalFallback(const PendingInteraction &interaction)
{
    const InteractionMechanism mechanism = interaction.presentation.mechanism;
    return interaction.kind == InteractionKind::unknown || mechanism == InteractionMechanism::ambiguous ||
           mechanism == InteractionMechanism::manual;
}

bool showsHardFloorRow(const Input &input)
{
    return input.hasFloor && input.interaction.kind != InteractionKind::unknown;
}

Group group(const Input &input)
{
    const PendingInteraction &interaction = input.interaction;
    if (input.hasFloor && interaction.kind == InteractionKind::approval)
        return Group::none;
    if (input.isPi)
        return Group::pi;
    if (interaction.kind == InteractionKind::approval)
        return Group::approval;
    const InteractionDisplayModel display(interaction);
    if (display.showsTextEntry)
        return Group::contextComposer;
    const auto &capabilities = interaction.capabilities;
    const bool navigates =
        std::find(capabilities.begin(), capabilities.end(), InteractionCapability::navigateSteps) != capabilities.end();
    if (display.showsBeginTextEntry || navigates || display.showsCancel || display.exposesStructuredSubmit)
        return Group::question;
    return Group::none;
}

bool groupEnabled(Group group, PaneInteractionPhase phase)
{
    if (group == Group::approval || group == Group::question)
        return phase == PaneInteractionPhase::idle;
    return true;
}

std::string terminalTitle(const Input &input)
{
    return input.isPi || input.hasFloor ? answerInTerminalTitle : terminalFallbackTitle;
}

std::optional<std::string> terminalWarning(const PendingInteraction &interaction)
{
    if (!needsTerminalFallback(interaction))
        return std::nullopt;
    return InteractionDisplayModel(interaction).supportMessage;
}

bool showsLiveCheckedNote(const Input &input, bool terminalExpanded) { return input.isPi && !terminalExpanded; }

std::optional<std::string> phaseStatusText(PaneInteractionPhase phase)
{
    switch (phase) {
    case PaneInteractionPhase::idle: return std::nullopt;
    case PaneInteractionPhase::reading: return "Reading live prompt…";
    case PaneInteractionPhase::responding: return "Revalidating and sending…";
    case PaneInteractionPhase::settling: return "Waiting for terminal redraw…";
    }
    return std::nullopt;
}

} // namespace velquin::AnswerShelfLayout
