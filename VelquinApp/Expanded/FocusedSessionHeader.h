#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace velquin {

class StyledRunsLabel;
class CardCommands;
class VadozModel;

// The mode button of the focused card: shown only for agents whose mode can be cycled, disabled
// while the model cannot cycle it now.
class AgentModeControl : public QWidget {
    Q_OBJECT

public:
    explicit AgentModeControl(VadozModel &model, CardCommands &commands, QWidget *parent = nullptr);
    void refresh();
    QPushButton *button() const { return m_button; }

private:
    VadozModel &m_model;
    CardCommands &m_commands;
    QPushButton *m_button;
};

// The first row of the focused card: status dot, the agent's title and subtitle, the last work
// line of a pi prompt, its ages, the mode control and Jump.
class FocusedSessionHeader : public QWidget {
    Q_OBJECT

public:
    explicit FocusedSessionHeader(VadozModel &model, CardCommands &commands, QWidget *parent = nullptr);
    void set(const InteractionAttentionDisplayModel &item);

    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    StyledRunsLabel *lastWork() const { return m_lastWork; }
    QWidget *dot() const { return m_dot; }
    AgentModeControl *modeControl() const { return m_mode; }
    QColor dotColour() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    VadozModel &m_model;
    CardCommands &m_commands;
    std::optional<InteractionAttentionDisplayModel> m_item;
    QWidget *m_dot;
    QLabel *m_title;
    QLabel *m_subtitle;
    StyledRunsLabel *m_lastWork;
    QLabel *m_elapsed;
    QLabel *m_freshness;
    AgentModeControl *m_mode;
    QPushButton *m_jump;
};

} // namespace velquin
