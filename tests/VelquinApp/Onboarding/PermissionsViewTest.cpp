// The permissions page and the upgrade notice as widgets: fixed dark pages whose rows follow the
// model, and whose controls act through it.

#include "OnboardingFixture.h"

#include "Platform/Desktop/GlobalHotKeyGrabbing.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11HotKeyService.h"
#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Alerts/GrabbingAgentHotKeyBackend.h"
#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingWindowController.h"
#include "VelquinApp/Onboarding/PermissionsView.h"
#include "VelquinApp/Onboarding/SetupHeader.h"
#include "VelquinApp/Onboarding/SetupSwitchButton.h"
#include "VelquinApp/Onboarding/UpgradeNoticeView.h"
#include "VelquinApp/Shell/PiExtensionInstallerAdapter.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace velquin {
namespace {

// Drives the two views through a real model over the fixture's replaceable services. A test
// changes a service, a setting or a control, pumps the event loop, then finds widgets by object
// name and compares their text and state. Services have to be in place before makeModel(), and
// pump() has to run between a change and the check. Later tests open the page through its window
// controller, to show that it follows outside changes only while open. The shortcut tests build on
// the same helpers and add hot keys over a scripted desktop or a real X server.
class PermissionsViewTest : public test::OnboardingFixture {
protected:
    // Alternates settle() with Qt's event processing four times, because a change can pass through
    // several queued steps before the widgets show it.
    void pump()
    {
        for (int turn = 0; turn < 4; ++turn) {
            settle();
            QApplication::processEvents();
        }
    }

    // Searches all descendants, by object name and type; a base type such as QAbstractButton also
    // matches its subclasses. A miss is recorded as a failure without ending the test, and the
    // caller gets null.
    template <typename Widget>
    Widget *named(QWidget &within, const std::string &name)
    {
        Widget *found = within.findChild<Widget *>(QString::fromStdString(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Gives the badge texts of one row, or an empty list after a recorded failure if the row is
    // missing. Callers compare the whole list, so an unexpected second badge fails as well as a
    // wrong text.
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

    // click() works on a button that was never shown, as long as it is enabled, so this test needs
    // no visible window.
    named<QAbstractButton>(view, "Install extension")->click();
    pump();
    EXPECT_EQ(badgesIn(view, "permissionExtension"), (std::vector<std::string>{"Installed"}));

    auto *launch = named<SetupSwitchButton>(view, "Launch at login");
    ASSERT_NE(launch, nullptr);
    EXPECT_FALSE(launch->isOn());
    launch->click();
    pump();
    // The whole record is compared: one click has to give exactly one write, of true.
    EXPECT_EQ(loginItem->writes, (std::vector<bool>{true}));
    // Looked up again instead of reusing the pointer, since a redraw may replace the row's
    // widgets.
    launch = named<SetupSwitchButton>(view, "Launch at login");
    ASSERT_NE(launch, nullptr);
    EXPECT_TRUE(launch->isOn());

    // The entry removed behind our back: the switch shows what is on disk once the page reads again.
    loginItem->current = LoginItemStatus::off;
    // A change made directly in the login item reaches the page only when the model is told to
    // read its local facts again.
    onboarding.refreshLocalFacts();
    pump();
    EXPECT_FALSE(named<SetupSwitchButton>(view, "Launch at login")->isOn());

    // An unavailable login item has to disable the switch, not merely show it as off.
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
    // No refreshLocalFacts() here, unlike the login item: a change in the settings has to reach
    // the page by itself.
    settings->setScreenSaverExtraEnabled(true);
    pump();
    EXPECT_EQ(badgesIn(view, "permissionScreenSaver"), (std::vector<std::string>{"On"}));
    // The way back goes through the page: the button has to change the stored setting, and that
    // change has to redraw the badge.
    named<QAbstractButton>(view, "Turn off")->click();
    pump();
    EXPECT_FALSE(settings->screenSaverExtraEnabled());
    EXPECT_EQ(badgesIn(view, "permissionScreenSaver"), (std::vector<std::string>{"Not used"}));
}

TEST_F(PermissionsViewTest, TheFooterStaysWhileTheColumnsScroll)
{
    OnboardingModel &onboarding = makeModel();
    PermissionsView view(onboarding);
    // Shown because the layout is applied to the child widgets only then, and this test reads
    // their geometry.
    view.show();
    pump();
    QWidget *footer = named<QWidget>(view, "permissionsFooter");
    ASSERT_NE(footer, nullptr);
    // QRect::bottom() is top + height - 1, so in a page 642 high both sides have to be 641.
    EXPECT_EQ(footer->geometry().bottom(), view.rect().bottom());
    // For two widgets that touch, the upper one's bottom is one less than the lower one's top,
    // again because of how QRect counts.
    EXPECT_LE(view.scrollArea()->geometry().bottom(), footer->geometry().top());
    // Searched within the footer, not the whole view, so the button has to stay in sight with it.
    EXPECT_NE(named<QAbstractButton>(*footer, "Run setup again"), nullptr);
}

TEST_F(PermissionsViewTest, UpgradeNoticeMovesFromAskingToThanks)
{
    OnboardingModel &onboarding = makeModel();
    UpgradeNoticeView notice(onboarding);
    EXPECT_EQ(notice.size(), QSize(900, 262));
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("Velquin updated"));
    // Lists the titles of the buttons on show. While the notice itself is hidden its children all
    // report isVisible() as false, so the second condition counts every button in that case.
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
    // Each step checks the full list of buttons, so a button left over from the step before would
    // fail the test.
    named<QAbstractButton>(notice, "Check my desktop's settings")->click();
    pump();
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Later", "I removed it (or it was not listed)"}));
    named<QAbstractButton>(notice, "I removed it (or it was not listed)")->click();
    pump();
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Done"}));
    EXPECT_EQ(notice.header()->titleLabel()->text(),
              QStringLiteral("Thanks. The old assistive-control entry is cleared."));
    // Checked once the thanks are on screen; the test does not pin down which of the steps sets
    // the flag.
    EXPECT_TRUE(settings->accessibilityUpgradeNoticeShown());
}

// The open page follows pi's folder: pi set up while it is open turns "Not needed" into "Not
// installed" with Install, without closing and reopening the page (a real home folder and the real
// installer). Closed, the page stops following.
TEST_F(PermissionsViewTest, TheOpenPageShowsAPiSetUpWhileItIsOpen)
{
    // Starts without a .pi folder inside, which is what makes the extension "Not needed" at first.
    const std::filesystem::path home = folder.path() / "home";
    std::filesystem::create_directories(home);
    const std::filesystem::path shipped = folder.path() / "velquin-signal.ts";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the installer is built from it.
    std::ofstream(shipped) << "export default function (pi) {}\n";
    // Points the installer at the test's own home folder. It has to be set before the next line,
    // which passes this environment on, and both before makeModel().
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

    // Neither the model nor the page is told about this, so the badge can change only if the page
    // notices the folder itself.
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
    // The test made only .pi/agent, so the extensions folder has to come from the installation;
    // the file keeps the name of the shipped one.
    EXPECT_TRUE(std::filesystem::is_regular_file(home / ".pi" / "agent" / "extensions" / "velquin-signal.ts"));

    // Closed, the page reads nothing more; shown again, it reads what is there.
    page->close();
    // Removed only after the close, so that a page still following the folder would notice.
    std::filesystem::remove_all(home / ".pi");
    // There is no event to wait for when nothing should happen, so this gives 80 rounds of event
    // processing in which a late reaction could show.
    for (int turn = 0; turn < 20; ++turn)
        pump();
    // Still "installed" although the file is gone, which shows that the model was not read again
    // after the close.
    EXPECT_EQ(onboarding.extensionStatus().kind, PiExtensionInstalling::Status::Kind::installed);
    controller.showPermissions();
    pump();
    // Reads through the pointer taken before the close, so the controller has to keep the same
    // window and not delete it when it closes.
    EXPECT_EQ(badgesIn(*page, "permissionExtension"), Badges{"Not needed"});
}

// --- the open page follows the agent shortcuts' state -----------------------------------------------

// The line names the chord the desktop refused.
constexpr const char *refusedLine = "Your desktop refused Send recommended (Ctrl+Alt+\u21a9). Check each action in "
                                    "Settings \u2192 Display & keyboard.";
// These lines are compared word for word with the row's subtitle, so a change of wording on the
// page has to be made here too.
constexpr const char *waitingLine = "Active only while a card waits.";
constexpr const char *offLine = "Agent shortcuts are off in Settings.";
// The modifiers of an agent chord under HotkeyModifier::controlOption, in the bits that
// AgentHotKeyChord carries.
constexpr std::uint32_t controlAlt = GlobalKeyboardShortcut::controlBit | GlobalKeyboardShortcut::optionBit;

// A desktop where another program holds every chord made with the listed modifiers.
class HeldChords final : public AgentHotKeyRegistering {
public:
    // Returns only the refused actions; an action missing from the map counts as granted. The
    // modifier value has to match exactly: with controlAlt held, a Ctrl+Alt chord is refused,
    // while one with Super and Shift is granted.
    std::map<AgentHotKey::Action, std::int32_t> registerChords(const std::vector<AgentHotKeyChord> &chords) override
    {
        ++registrations;
        std::map<AgentHotKey::Action, std::int32_t> refused;
        for (const AgentHotKeyChord &chord : chords)
            if (held.count(chord.modifiers) > 0)
                refused.emplace(chord.action, GlobalHotKeyGrabbing::alreadyGrabbedStatus);
        return refused;
    }
    // Nothing to undo: `held` stands for other programs' chords, and the chords granted to the app
    // are not recorded.
    void unregisterAll() override {}

    // Open to the tests, which can change what the desktop refuses while the page is showing.
    std::set<std::uint32_t> held;
    // Counts every request, granted or not, so a test can show that none was made.
    int registrations = 0;
};

class PermissionsShortcutTest : public PermissionsViewTest {
protected:
    // The hot keys as the app builds them, over `backend`; the model is made once they exist.
    OnboardingModel &makeModelWithHotKeys(std::unique_ptr<AgentHotKeyRegistering> backend)
    {
        // The lambda reads cardWaiting when it is called, so a test that flips the flag later is
        // seen at the next refresh. The action handler is empty because no test here presses a
        // chord.
        hotKeys = std::make_unique<AgentHotKeys>(
            settings.get(), [this] { return cardWaiting; }, [](AgentHotKey::Action) {}, std::move(backend));
        // Lent as a plain pointer; the fixture stays the owner.
        services.hotkeys = hotKeys.get();
        return makeModel();
    }

    // The send-recommended row's subtitle and tint, as the page draws them now.
    std::pair<std::string, bool> shortcutLine(QWidget &page)
    {
        auto *row = named<OBRow>(page, "permissionSendRecommended");
        // A missing row or subtitle gives a text that matches none of the expected lines, so the
        // comparison fails readably instead of crashing.
        if (row == nullptr || row->subtitleLabel() == nullptr)
            return {"(no row)", false};
        return {row->subtitleLabel()->text().toStdString(), row->bad()};
    }

    bool cardWaiting = false;
    std::unique_ptr<AgentHotKeys> hotKeys;
};

// One change made while the page is open, with the line expected before and after it. The tint and
// the conflict flag have no fields of their own: the test expects both exactly when the line is
// refusedLine.
struct ShortcutChange {
    const char *name;
    // Modifiers other programs hold, and the agent modifier, as the page opens.
    std::set<std::uint32_t> held;
    HotkeyModifier modifier;
    // What changes while the page is open: the preferences, the desktop or a card's registration.
    std::function<void(Settings &, HeldChords &, AgentHotKeys &, bool &cardWaiting)> change;
    const char *lineBefore;
    const char *lineAfter;
};

void PrintTo(const ShortcutChange &value, std::ostream *out) { *out << value.name; }

class PermissionsShortcutChangeTest : public PermissionsShortcutTest,
                                      public testing::WithParamInterface<ShortcutChange> {};

// The page says what the desktop does with the send-recommended chord as it is now, not as it was
// when the page opened; the vadoz's conflict flag follows with it.
TEST_P(PermissionsShortcutChangeTest, TheOpenPageFollowsTheChange)
{
    const ShortcutChange &c = GetParam();
    auto owned = std::make_unique<HeldChords>();
    // Taken before the ownership moves into the hot keys, so the test can still change the
    // desktop. It stays valid as long as they keep the object.
    HeldChords &desktop = *owned;
    desktop.held = c.held;
    // Set before the hot keys and the model are built, so the page opens with this modifier
    // already in force.
    settings->setHotkeyModifier(c.modifier);
    OnboardingModel &onboarding = makeModelWithHotKeys(std::move(owned));
    OnboardingWindowController controller(onboarding, {});
    controller.showPermissions();
    pump();
    QWidget *page = controller.permissionsWindow();
    ASSERT_NE(page, nullptr);
    const bool refusedBefore = std::string(c.lineBefore) == refusedLine;
    // Asserted, not just expected: if the page did not start from this line, the change below
    // would prove nothing.
    ASSERT_EQ(shortcutLine(*page), std::make_pair(std::string(c.lineBefore), refusedBefore));
    ASSERT_EQ(sessions->hotkeyConflict, refusedBefore);

    // The page is neither reopened nor told to refresh, so what the checks below see has to arrive
    // through its own notifications.
    c.change(*settings, desktop, *hotKeys, cardWaiting);
    pump();
    const bool refusedAfter = std::string(c.lineAfter) == refusedLine;
    EXPECT_EQ(shortcutLine(*page), std::make_pair(std::string(c.lineAfter), refusedAfter));
    EXPECT_EQ(sessions->hotkeyConflict, refusedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PermissionsShortcutChangeTest,
    testing::Values(ShortcutChange{"AModifierTheDesktopGrants",
                                   {controlAlt},
                                   HotkeyModifier::controlOption,
                                   [](Settings &settings, HeldChords &, AgentHotKeys &, bool &) {
                                       // Only Ctrl+Alt is held, so the move to Super+Alt has to
                                       // clear the line, the tint and the conflict flag together.
                                       settings.setHotkeyModifier(HotkeyModifier::commandOption);
                                   },
                                   refusedLine,
                                   waitingLine},
                    ShortcutChange{"AModifierTheDesktopRefuses",
                                   {controlAlt},
                                   HotkeyModifier::commandOption,
                                   [](Settings &settings, HeldChords &, AgentHotKeys &, bool &) {
                                       settings.setHotkeyModifier(HotkeyModifier::controlOption);
                                   },
                                   waitingLine,
                                   refusedLine},
                    ShortcutChange{"SendRecommendedMovedToAFreeChord",
                                   {controlAlt},
                                   HotkeyModifier::controlOption,
                                   [](Settings &settings, HeldChords &, AgentHotKeys &, bool &) {
                                       // The agent modifier stays Ctrl+Alt, so agent chords still
                                       // built from it are refused. The line has to clear all the
                                       // same, because it speaks of send-recommended alone.
                                       settings.assign(GlobalKeyboardShortcut{36,
                                                                              GlobalKeyboardShortcut::commandBit |
                                                                                  GlobalKeyboardShortcut::shiftBit,
                                                                              "\u21a9"},
                                                       AppShortcutID::sendRecommended);
                                   },
                                   refusedLine,
                                   waitingLine},
                    ShortcutChange{"AgentShortcutsSwitchedOff",
                                   {controlAlt},
                                   HotkeyModifier::controlOption,
                                   [](Settings &settings, HeldChords &, AgentHotKeys &, bool &) {
                                       // The desktop still holds Ctrl+Alt, but with the shortcuts
                                       // off the page has to say so and drop the refusal.
                                       settings.setAgentGlobalHotkeysEnabled(false);
                                   },
                                   refusedLine,
                                   offLine},
                    // Nothing in the preferences changes: a card's registration finds the chords taken.
                    ShortcutChange{"ACardsRegistrationRefused",
                                   {},
                                   HotkeyModifier::controlOption,
                                   [](Settings &, HeldChords &desktop, AgentHotKeys &hotKeys, bool &cardWaiting) {
                                       desktop.held = {controlAlt};
                                       cardWaiting = true;
                                       // Comes last because it acts on the two values set above: a
                                       // card now waits, so the chords are registered, and the
                                       // desktop refuses them.
                                       hotKeys.refresh();
                                   },
                                   waitingLine,
                                   refusedLine}),
    [](const testing::TestParamInfo<ShortcutChange> &info) { return std::string(info.param.name); });

// Closed, the page asks the desktop nothing; shown again, it says what holds then.
TEST_F(PermissionsShortcutTest, AClosedPageAsksNothingAndReadsAgainWhenShown)
{
    auto owned = std::make_unique<HeldChords>();
    HeldChords &desktop = *owned;
    desktop.held = {controlAlt};
    OnboardingModel &onboarding = makeModelWithHotKeys(std::move(owned));
    OnboardingWindowController controller(onboarding, {});
    controller.showPermissions();
    pump();
    QWidget *page = controller.permissionsWindow();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(shortcutLine(*page).first, refusedLine);

    page->close();
    pump();
    // Read after the close has been pumped, so requests made while the page was open or closing
    // are not counted.
    const int asked = desktop.registrations;
    settings->setHotkeyModifier(HotkeyModifier::commandOption);
    // A second change, so that two chances to ask go by. It ends on a modifier the desktop does
    // not hold, which is why the reopened page shows the waiting line.
    settings->setHotkeyModifier(HotkeyModifier::control);
    pump();
    EXPECT_EQ(desktop.registrations, asked);

    controller.showPermissions();
    pump();
    EXPECT_EQ(shortcutLine(*page), std::make_pair(std::string(waitingLine), false));
}

// On a real X display where another program holds every Ctrl+Alt chord: the open page says the
// desktop refused, and says so no more once the agent modifier is Super+Alt.
TEST_F(PermissionsShortcutTest, OnX11TheOpenPageDropsTheRefusalOnceTheModifierIsGranted)
{
    if (test::XvfbDisplay::executablePath().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    test::XvfbDisplay display;
    // A connection of its own, since the X server refuses a key grab only when a different client
    // already holds it.
    std::unique_ptr<X11Connection> other = X11Connection::open(display.name());
    ASSERT_NE(other, nullptr);
    // Grabs every key with Ctrl and Mod1, usually Alt, on the root window. The checked request
    // waits for the server's answer, so the grab is settled before the app's service connects. The
    // caller has to free the returned error; on success it is null, which free() accepts.
    std::free(
        xcb_request_check(other->connection(), xcb_grab_key_checked(other->connection(), 1, other->root(),
                                                                    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, XCB_GRAB_ANY,
                                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    std::shared_ptr<X11HotKeyService> grabs = X11HotKeyService::connectTo(display.name());
    ASSERT_NE(grabs, nullptr);
    // The real grabbing backend takes the place of HeldChords, so here the refusal comes from the
    // X server itself.
    OnboardingModel &onboarding = makeModelWithHotKeys(std::make_unique<GrabbingAgentHotKeyBackend>(grabs));
    OnboardingWindowController controller(onboarding, {});
    controller.showPermissions();
    pump();
    QWidget *page = controller.permissionsWindow();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shortcutLine(*page), std::make_pair(std::string(refusedLine), true));

    // Super+Alt is outside the other client's grab, so the server can grant it and the open page
    // has to follow without being shown again.
    settings->setHotkeyModifier(HotkeyModifier::commandOption);
    pump();
    EXPECT_EQ(shortcutLine(*page), std::make_pair(std::string(waitingLine), false));
    EXPECT_FALSE(sessions->hotkeyConflict);
}

} // namespace
} // namespace velquin
