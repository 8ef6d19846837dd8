#pragma once

#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "VelquinApp/Expanded/FocusedSurfaceLayout.h"
#include "VelquinApp/ViewModel/VadozDisplaySnapshot.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velquin {

class AttentionNote;
class ClipboardWriting;
class EscalationCardView;
class EscalationShelf;
class FocusedSessionHeader;
class GoneCardView;
class JumpNoticeBanner;
class StatusBanner;
class CardCommands;
class EscalationCommands;
class VadozModel;

// The card of one agent: what it shows and which single shelf is pinned under it. The prompt's
// own views (the pane content and the four answer shelves) are built elsewhere and plugged into
// their slots; the surface shows the slot its decision picks and hides the rest.
class VadozFocusedSurface : public QWidget {
    Q_OBJECT

public:
    enum class Slot {
        focusedPaneContent,
        interactionActionShelf,
        terminalFallbackShelf,
        idlePromptShelf,
        workingAgentActionShelf,
    };

    VadozFocusedSurface(VadozModel &model, CardCommands &commands, EscalationCommands &escalations,
                        ClipboardWriting *clipboard, QWidget *parent = nullptr);

    void setSnapshot(const VadozDisplaySnapshot &snapshot);
    // Puts a view in a slot (owned from now on); null empties it.
    void setSlot(Slot slot, QWidget *view);
    QWidget *slotView(Slot slot) const;

    // What the surface decided on the last refresh.
    const std::vector<FocusedSurfaceLayout::Element> &contentElements() const { return m_elements; }
    const FocusedSurfaceLayout::Shelf &shelf() const { return m_shelf; }

    double contentHeight(int width) const;
    // Zero without a shelf; the divider counts.
    double shelfHeight(int width) const;

    EscalationCardView *escalationCard() const { return m_escalationCard; }
    EscalationShelf *escalationShelf() const { return m_escalationShelf; }
    FocusedSessionHeader *sessionHeader() const { return m_header; }

signals:
    void contentHeightChanged();
    // A shelf of another kind or identity was chosen: slot owners rebuild theirs for it.
    void shelfChanged(const FocusedSurfaceLayout::Shelf &shelf);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    QWidget *slotHolder(Slot slot) const;

    VadozModel &m_model;
    CardCommands &m_commands;
    // The card draws the selected row only; the other rows are never copied here.
    std::optional<InteractionAttentionDisplayModel> m_selectedItem;
    std::vector<FocusedSurfaceLayout::Element> m_elements;
    FocusedSurfaceLayout::Shelf m_shelf;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QWidget *m_loading;
    GoneCardView *m_gone;
    JumpNoticeBanner *m_jump;
    FocusedSessionHeader *m_header;
    StatusBanner *m_refusal;
    // Why the last press sent nothing: over the shelf, so no answer moves from under the pointer.
    QWidget *m_pressNoticeRow;
    StatusBanner *m_pressNotice;
    AttentionNote *m_receipt;
    EscalationCardView *m_escalationCard;
    QWidget *m_paneContentHolder;
    QWidget *m_shelfArea;
    QWidget *m_backRow;
    QWidget *m_hideRow;
    EscalationShelf *m_escalationShelf;
    QWidget *m_shelfHolders[4];
    // A view inside the card or the shelf changed its own size (a disclosure opened, a row came or
    // went without a model change): the heights are measured again, once per turn.
    ChangeCoalescer m_remeasure{this, [this] { emit contentHeightChanged(); }};
};

} // namespace velquin
