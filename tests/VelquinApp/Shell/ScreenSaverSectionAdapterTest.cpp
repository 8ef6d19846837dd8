#include "VelquinApp/Shell/ScreenSaverSectionAdapter.h"

#include "VelquinApp/ScreenSave/ScreenSaverInstaller.h"
#include "VelquinApp/ScreenSave/SystemScreenSaverAutomation.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/SettingsView.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

namespace velquin {
namespace {

using Install = ScreenSaverSectionState::Install;
using Automation = ScreenSaverSectionState::Automation;

// Every check finds the screen saver answering through xdg-screensaver.
class AnsweringScreenSaver final : public ScreenSaverActivating {
public:
    Task<ScreenSaverActivation> activate() override { co_return ScreenSaverActivation::success("xdg-screensaver"); }
    Task<ScreenSaverActivation> probe() override
    {
        ++probes;
        co_return ScreenSaverActivation::success("xdg-screensaver");
    }
    bool openSettings() override { return false; }
    int probes = 0;
};

class ScreenSaverSectionAdapterTest : public testing::Test {
protected:
    ScreenSaverSectionAdapterTest()
    {
        ScreenSaverInstaller::Services services;
        services.source = folder.path() / "velquin-screensaver";
        services.sourceVersion = "1.0";
        services.installed = folder.path() / "installed" / "velquin-screensaver";
        services.preferences = folder.path() / ".xscreensaver";
        services.hostInstalled = [] { return true; };
        adapter = std::make_shared<ScreenSaverSectionAdapter>(std::make_unique<ScreenSaverInstaller>(services),
                                                              &automation, nullptr);
        SettingsView::Inputs inputs;
        inputs.settings = &settings;
        inputs.screenSaver = adapter;
        view = std::make_unique<SettingsView>(std::move(inputs));
    }

    void showAgain()
    {
        view->hide();
        view->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return automation.state() == ScreenSaverAutomationState::authorized; }));
    }

    test::TemporaryFolder folder{"vq-saver-section"};
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    std::shared_ptr<AnsweringScreenSaver> screenSaver = std::make_shared<AnsweringScreenSaver>();
    SystemScreenSaverAutomation automation{screenSaver};
    std::shared_ptr<ScreenSaverSectionAdapter> adapter;
    std::unique_ptr<SettingsView> view;
};

// The window lives for the run: what it says of the installed program and of the screen saver is
// looked at again each time it is shown, so a change made meanwhile, or a new run, reads true.
TEST_F(ScreenSaverSectionAdapterTest, EachShowingLooksAtTheInstallAgainAndRechecksTheScreenSaver)
{
    settings.setScreenSaverExtraEnabled(true);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return automation.state() == ScreenSaverAutomationState::authorized; }));
    EXPECT_EQ(adapter->sectionState().install, Install::sourceUnavailable);
    EXPECT_EQ(adapter->sectionState().automation, Automation::authorized);
    EXPECT_EQ(adapter->sectionState().automationMessage,
              "xdg-screensaver answers, so Velquin can start the screen saver.")
        << "a fresh run checks again instead of reading \"Not checked\"";
    EXPECT_EQ(screenSaver->probes, 1);

    // The program to install appears while the window is closed.
    std::ofstream(folder.path() / "velquin-screensaver") << "#!/bin/sh\n";
    std::filesystem::permissions(folder.path() / "velquin-screensaver", std::filesystem::perms::owner_all);
    showAgain();
    EXPECT_EQ(adapter->sectionState().install, Install::notInstalled);
    EXPECT_EQ(screenSaver->probes, 2);

    // With the extra off its section is gone, and nothing asks the screen saver.
    settings.setScreenSaverExtraEnabled(false);
    showAgain();
    EXPECT_EQ(screenSaver->probes, 2);
}

} // namespace
} // namespace velquin
