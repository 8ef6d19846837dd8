#pragma once

#include "HerdrClient/Protocol/SocketPath.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace velquin {

class AgentHotKeys;
class NotificationAuthorizing;
class OnboardingWindowController;
class VadozViewModel;

// What start-up sees of the UI-automation hooks. Start-up reaches them only through this
// interface and the factory below, so a build that sets no factory links none of their code.
class UITestHooking {
public:
    virtual ~UITestHooking() = default;

    // The run shows no panel, no tray icon and opens no window by itself.
    virtual bool isHeadless() const = 0;
    // The simulated notification permission the setup wizard is to ask instead of the real one;
    // none unless "VELQUIN_PI_FAKE_NOTIFICATIONS" is set.
    virtual NotificationAuthorizing *notificationAuthorizer() const = 0;
    // The agent hot keys that "shortcut-carbon" presses; none until start-up has built them.
    virtual void setAgentHotKeys(AgentHotKeys *hotKeys) = 0;
    // The setup windows' controller, held weakly; none until start-up has built onboarding.
    virtual void setOnboarding(QPointer<OnboardingWindowController> onboarding) = 0;
};

// Builds the hooks over the view model when the environment switches them on, or gives none.
using UITestHooksFactory =
    std::function<std::unique_ptr<UITestHooking>(VadozViewModel &model, const SocketPath::Environment &environment)>;

} // namespace velquin
