#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/State/HardFloorVerdict.h"
#include "VelquinApp/AskDetail/AnswerShelfLayout.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velquin {

class HardFloorActions;
class TerminalFallbackDisclosure;
class CardCommands;
class VadozModel;

struct InteractionActionShelfInput {
    InteractionActionShelfInput(PendingInteraction interaction, PaneInteractionPhase phase = PaneInteractionPhase::idle,
                                std::optional<HardFloorVerdict> floor = std::nullopt, bool isPi = false)
        : interaction(std::move(interaction)), phase(phase), floor(std::move(floor)), isPi(isPi)
    {
    }

    PendingInteraction interaction;
    PaneInteractionPhase phase = PaneInteractionPhase::idle;
    std::optional<HardFloorVerdict> floor;
    bool isPi = false;
    // The prompt has not been on the screen for the settle time yet.
    bool settling = false;

    // The phase the answer controls follow: a prompt still settling takes no answer, as one being
    // read takes none, so they are drawn disabled in place; the phase line keeps the real phase.
    PaneInteractionPhase answerPhase() const { return settling ? PaneInteractionPhase::reading : phase; }

    AnswerShelfLayout::Input layoutInput() const { return {interaction, phase, floor.has_value(), isPi}; }
    friend bool operator==(const InteractionActionShelfInput &, const InteractionActionShelfInput &) = default;
};

// The answer controls pinned under a read prompt: the hard-floor row, one group (pi, approval,
// context composer or question row), the terminal fold-out and the phase line. A new prompt
// gets a new shelf; the same prompt in another phase is updated in place.
class InteractionActionShelf : public QWidget {
    Q_OBJECT

public:
    InteractionActionShelf(VadozModel &model, CardCommands &commands, InteractionActionShelfInput input,
                           QWidget *parent = nullptr);

    void setInput(InteractionActionShelfInput input);
    const InteractionActionShelfInput &input() const { return m_input; }
    AnswerShelfLayout::Group group() const { return m_group; }
    TerminalFallbackDisclosure *terminal() const { return m_terminal; }
    bool terminalExpanded() const { return m_terminalExpanded; }

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QWidget *buildApproval();
    QWidget *buildQuestion();
    QWidget *buildComposer();
    QWidget *buildPi();
    QWidget *safetyIndicator(QWidget *parent) const;
    QPushButton *moreMenu(bool includesBackToChoices, QWidget *parent);
    void submitContext();
    void submitPiText(std::int64_t choiceIndex);

    VadozModel &m_model;
    CardCommands &m_commands;
    DrawnPrompt m_drawn;
    InteractionActionShelfInput m_input;
    AnswerShelfLayout::Group m_group = AnswerShelfLayout::Group::none;
    bool m_terminalExpanded = false;
    QWidget *m_body = nullptr;
    HardFloorActions *m_floorActions = nullptr;
    TerminalFallbackDisclosure *m_terminal = nullptr;
    QLabel *m_liveNote = nullptr;
    QWidget *m_phaseRow = nullptr;
    QLabel *m_phaseText = nullptr;
    // Controls that follow the model between rebuilds.
    QLineEdit *m_contextField = nullptr;
    QPushButton *m_contextSend = nullptr;
    QWidget *m_piTextRow = nullptr;
    QLineEdit *m_piField = nullptr;
    QPushButton *m_piBack = nullptr;
    QPushButton *m_piSend = nullptr;
};

} // namespace velquin
