#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace velquin {

class BusyIndicator;
class CardCommands;
class VadozModel;

// Says the agent is working and offers one control, "Interrupt Agent", which after a confirmation
// in the shelf itself sends Escape once through the model. The confirmation is part of the shelf,
// never a nested event loop, and starts closed for every new agent.
class WorkingAgentActionShelf : public QWidget {
    Q_OBJECT

public:
    WorkingAgentActionShelf(VadozModel &model, CardCommands &commands, InteractionAttentionDisplayModel item,
                            QWidget *parent = nullptr);

    // A row of another agent closes an open confirmation.
    void setItem(InteractionAttentionDisplayModel item);
    bool isConfirmingInterrupt() const { return m_confirming; }

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setConfirming(bool confirming);

    VadozModel &m_model;
    CardCommands &m_commands;
    InteractionAttentionDisplayModel m_item;
    bool m_confirming = false;
    BusyIndicator *m_spinner;
    QPushButton *m_interrupt;
    QLabel *m_error;
    QWidget *m_confirmation;
    QLabel *m_confirmMessage;
};

} // namespace velquin
