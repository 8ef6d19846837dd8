// The permissions page and the upgrade notice as widgets: fixed dark pages whose rows follow the
// model, and whose controls act through it.

#include "OnboardingFixture.h"

#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingWindowController.h"
#include "VelquinApp/Onboarding/PermissionsView.h"
#include "VelquinApp/Onboarding/SetupHeader.h"
#include "VelquinApp/Onboarding/SetupSwitchButton.h"
#include "VelquinApp/Onboarding/UpgradeNoticeView.h"
#include "VelquinApp/Shell/PiExtensionInstallerAdapter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace velquin {
namespace {

class PermissionsViewTest : public test::OnboardingFixture {
protected:
    void pump()
    {
        for (int turn = 0; turn < 4; ++turn) {
            settle();
            QApplication::processEvents();
        }
    }

    template <typename Widget>
    Widget *named(QWidget &within, const std::string &name)
    {
        Widget *found = within.findChild<Widget *>(QString::fromStdString(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::vector<std::string> badgesIn(QWidget &view, const std::string &row)
    {
        std::vector<std::string> texts;
        if (QWidget *found = named<QWidget>(view, row)) {
            for (const OBBadge *badge : found->findChildren<OBBadge *>())
                texts.push_back(badge->text().toStdString());
        }
        return texts;
    }
};

TEST_F(PermissionsViewTest, RowsFollowTheModelAndTheLaunchSwitchActsThroughIt)
{
    OnboardingModel &onboarding = makeModel();
    PermissionsView view(onboarding);
    EXPECT_EQ(view.size(), QSize(900, 642));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Velquin \u00b7 Setup & permissions"));
    EXPECT_EQ(badgesIn(view, "permissionExtension"), (std::vector<std::string>{"Not installed"}));

    named<QAbstractButton>(view, "Install extension")->click();
    pump();
    EXPECT_EQ(badgesIn(view, "permissionExtension"), (std::vector<std::string>{"Installed"}));

    auto *launch = named<SetupSwitchButton>(view, "Launch at login");
    ASSERT_NE(launch, nullptr);
    EXPECT_FALSE(launch->isOn());
    launch->click();
    pump();
    EXPECT_EQ(loginItem->writes, (std::vector<bool>{true}));
    launch = named<SetupSwitchButton>(view, "Launch at login");
    ASSERT_NE(launch, nullptr);
    EXPECT_TRUE(launch->isOn());

    // The entry removed behind our back: the switch shows what is on disk once the page reads again.
    loginItem->current = LoginItemStatus::off;
    onboarding.refreshLocalFacts();
    pump();
    EXPECT_FALSE(named<SetupSwitchButton>(view, "Launch at login")->isOn());

    loginItem->current = LoginItemStatus::unavailable;
    onboarding.refreshLocalFacts();
    pump();
    EXPECT_FALSE(named<SetupSwitchButton>(view, "Launch at login")->isEnabled());
}

TEST_F(PermissionsViewTest, SettingsChangesRedrawThePage)
{
    OnboardingModel &onboarding = makeModel();
    PermissionsView view(onboarding);
    EXPECT_EQ(badgesIn(view, "permissionScreenSaver"), (std::vector<std::string>{"Not used"}));
    settings->setScreenSaverExtraEnabled(true);
    pump();
    EXPECT_EQ(badgesIn(view, "permissionScreenSaver"), (std::vector<std::string>{"On"}));
    named<QAbstractButton>(view, "Turn off")->click();
    pump();
    EXPECT_FALSE(settings->screenSaverExtraEnabled());
    EXPECT_EQ(badgesIn(view, "permissionScreenSaver"), (std::vector<std::string>{"Not used"}));
}

TEST_F(PermissionsViewTest, TheFooterStaysWhileTheColumnsScroll)
{
    OnboardingModel &onboarding = makeModel();
    PermissionsView view(onboarding);
    view.show();
    pump();
    QWidget *footer = named<QWidget>(view, "permissionsFooter");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->geometry().bottom(), view.rect().bottom());
    EXPECT_LE(view.scrollArea()->geometry().bottom(), footer->geometry().top());
    EXPECT_NE(named<QAbstractButton>(*footer, "Run setup again"), nullptr);
}

TEST_F(PermissionsViewTest, UpgradeNoticeMovesFromAskingToThanks)
{
    OnboardingModel &onboarding = makeModel();
    UpgradeNoticeView notice(onboarding);
    EXPECT_EQ(notice.size(), QSize(900, 262));
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("Velquin updated"));
    const auto buttons = [&notice] {
        std::vector<std::string> titles;
        for (const OBButton *button : notice.findChildren<OBButton *>()) {
            if (button->isVisible() || !notice.isVisible())
                titles.push_back(button->text().toStdString());
        }
        return titles;
    };
    notice.show();
    pump();
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Later", "Check my desktop's settings"}));
    named<QAbstractButton>(notice, "Check my desktop's settings")->click();
    pump();
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Later", "I removed it (or it was not listed)"}));
    named<QAbstractButton>(notice, "I removed it (or it was not listed)")->click();
    pump();
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Done"}));
    EXPECT_EQ(notice.header()->titleLabel()->text(),
              QStringLiteral("Thanks. The old assistive-control entry is cleared."));
    EXPECT_TRUE(settings->accessibilityUpgradeNoticeShown());
}

// The open page follows pi's folder: pi set up while it is open turns "Not needed" into "Not
// installed" with Install, without closing and reopening the page (a real home folder and the real
// installer). Closed, the page stops following.
TEST_F(PermissionsViewTest, TheOpenPageShowsAPiSetUpWhileItIsOpen)
{
    const std::filesystem::path home = folder.path() / "home";
    std::filesystem::create_directories(home);
    const std::filesystem::path shipped = folder.path() / "velquin-signal.ts";
    std::ofstream(shipped) << "export default function (pi) {}\n";
    services.environment = {{"VELQUIN_PI_HOME", home.string()}};
    services.installer = PiExtensionInstallerAdapter::forShippedFile(shipped, services.environment);
    ASSERT_NE(services.installer, nullptr);
    OnboardingModel &onboarding = makeModel();
    OnboardingWindowController controller(onboarding, {});
    controller.showPermissions();
    pump();
    QWidget *page = controller.permissionsWindow();
    ASSERT_NE(page, nullptr);
    using Badges = std::vector<std::string>;
    EXPECT_EQ(badgesIn(*page, "permissionExtension"), Badges{"Not needed"});

    std::filesystem::create_directories(home / ".pi" / "agent");
    // Waits for the file-system event, not for a period of time.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return badgesIn(*page, "permissionExtension") == Badges{"Not installed"}; }, 10000))
        << "the open page did not see pi's folder appear";
    auto *install = named<QAbstractButton>(*page, "Install extension");
    ASSERT_NE(install, nullptr);
    install->click();
    pump();
    EXPECT_EQ(badgesIn(*page, "permissionExtension"), Badges{"Installed"});
    EXPECT_TRUE(std::filesystem::is_regular_file(home / ".pi" / "agent" / "extensions" / "velquin-signal.ts"));

    // Closed, the page reads nothing more; shown again, it reads what is there.
    page->close();
    std::filesystem::remove_all(home / ".pi");
    for (int turn = 0; turn < 20; ++turn)
        pump();
    EXPECT_EQ(onboarding.extensionStatus().kind, PiExtensionInstalling::Status::Kind::installed);
    controller.showPermissions();
    pump();
    EXPECT_EQ(badgesIn(*page, "permissionExtension"), Badges{"Not needed"});
}

} // namespace
} // namespace velquin
