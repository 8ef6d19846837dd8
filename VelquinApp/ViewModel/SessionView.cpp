#include "VelquinApp/ViewModel/SessionView.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/Runtime/SessionRuntime.h"

namespace velquin {

SessionView SessionView::of(const SessionRuntime &runtime)
{
    const SessionRuntime *source = &runtime;
    return SessionView{
        .sessionID = runtime.sessionID(),
        .attention = &runtime.attention(),
        .panes = &runtime.store().panes(),
        .tabs = &runtime.store().tabs(),
        .derivedStatus = [source](const std::string &paneID) { return source->store().derivedStatus(paneID); },
        .prompt = [source](const std::string &paneID) -> std::optional<PendingInteraction> {
            std::optional<PaneInteractionState> state = source->interactions().state(paneID);
            if (!state)
                return std::nullopt;
            return std::move(state->interaction);
        },
        .escalation = [source](const std::string &questionID) { return source->escalation(questionID); },
    };
}

const PaneInfo *SessionView::pane(const std::string &paneID) const
{
    if (panes == nullptr)
        return nullptr;
    const auto found = panes->find(paneID);
    return found == panes->end() ? nullptr : &found->second;
}

} // namespace velquin
