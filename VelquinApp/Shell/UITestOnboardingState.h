#pragma once

#include <QJsonObject>

namespace velquin {

class AgentHotKeys;
class OnboardingModel;
class VadozViewModel;

// The dump's "onboarding" object: where the setup wizard stands and what the permissions page
// and the upgrade notice know, for an automation driver. Main thread only.
namespace UITestOnboardingState {

// `hotKeys` are the agent hot keys the model works with, when there are any.
QJsonObject object(const OnboardingModel &onboarding, const VadozViewModel &model, const AgentHotKeys *hotKeys);

} // namespace UITestOnboardingState

} // namespace velquin
