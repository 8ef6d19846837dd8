#pragma once

#include "VelquinApp/Expanded/AttentionBoardLayout.h"
#include "VelquinApp/ViewModel/AttentionBoard.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace velquin {

class BoardRowView;
class StaleRowView;
class OverviewCommands;
class VadozModel;

// The overview's list of every agent, in up to four sections and a footer. The board is as tall as
// all its rows, but only the rows in sight have widgets: a bounded set recycled as the board
// scrolls, so thousands of agents cost a screenful of widgets. Rows are kept by their item's id
// across boards, so the hovered row stays hovered when the board is rebuilt.
class AttentionBoardView : public QWidget {
    Q_OBJECT

public:
    explicit AttentionBoardView(VadozModel &model, OverviewCommands &commands, QWidget *parent = nullptr);
    ~AttentionBoardView() override;

    void setBoard(const AttentionBoard &board);
    void setBoard(AttentionBoard &&board);
    const AttentionBoard &board() const { return m_board; }
    const std::optional<std::string> &hoveredID() const { return m_hoveredID; }
    // Hover changes as the pointer reports them (enter before the late leave of the previous row).
    void rowHovered(const std::string &rowID, bool entered);
    // The scroll area the board sits in: its viewport decides which rows are in sight. Without
    // one, the board's own visible part does.
    void followScrollArea(QScrollArea *area);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void boardChanged();
    const std::vector<AttentionBoardLayout::Placement> &placementsAt(int width) const;
    int rowHeight(bool hasMeta) const;
    QRect shownArea() const;
    // Gives the rows in sight their widgets and puts titles and footer in place. Runs when the
    // board, the size or the scroll position changes, never while painting.
    void placeRows();
    BoardRowView *rowView(const std::string &id);
    StaleRowView *staleView(const std::string &id);
    void keepTabOrder(const std::vector<BoardRowView *> &shown);

    VadozModel &m_model;
    OverviewCommands &m_commands;
    AttentionBoard m_board;
    bool m_showsStale = false;
    std::vector<AttentionBoardLayout::Section> m_sections;
    std::optional<std::string> m_hoveredID;

    struct PlacementCache {
        int width = -1;
        std::uint64_t generation = 0;
        std::vector<AttentionBoardLayout::Placement> placements;
    };
    mutable PlacementCache m_placementCache;
    std::uint64_t m_generation = 1;
    mutable int m_rowHeights[2] = {-1, -1};
    mutable std::unique_ptr<StaleRowView> m_staleProbe;

    std::map<std::string, BoardRowView *> m_rows;
    std::vector<BoardRowView *> m_spareRows;
    std::map<std::string, StaleRowView *> m_staleRows;
    std::vector<StaleRowView *> m_spareStale;
    std::vector<BoardRowView *> m_tabOrder;
    QLabel *m_titles[4];
    QWidget *m_footer;
    QLabel *m_footerText;
    QPushButton *m_staleButton;
    // The followed scroll area's viewport and the content it moves.
    QPointer<QWidget> m_viewport;
    QPointer<QWidget> m_scrolledContent;
};

} // namespace velquin
