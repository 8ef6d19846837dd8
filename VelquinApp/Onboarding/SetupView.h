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

    SetupRail *rail() const { return m_rail; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *body() const { return m_body; }
    QWidget *footer() const { return m_footer; }
    // The footer row as it is shown.
    const SetupFooterRow &footerRow() const { return m_footerRow; }

    // Reads the model again: a new step swaps the body; a changed footer row is rebuilt.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void showBody(SetupStep step);
    void showFooter(SetupFooterRow row);
    // The controls Tab visits, in reading order: the body's, then the footer's left to right.
    std::vector<QWidget *> tabOrder() const;

    QPointer<OnboardingModel> m_model;
    BodyFactory m_bodies;
    SetupRail *m_rail;
    QScrollArea *m_scroll;
    QVBoxLayout *m_content;
    QWidget *m_body = nullptr;
    std::optional<SetupStep> m_shownStep;
    QWidget *m_footer;
    QHBoxLayout *m_footerLayout;
    SetupFooterRow m_footerRow;
    bool m_footerShown = false;
};

} // namespace velquin
