#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "VelquinApp/ViewModel/EscalationCardModel.h"

#include <QWidget>

#include <map>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velquin {

class ClipboardWriting;
class HardFloorConfirmView;
class PiChoiceRow;
class StyledRunsLabel;
class CardCommands;
class EscalationCommands;
class VadozModel;

// The body of the focused card for a worker's question escalated to the user: who asks, the
// question, its status, and the options, the sent answer or why it cannot be answered here.
class EscalationCardView : public QWidget {
    Q_OBJECT

public:
    EscalationCardView(VadozModel &model, EscalationCommands &commands, ClipboardWriting *clipboard,
                       QWidget *parent = nullptr);
    // Draws `card` with the model's current armed, sending and error state.
    void set(const EscalationCardModel &card);

    StyledRunsLabel *workerLine() const { return m_workerLine; }
    QLabel *question() const { return m_question; }
    QLabel *outcome() const { return m_outcome; }
    QLabel *error() const { return m_error; }
    // The option rows in the order shown.
    std::vector<PiChoiceRow *> optionRows() const;

private:
    VadozModel &m_model;
    EscalationCommands &m_commands;
    DrawnPrompt m_drawn;
    EscalationCardModel m_card;
    StyledRunsLabel *m_workerLine;
    QLabel *m_header;
    QLabel *m_question;
    QLabel *m_status;
    QLabel *m_outcome;
    HardFloorConfirmView *m_floor;
    QVBoxLayout *m_options;
    // Kept by option index, so a row survives re-renders.
    std::map<std::int64_t, PiChoiceRow *> m_rows;
    std::map<std::int64_t, std::string> m_rowAnswers; // what each row's click sends, by option index
    std::vector<std::int64_t> m_shownOrder;
    QWidget *m_errorRow;
    QLabel *m_error;
};

// The shelf under an answerable escalation card: the typed confirmation with Deny under a hard
// floor, the free-text answer with Send, and where the answer goes.
class EscalationShelf : public QWidget {
    Q_OBJECT

public:
    EscalationShelf(VadozModel &model, EscalationCommands &commands, CardCommands &card, QWidget *parent = nullptr);
    void set(const EscalationCardModel &card);

    QLineEdit *floorField() const { return m_floorField; }
    QPushButton *denyButton() const { return m_deny; }
    QLineEdit *answerField() const { return m_answer; }
    QPushButton *sendButton() const { return m_send; }
    StyledRunsLabel *originLine() const { return m_origin; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    VadozModel &m_model;
    EscalationCommands &m_commands;
    CardCommands &m_card;
    DrawnPrompt m_drawn;
    EscalationCardModel m_shown;
    bool m_hasFloor = false;
    QWidget *m_floorRow;
    QLineEdit *m_floorField;
    QPushButton *m_deny;
    QLineEdit *m_answer;
    QPushButton *m_send;
    StyledRunsLabel *m_origin;
};

} // namespace velquin
