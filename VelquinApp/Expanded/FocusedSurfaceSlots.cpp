#include "VelquinApp/Expanded/FocusedSurfaceSlots.h"

#include "VelquinApp/AskDetail/IdlePromptShelf.h"
#include "VelquinApp/AskDetail/InteractionActionShelf.h"
#include "VelquinApp/AskDetail/TerminalFallbackDisclosure.h"
#include "VelquinApp/AskDetail/WorkingAgentActionShelf.h"
#include "VelquinApp/Expanded/FocusedPaneContent.h"
#include "VelquinApp/Expanded/VadozFocusedSurface.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"

namespace velquin {

namespace {

using Slot = VadozFocusedSurface::Slot;

std::optional<InteractionActionShelfInput> actionShelfInput(const VadozModel &model, bool isPi)
{
    const std::shared_ptr<const VadozDisplayState> shown = model.state();
    const std::optional<PaneInteractionState> &state = shown->card.interaction;
    if (!state || !state->interaction)
        return std::nullopt;
    InteractionActionShelfInput input{*state->interaction, state->phase, shown->card.hardFloor, isPi};
    input.settling = shown->card.settling;
    return input;
}

} // namespace

FocusedSurfaceSlots::FocusedSurfaceSlots(VadozFocusedSurface &surface, VadozModel &model, CardCommands &commands,
                                         ClipboardWriting *clipboard)
    : QObject(&surface), m_surface(surface), m_model(model), m_commands(commands),
      m_content(new FocusedPaneContent(model, commands, clipboard))
{
    connect(&surface, &VadozFocusedSurface::shelfChanged, this, &FocusedSurfaceSlots::placeShelf);
    connect(&m_model, &VadozModel::changed, this, &FocusedSurfaceSlots::refresh);
    surface.setSlot(Slot::focusedPaneContent, m_content.data());
    placeShelf(surface.shelf());
}

void FocusedSurfaceSlots::setSnapshot(const VadozDisplaySnapshot &snapshot)
{
    m_selectedItem = snapshot.selectedItem;
    if (m_content)
        m_content->setItem(snapshot.selectedItem);
}

void FocusedSurfaceSlots::refresh()
{
    if (!m_actionShelf)
        return;
    const FocusedSurfaceLayout::Shelf &shelf = m_surface.shelf();
    if (std::optional<InteractionActionShelfInput> input = actionShelfInput(m_model, shelf.isPi))
        m_actionShelf->setInput(std::move(*input));
}

void FocusedSurfaceSlots::placeShelf(const FocusedSurfaceLayout::Shelf &shelf)
{
    using FocusedSurfaceLayout::ShelfKind;
    QWidget *action = nullptr;
    QWidget *terminal = nullptr;
    QWidget *idle = nullptr;
    QWidget *working = nullptr;
    m_actionShelf = nullptr;
    switch (shelf.kind) {
    case ShelfKind::interactionActionShelf:
        if (std::optional<InteractionActionShelfInput> input = actionShelfInput(m_model, shelf.isPi)) {
            m_actionShelf = new InteractionActionShelf(m_model, m_commands, std::move(*input));
            action = m_actionShelf.data();
        }
        break;
    case ShelfKind::terminalFallbackShelf:
        terminal = new TerminalFallbackShelf(m_model, m_commands, FocusedSurfaceLayout::terminalFallbackWarning);
        break;
    case ShelfKind::idlePromptShelf: idle = new IdlePromptShelf(m_model, m_commands); break;
    case ShelfKind::workingAgentActionShelf:
        if (m_selectedItem)
            working = new WorkingAgentActionShelf(m_model, m_commands, *m_selectedItem);
        break;
    default: break;
    }
    // Each slot holds only the shelf of the current pick; the old ones go.
    m_surface.setSlot(Slot::interactionActionShelf, action);
    m_surface.setSlot(Slot::terminalFallbackShelf, terminal);
    m_surface.setSlot(Slot::idlePromptShelf, idle);
    m_surface.setSlot(Slot::workingAgentActionShelf, working);
}

} // namespace velquin
