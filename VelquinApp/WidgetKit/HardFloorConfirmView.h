#pragma once

#include "HerdrClient/State/HardFloorVerdict.h"

#include <QFrame>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace velquin {

class ClipboardWriting;
class StyledRunsLabel;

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

} // namespace velquin
