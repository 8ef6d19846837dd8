#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/State/HardFloorVerdict.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velquin {

class CardCommands;
class VadozModel;

// The control row under a prompt with a hard floor: the confirmation field, Clear, Deny, and the
// approve button or the armed line.
class HardFloorActions : public QWidget {
    Q_OBJECT

public:
    explicit HardFloorActions(VadozModel &model, CardCommands &commands, QWidget *parent = nullptr);
    void set(const HardFloorVerdict &floor, bool isApproval, PaneInteractionPhase phase);
    // Reads the model again (typed text, armed state).
    void refresh();

    QLineEdit *field() const { return m_field; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *denyButton() const { return m_deny; }
    QPushButton *approveButton() const { return m_approve; }
    QLabel *armedLine() const { return m_armedLine; }

    // The confirmation field and the Deny button as every hard-floor row shows them, for the rows
    // that lay them out differently (the escalation shelf).
    static QLineEdit *makeConfirmationField(QWidget *parent);
    static QPushButton *makeDenyButton(QWidget *parent);

private:
    VadozModel &m_model;
    CardCommands &m_commands;
    DrawnPrompt m_drawn;
    HardFloorVerdict m_floor;
    bool m_isApproval = true;
    PaneInteractionPhase m_phase = PaneInteractionPhase::idle;
    QLineEdit *m_field;
    QPushButton *m_clear;
    QWidget *m_actionLine;
    QPushButton *m_deny;
    QPushButton *m_approve;
    QLabel *m_armedLine;
};

} // namespace velquin
