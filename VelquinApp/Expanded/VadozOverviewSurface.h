#pragma once

#include "VelquinApp/ViewModel/VadozDisplaySnapshot.h"
#include "VelquinApp/WidgetKit/ViewTimers.h"

#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velquin {

class AttentionBoardView;
class JumpNoticeBanner;
class StatusBanner;
class UpdateNoticeBanner;
class OverviewCommands;
class UpdateCommands;
class VadozModel;

// The open vadoz showing every agent: the connection problem, the last jump, the attention board
// (its ages renewed once a second while shown) or its loading placeholder, the empty state, the shortcut warning and
// the update notice.
class VadozOverviewSurface : public QWidget {
    Q_OBJECT

public:
    VadozOverviewSurface(VadozModel &model, OverviewCommands &commands, UpdateCommands &updates, ViewTimers &timers,
                         QWidget *parent = nullptr);
    ~VadozOverviewSurface() override;

    void setSnapshot(const VadozDisplaySnapshot &snapshot);
    // The height of the content stack at `width`, paddings included.
    double contentHeight(int width) const;

    AttentionBoardView *board() const { return m_board; }
    QWidget *content() const { return m_content; }

signals:
    void contentHeightChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void tick();

    VadozModel &m_model;
    OverviewCommands &m_commands;
    ViewTimers &m_timers;
    // Rows of the last snapshot; the board draws them from the published state.
    std::size_t m_itemCount = 0;
    QScrollArea *m_scroll;
    QWidget *m_content;
    StatusBanner *m_problem;
    StatusBanner *m_discoveryProblem;
    QWidget *m_staleLine;
    QLabel *m_staleText;
    JumpNoticeBanner *m_jump;
    QWidget *m_placeholder;
    AttentionBoardView *m_board;
    QWidget *m_empty;
    StatusBanner *m_shortcutWarning;
    StatusBanner *m_update;
    UpdateNoticeBanner *m_updateAdvice;
    std::optional<ViewTimers::CallID> m_tick;
};

} // namespace velquin
