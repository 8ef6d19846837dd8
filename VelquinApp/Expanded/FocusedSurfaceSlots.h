#pragma once

#include "VelquinApp/AskDetail/InteractionActionShelf.h"
#include "VelquinApp/Expanded/FocusedPaneContent.h"
#include "VelquinApp/Expanded/FocusedSurfaceLayout.h"
#include "VelquinApp/ViewModel/VadozDisplaySnapshot.h"

#include <QObject>
#include <QPointer>

namespace velquin {

class ClipboardWriting;
class VadozFocusedSurface;
class CardCommands;
class VadozModel;

// Fills the focused surface's slots: the card body once, and whichever shelf the surface picks,
// built afresh for each new prompt or agent and kept in step with the model in between.
class FocusedSurfaceSlots : public QObject {
    Q_OBJECT

public:
    FocusedSurfaceSlots(VadozFocusedSurface &surface, VadozModel &model, CardCommands &commands,
                        ClipboardWriting *clipboard);

    // Call before the surface's own setSnapshot, so a new shelf sees the new item.
    void setSnapshot(const VadozDisplaySnapshot &snapshot);
    FocusedPaneContent *content() const { return m_content.data(); }

public slots:
    void refresh();

private:
    void placeShelf(const FocusedSurfaceLayout::Shelf &shelf);

    VadozFocusedSurface &m_surface;
    VadozModel &m_model;
    CardCommands &m_commands;
    // Guarded: whoever owns the surface may empty a slot itself.
    QPointer<FocusedPaneContent> m_content;
    QPointer<InteractionActionShelf> m_actionShelf;
    std::optional<InteractionAttentionDisplayModel> m_selectedItem;
};

} // namespace velquin
