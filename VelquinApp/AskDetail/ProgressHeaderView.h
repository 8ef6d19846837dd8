#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "VelquinApp/AskDetail/ProgressHeaderState.h"

#include <QAbstractButton>
#include <QWidget>

namespace velquin {

class CardCommands;

// A 6 pt dot centred in a 14 pt square that takes the clicks.
class StepDotButton : public QAbstractButton {
    Q_OBJECT

public:
    StepDotButton(const StepDot &dot, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

// The plain layout's first line: the question counter, then one dot per step.
class ProgressHeaderView : public QWidget {
    Q_OBJECT

public:
    // The step dots answer `drawn`, the prompt whose steps they show.
    ProgressHeaderView(CardCommands &commands, DrawnPrompt drawn, const ProgressHeaderState &state,
                       QWidget *parent = nullptr);
};

} // namespace velquin
