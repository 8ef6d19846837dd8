#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"

#include <QWidget>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace velquin {

class CardCommands;
class VadozModel;

// The one-line answer field bound to the model's reply draft, and its Submit button. Return or
// Submit hands the trimmed draft, turned into an intent by `submit`, to the answer path. While its
// prompt settles on the screen Submit is drawn off and Return is left to the answer path's gate.
class TextEntryRow : public QWidget {
    Q_OBJECT

public:
    using Submit = std::function<InteractionResponseIntent(std::string trimmed)>;

    // `drawn` is the prompt the field belongs to, which its text answers.
    TextEntryRow(VadozModel &model, CardCommands &commands, DrawnPrompt drawn, PaneInteractionPhase phase,
                 Submit submit, QWidget *parent = nullptr);

    // Shows the model's draft (keeping the cursor while it is the text already shown) and whether
    // the prompt still settles.
    void refresh();

private:
    void submitText();

    VadozModel &m_model;
    CardCommands &m_commands;
    DrawnPrompt m_drawn;
    PaneInteractionPhase m_phase;
    Submit m_submit;
    QLineEdit *m_field;
    QPushButton *m_button;
};

} // namespace velquin
