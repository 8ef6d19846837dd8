#pragma once

#include "VelquinApp/Onboarding/SetupFooter.h"
#include "VelquinApp/Onboarding/SetupStep.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace velquin {

class OBButton;
class OnboardingModel;
class SetupRail;

// The footer bar under a step: draws one footer row, marking its enabled primary button as the one
// Return presses. It keeps its height whether or not the row holds a button.
class SetupFooterBar : public QWidget {
    Q_OBJECT

public:
    explicit SetupFooterBar(OnboardingModel &model, QWidget *parent = nullptr);

    // Rebuilds the bar when the row differs from the one shown.
    void showRow(SetupFooterRow row);
    const SetupFooterRow &row() const { return m_row; }
    // The controls in the bar, leading to trailing.
    std::vector<QWidget *> controls() const;

private:
    QPointer<OnboardingModel> m_model;
    QHBoxLayout *m_layout;
    SetupFooterRow m_row;
    bool m_shown = false;
};

// The whole content of the setup wizard's window: a fixed, dark, two-column pane with the step rail
// on the left and, on the right, the current step's body scrolling above a footer bar that holds
// the wizard's forward buttons. The rail and the footer stay put while a long body scrolls. Return
// presses the footer's enabled primary button; Tab goes through the body and then the footer.
class SetupView : public QWidget {
    Q_OBJECT

public:
    // Makes the body of every step but the welcome step; none shows an empty body.
    using BodyFactory = std::function<QWidget *(SetupStep, QWidget *parent)>;

    static constexpr int fixedWidth = 900;
    static constexpr int fixedHeight = 642;

    SetupView(OnboardingModel &model, BodyFactory bodies, QWidget *parent = nullptr);
    // With the real step bodies.
    explicit SetupView(OnboardingModel &model, QWidget *parent = nullptr);

    SetupRail *rail() const { return m_rail; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *body() const { return m_body; }
    SetupFooterBar *footer() const { return m_footer; }

    // Reads the model again: a new step swaps the body; a changed footer row is rebuilt.
    void refresh();

    // What a window opening beside the wizard leaves in view, in this view's coordinates: the
    // step rail, and the column above the end of the step's title.
    std::vector<QRect> keptInSight() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void showBody(SetupStep step);
    // The controls Tab visits, in reading order: the body's, then the footer's left to right.
    std::vector<QWidget *> tabOrder() const;

    QPointer<OnboardingModel> m_model;
    BodyFactory m_bodies;
    SetupRail *m_rail;
    QScrollArea *m_scroll;
    QVBoxLayout *m_content;
    QWidget *m_body = nullptr;
    std::optional<SetupStep> m_shownStep;
    SetupFooterBar *m_footer;
};

} // namespace velquin
