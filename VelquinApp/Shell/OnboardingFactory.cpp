/*
 * Assembles the services of an onboarding model from the application's parts, creating the
 * session, login-item and command-runner services itself. The parts are taken by value and emptied
 * on the way, so code that reads a member must come before the line that moves it.
 */
#include "VelquinApp/Shell/OnboardingFactory.h"

#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "Platform/Desktop/URLOpening.h"
#include "Platform/Desktop/XDGAutostartLoginItem.h"
#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/SetupLoginItem.h"
#include "VelquinApp/Onboarding/VadozOnboardingSessions.h"
#include "VelquinApp/Settings/Settings.h"

#include <QString>
#include <QUrl>

namespace velquin {

std::unique_ptr<OnboardingModel> makeOnboardingModel(OnboardingParts parts)
{
    // Where the person manages autostart entries: the folder that holds ours.
    const std::string autostartFolder =
        XDGAutostartLoginItem::defaultEntryPath(parts.environment).parent_path().string();
    // A copy, because parts.urlOpener is moved into the services further down while the login item
    // needs it too. The folder above is likewise worked out before the environment is moved.
    std::shared_ptr<URLOpening> opener = parts.urlOpener;
    // Both values are captured by copy, since the callback can run after this function has
    // returned.
    auto openAutostartFolder = [opener, autostartFolder] {
        if (opener)
            opener->openURL(QUrl::fromLocalFile(QString::fromStdString(autostartFolder)).toString().toStdString());
    };

    OnboardingModel::Services services;
    services.settings = parts.settings;
    services.sessions = std::make_shared<VadozOnboardingSessions>(parts.viewModel);
    services.installer = std::move(parts.installer);
    services.notifications = parts.notifications;
    services.loginItem =
        std::make_shared<SystemLoginItem>(parts.settings, std::move(parts.loginItem), std::move(openAutostartFolder));
    services.hotkeys = parts.hotkeys;
    services.urlOpener = std::move(parts.urlOpener);
    services.clipboard = std::move(parts.clipboard);
    services.commandRunner = std::make_shared<ProcessCommandRunner>();
    services.environment = std::move(parts.environment);
    auto model = std::make_unique<OnboardingModel>(std::move(services));
    model->refreshLocalFacts();
    return model;
}

} // namespace velquin
