#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "VelquinApp/Expanded/FocusedPaneContentLayout.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace velquin {

class AttentionNote;
class ClipboardWriting;
class HardFloorConfirmView;
class InteractionDetailView;
class StaleDraftBanner;
class StatusBanner;
class CardCommands;
class VadozModel;
class WorkingOutputPreview;

// The focused card's body for the selected agent: the live prompt with its notices while it is
// blocked, its recent output while it works, its summary once done, an invitation while idle.
class FocusedPaneContent : public QWidget {
    Q_OBJECT

public:
    // `clipboard` may be null: the copy buttons then do nothing.
    FocusedPaneContent(VadozModel &model, CardCommands &commands, ClipboardWriting *clipboard,
                       QWidget *parent = nullptr);
    ~FocusedPaneContent() override;

    void setItem(std::optional<InteractionAttentionDisplayModel> item);
    // The blocked branch's elements as last shown; empty for the other branches.
    const std::vector<FocusedPaneContentLayout::Element> &blockedElements() const { return m_elements; }
    InteractionDetailView *detailView() const { return m_detail; }

public slots:
    void refresh();

private:
    void showBlocked(const InteractionAttentionDisplayModel &item);
    void showDetail(const InteractionAttentionDisplayModel &item, const PaneInteractionState &state);
    void bringCardTopIntoView();

    VadozModel &m_model;
    CardCommands &m_commands;
    std::unique_ptr<ClipboardWriting> m_ownClipboard;
    ClipboardWriting *m_clipboard;
    std::optional<InteractionAttentionDisplayModel> m_item;
    std::vector<FocusedPaneContentLayout::Element> m_elements;
    AttentionNote *m_changedNote;
    QWidget *m_reReadRow;
    StaleDraftBanner *m_staleDraft;
    InteractionDetailView *m_detail = nullptr;
    HardFloorConfirmView *m_floorConfirm = nullptr;
    QLabel *m_reading;
    QLabel *m_noStructured;
    StatusBanner *m_error;
    WorkingOutputPreview *m_working = nullptr;
    QLabel *m_summary;
    QWidget *m_idle;
    QLabel *m_noPending;
};

} // namespace velquin
