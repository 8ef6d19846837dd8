/*
 * Shows the launch-at-login step from a state derived from the model's login status. updateState
 * stores a new state and returns true when it differs; build reads that stored state to create the
 * header and the permission block.
 */
#include "VelquinApp/Onboarding/LoginStep.h"

#include "VelquinApp/Onboarding/OBPermission.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"

#include <QVBoxLayout>

namespace velquin {

LoginStep::LoginStep(OnboardingModel &model, QWidget *parent) : SetupStepBody(model, parent)
{
    setObjectName(QStringLiteral("LoginStep"));
    refresh();
}

bool LoginStep::updateState()
{
    LoginStepState state = loginStepState(model()->login());
    if (state == m_state)
        return false;
    m_state = std::move(state);
    return true;
}

void LoginStep::build(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    column->addWidget(SetupStepViews::header(m_state.header, content));
    OBPermission *block = SetupStepViews::permission(*model(), m_state.permission, content);
    block->setObjectName(QStringLiteral("loginPermission"));
    column->addWidget(block);
}

} // namespace velquin
