#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/State/HardFloorVerdict.h"

#include <QFrame>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velquin {

class ClipboardWriting;
class StyledRunsLabel;
class CardCommands;
class VadozModel;

// The warning panel of a high-risk ask: the kind of risk, the exact command with a copy button,
// where it runs, the rule that classified it, and what to type to arm it.
class HardFloorConfirmView : public QFrame {
    Q_OBJECT

public:
    // `clipboard` may be null: the copy button then does nothing.
    HardFloorConfirmView(ClipboardWriting *clipboard, QWidget *parent = nullptr);
    void set(const HardFloorVerdict &floor, const std::string &agent, const std::optional<std::string> &cwd,
             bool isApproval);

    QLabel *heading() const { return m_heading; }
    QLabel *evidence() const { return m_evidence; }
    QLabel *context() const { return m_context; }
    StyledRunsLabel *instruction() const { return m_instruction; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ClipboardWriting *m_clipboard;
    HardFloorVerdict m_floor;
    QLabel *m_headingIcon;
    QLabel *m_heading;
    QWidget *m_evidenceBox;
    QLabel *m_agentChip;
    QPushButton *m_copy;
    QLabel *m_evidence;
    QLabel *m_context;
    StyledRunsLabel *m_instruction;
};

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
