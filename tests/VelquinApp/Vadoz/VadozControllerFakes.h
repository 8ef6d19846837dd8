#pragma once

#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/Vadoz/VadozWindowController.h"

#include <memory>

namespace velquin::test {

// A window controller over fakes of everything it asks of the desktop, for the fixtures that
// drive the real panel. The controller is made last and so goes first.
struct VadozControllerFakes {
    // Made, not started: each fixture starts what its tests observe.
    void makeController()
    {
        controller = std::make_unique<VadozWindowController>(
            model, model, settings, VadozWindowController::Services{&screens, &windows, &motion, &clicks, &timers});
    }

    FakeViewTimers timers;
    FakeVadozModel model;
    FakeScreens screens;
    FakeDesktopWindows windows;
    FakeReduceMotion motion;
    FakeClicks clicks;
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    std::unique_ptr<VadozWindowController> controller;
};

} // namespace velquin::test
