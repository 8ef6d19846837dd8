#pragma once

#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/InteractionDetailState.h"

namespace velquin {

// One numbered answer of a question flow: number, label, description, a recommended badge and the
// user's shortcut; outlined in the done colour when recommended.
class PiChoiceRow : public RoundedPanel {
    Q_OBJECT

public:
    explicit PiChoiceRow(const QuestionChoiceButton &choice, QWidget *parent = nullptr);
};

} // namespace velquin
