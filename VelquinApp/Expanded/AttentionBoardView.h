#pragma once

#include "VelquinApp/ViewModel/AttentionBoard.h"

#include <QWidget>

#include <map>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velquin {

class BoardRowView;
class StaleRowView;
class OverviewCommands;
class VadozModel;

// The overview's list of every agent, in up to four sections and a footer. Rows are kept by their
// item's id across boards, so the hovered row stays hovered when the board is rebuilt.
class AttentionBoardView : public QWidget {
    Q_OBJECT

public:
    explicit AttentionBoardView(VadozModel &model, OverviewCommands &commands, QWidget *parent = nullptr);

    void setBoard(const AttentionBoard &board);
    const AttentionBoard &board() const { return m_board; }
    const std::optional<std::string> &hoveredID() const { return m_hoveredID; }
    // Hover changes as the pointer reports them (enter before the late leave of the previous row).
    void rowHovered(const std::string &rowID, bool entered);

private:
    void rebuild();
    QLabel *sectionTitle(int index);

    VadozModel &m_model;
    OverviewCommands &m_commands;
    AttentionBoard m_board;
    std::optional<std::string> m_hoveredID;
    QVBoxLayout *m_stack;
    std::map<std::string, BoardRowView *> m_rows;
    std::map<std::string, StaleRowView *> m_staleRows;
    QLabel *m_titles[4];
    QWidget *m_footer;
    QLabel *m_footerText;
    QPushButton *m_staleButton;
};

} // namespace velquin
