#pragma once

#include "VelquinApp/Expanded/FocusedSurfaceLayout.h"
#include "VelquinApp/ViewModel/VadozDisplaySnapshot.h"

#include <QObject>

namespace velquin {

class ClipboardWriting;
class FocusedPaneContent;
class InteractionActionShelf;
class VadozFocusedSurface;
class VadozModel;

// Fills the focused surface's slots: the card body once, and whichever shelf the surface picks,
// built afresh for each new prompt or agent and kept in step with the model in between.
class FocusedSurfaceSlots : public QObject {
    Q_OBJECT

public:
    FocusedSurfaceSlots(VadozFocusedSurface &surface, VadozModel &model, ClipboardWriting *clipboard);

    // Call before the surface's own setSnapshot, so a new shelf sees the new item.
    void setSnapshot(const VadozDisplaySnapshot &snapshot);
    FocusedPaneContent *content() const { return m_content; }

public slots:
    void refresh();

private:
    void placeShelf(const FocusedSurfaceLayout::Shelf &shelf);

    VadozFocusedSurface &m_surface;
    VadozModel &m_model;
    FocusedPaneContent *m_content;
    InteractionActionShelf *m_actionShelf = nullptr;
    VadozDisplaySnapshot m_snapshot;
};

} // namespace velquin
