#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/Sessions/SelfTestPrompt.h"
#include "VelquinApp/Shell/AppLaunchMode.h"
#include "VelquinApp/Shell/ApplicationMain.h"
#ifdef VELQUIN_UI_HOOKS
#include "VelquinApp/Shell/UITestHooks.h"
#endif

#include <string>
#include <utility>
#include <vector>

namespace {

// The terminal half of the setup self-test. It runs instead of the application: no application
// object, no settings, no window, since the pane it runs in may have no display.
int runSelfTestPrompt(const std::string &resultPath)
{
    velquin::SelfTestPrompt::Environment environment =
        velquin::SelfTestPrompt::Environment::current(resultPath, velquin::SocketPath::processEnvironment());
    velquin::ProcessCommandRunner runner;
    velquin::SelfTestPrompt prompt(std::move(environment), runner, velquin::SelfTestPrompt::makeID());
    return prompt.run();
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    const velquin::AppLaunchMode launchMode = velquin::AppLaunchMode::fromArguments(arguments);
    switch (launchMode.kind()) {
    case velquin::AppLaunchMode::Kind::selfTestPrompt: return runSelfTestPrompt(launchMode.resultPath());
    case velquin::AppLaunchMode::Kind::normal:
    case velquin::AppLaunchMode::Kind::screenSave: break;
    }
#ifdef VELQUIN_UI_HOOKS
    // Only this program, built with the UI-automation option, links the hooks at all.
    return velquin::runApplication(argc, argv, launchMode, &velquin::UITestHooks::make);
#else
    return velquin::runApplication(argc, argv, launchMode);
#endif
}
