#pragma once

#include "VelquinApp/Onboarding/SetupStepContent.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace velquin {

class OBChecks;
class OBPermission;
class OnboardingModel;

// The frame of one wizard step's body: it follows the onboarding model and builds its content anew
// only when what the step shows has changed, keeping the keyboard focus on the control of the same
// name. Steps that show facts about the connected sessions also look at them once a second while
// they are shown, since the sessions publish no change of their own.
class SetupStepBody : public QWidget {
    Q_OBJECT

public:
    // Builds what the step shows now.
    void refresh();

protected:
    SetupStepBody(OnboardingModel &model, QWidget *parent);

    // Recomputes what the step shows; true when it differs from what is built.
    virtual bool updateState() = 0;
    // Adds the step's children, top to bottom, to the fresh content column.
    virtual void build(QVBoxLayout *column) = 0;

    void followSessions();
    OnboardingModel *model() const;

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();

    QPointer<OnboardingModel> m_model;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QTimer m_sessionsPoll;
    bool m_followsSessions = false;
};

// Kit views made from the step content values.
namespace SetupStepViews {

QWidget *header(const StepHeaderContent &content, QWidget *parent);
// A check row's value: one label, runs in their faces, or the grey placeholder bar.
QWidget *checkValue(const CheckValue &value);
OBChecks *checks(const std::vector<CheckRowContent> &rows, QWidget *parent);
QWidget *control(OnboardingModel &model, const StepControl &control, QWidget *parent);
OBPermission *permission(OnboardingModel &model, const PermissionContent &content, QWidget *parent);
// A text of a card: 12.5 pixels, wrapping, in `colour`.
QWidget *cardText(const std::string &text, const QColor &colour, QWidget *parent);
// `child` with `top` pixels of space above it.
QWidget *padded(QWidget *child, int top, QWidget *parent);

} // namespace SetupStepViews

} // namespace velquin
