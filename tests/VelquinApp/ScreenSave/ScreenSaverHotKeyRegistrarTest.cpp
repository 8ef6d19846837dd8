/*
 * Tests the global shortcut that starts the screen saver, first with a scripted backend, then with
 * real key grabs on a private X display. The scripted tests change Settings, let the event loop
 * turn so that the registrar catches up, and compare its state with the chord the backend was last
 * given. A small table pins the message of each registration state. The X11 tests send keys with
 * xdotool and share one X11HotKeyService between the screen saver backend and other owners, so a
 * chord held by one must come back as a conflict for the next.
 */
#include "VelquinApp/ScreenSave/ScreenSaverHotKeyRegistrar.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11HotKeyService.h"
#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Alerts/GrabbingAgentHotKeyBackend.h"
#include "VelquinApp/ScreenSave/GrabbingScreenSaverHotKeyBackend.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace velquin {
namespace {

using Kind = ScreenSaverHotKeyRegistrationState::Kind;

constexpr std::uint64_t ctrl = GlobalKeyboardShortcut::controlBit, alt = GlobalKeyboardShortcut::optionBit;
// Ctrl+Alt+L (L is virtual key 37).
const GlobalKeyboardShortcut ctrlAltL{37, ctrl | alt, "L"};
const GlobalKeyboardShortcut ctrlAltK{40, ctrl | alt, "K"};

// Notes every call; answers registrations with `answer`.
class FakeBackend final : public ScreenSaverHotKeyRegistering {
public:
    // Notes the chord as held whatever `answer` says, so after a conflict `held` is the chord last
    // asked for, not one that was granted.
    ScreenSaverHotKeyRegistrationState registerChord(const GlobalKeyboardShortcut &shortcut) override
    {
        registered.push_back(shortcut);
        held = shortcut;
        return answer;
    }
    void unregister() override { held.reset(); }

    ScreenSaverHotKeyRegistrationState answer = ScreenSaverHotKeyRegistrationState::ready();
    // Grows with each registration and is not cleared by unregister(), so a test can tell one
    // registration from several.
    std::vector<GlobalKeyboardShortcut> registered;
    std::optional<GlobalKeyboardShortcut> held;
};

// The registrar owns the fake; `backend` is a plain pointer to it and is valid only while the
// registrar lives.
class ScreenSaverHotKeyRegistrarTest : public testing::Test {
protected:
    ScreenSaverHotKeyRegistrarTest()
    {
        auto owned = std::make_unique<FakeBackend>();
        // Taken before the move below, which leaves `owned` null.
        backend = owned.get();
        registrar = std::make_unique<ScreenSaverHotKeyRegistrar>(
            settings, [this] { ++presses; }, std::move(owned));
    }

    // The registrar follows a change on the next turn of the event loop.
    void settle() { QCoreApplication::processEvents(); }

    // Declared before the registrar, which is built with it, so it is constructed first and
    // destroyed last.
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    FakeBackend *backend = nullptr;
    std::unique_ptr<ScreenSaverHotKeyRegistrar> registrar;
    int presses = 0;
};

TEST_F(ScreenSaverHotKeyRegistrarTest, HoldsTheChordOnlyWhileTheExtraIsOnAndAChordIsSet)
{
    // A chord alone is not enough: the extra is still off, so start() must register nothing.
    settings.assign(ctrlAltL, AppShortcutID::screenSaver);
    registrar->start();
    EXPECT_EQ(registrar->state().kind, Kind::notConfigured);
    EXPECT_FALSE(backend->held);

    settings.setScreenSaverExtraEnabled(true);
    settle();
    EXPECT_EQ(registrar->state().kind, Kind::ready);
    EXPECT_EQ(backend->held, ctrlAltL);

    // Recording lets go at once, and the recorded chord is held when recording ends.
    settings.setIsCapturingShortcut(true);
    settle();
    EXPECT_EQ(registrar->state().kind, Kind::notConfigured);
    EXPECT_FALSE(backend->held);
    // Assigned while recording is on, so this chord must reach the backend only after recording
    // ends.
    settings.assign(ctrlAltK, AppShortcutID::screenSaver);
    settings.setIsCapturingShortcut(false);
    settle();
    EXPECT_EQ(backend->held, ctrlAltK);

    settings.disable(AppShortcutID::screenSaver);
    settle();
    EXPECT_EQ(registrar->state().kind, Kind::notConfigured);
    EXPECT_FALSE(backend->held);
}

// Both start() calls find no chord to register. The two assignments then fall into one turn of the
// event loop, so only the last one, Ctrl+Alt+L, may reach the backend; Ctrl+Alt+K must not appear
// in the list.
TEST_F(ScreenSaverHotKeyRegistrarTest, ChangesInOneTurnRegisterOnce)
{
    settings.setScreenSaverExtraEnabled(true);
    registrar->start();
    registrar->start();
    settings.assign(ctrlAltK, AppShortcutID::screenSaver);
    settings.assign(ctrlAltL, AppShortcutID::screenSaver);
    settle();
    EXPECT_EQ(backend->registered, std::vector<GlobalKeyboardShortcut>{ctrlAltL});
}

TEST_F(ScreenSaverHotKeyRegistrarTest, PressesCountOnlyWhenReadyAndNotRecording)
{
    settings.setScreenSaverExtraEnabled(true);
    settings.assign(ctrlAltL, AppShortcutID::screenSaver);
    registrar->start();
    // Calls the callback directly, as a backend would on a key press; the registrar has set it by
    // now.
    backend->onPressed();
    backend->onPressed();
    EXPECT_EQ(presses, 2);

    settings.setIsCapturingShortcut(true);
    // There is no settle() before this press: recording has to silence the chord at once, not on
    // the next turn of the event loop.
    backend->onPressed();
    EXPECT_EQ(presses, 2);
    settings.setIsCapturingShortcut(false);
    settle();

    // Set before the new chord is assigned, because the fake reads it when the registration
    // arrives.
    backend->answer = ScreenSaverHotKeyRegistrationState::conflict();
    settings.assign(ctrlAltK, AppShortcutID::screenSaver);
    settle();
    EXPECT_EQ(registrar->state().kind, Kind::conflict);
    // The fake can still report a press after a conflict; the registrar must drop it, so the count
    // stays at 2.
    backend->onPressed();
    EXPECT_EQ(presses, 2);
}

TEST_F(ScreenSaverHotKeyRegistrarTest, StopLetsGoAndStopsFollowing)
{
    settings.setScreenSaverExtraEnabled(true);
    settings.assign(ctrlAltL, AppShortcutID::screenSaver);
    registrar->start();
    // Created after start(), so it counts only what stop() emits. The second stop() changes
    // nothing and must stay silent, hence one signal.
    QSignalSpy changes(registrar.get(), &ScreenSaverHotKeyRegistrar::stateChanged);
    registrar->stop();
    registrar->stop();
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(registrar->state().kind, Kind::notConfigured);
    EXPECT_FALSE(backend->held);
    EXPECT_FALSE(backend->onPressed);
    settings.assign(ctrlAltK, AppShortcutID::screenSaver);
    settle();
    // The one registration is from start(); the chord assigned after stop() must not add a second.
    EXPECT_EQ(backend->registered.size(), 1u);
}

// An empty `message` means the state has nothing to tell the user.
struct MessageCase {
    const char *name;
    ScreenSaverHotKeyRegistrationState state;
    std::optional<std::string> message;
};

class ScreenSaverHotKeyMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(ScreenSaverHotKeyMessages, NameTheProblem) { EXPECT_EQ(GetParam().state.message(), GetParam().message); }

// The code given to unavailable() chooses the text: -1 has a sentence of its own, while 11 is
// printed as "(error 11)".
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenSaverHotKeyMessages,
    testing::Values(MessageCase{"Ready", ScreenSaverHotKeyRegistrationState::ready(), std::nullopt},
                    MessageCase{"NotConfigured", ScreenSaverHotKeyRegistrationState::notConfigured(), std::nullopt},
                    MessageCase{"Conflict", ScreenSaverHotKeyRegistrationState::conflict(),
                                "Another application has reserved this shortcut. Record a different combination."},
                    MessageCase{"NoX11", ScreenSaverHotKeyRegistrationState::unavailable(-1),
                                "Global shortcuts need an X11 session."},
                    MessageCase{"Other", ScreenSaverHotKeyRegistrationState::unavailable(11),
                                "The desktop could not register this shortcut (error 11)."}),
    [](const testing::TestParamInfo<MessageCase> &info) { return info.param.name; });

// The registrar as the app builds it, sharing one grab registry with the agent hot keys, on a
// private display.
class ScreenSaverHotKeyX11Test : public testing::Test {
protected:
    // The display must run before the service can connect to it, and the service must exist before
    // a backend can use it. The registrar is built but not started, so each test sets its chord
    // first and calls start() itself.
    void SetUp() override
    {
        if (test::XvfbDisplay::executablePath().empty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        display = std::make_unique<test::XvfbDisplay>();
        grabs = X11HotKeyService::connectTo(display->name());
        ASSERT_NE(grabs, nullptr);
        settings.setScreenSaverExtraEnabled(true);
        registrar = std::make_unique<ScreenSaverHotKeyRegistrar>(
            settings, [this] { ++presses; }, std::make_unique<GrabbingScreenSaverHotKeyBackend>(grabs));
    }

    // `expected` is the total since the test began, not an increase: the second press of a test
    // passes 2.
    void press(const QString &keys, int expected)
    {
        press(keys, expected, [this, expected] { return presses >= expected; });
    }

    // Sends the keys and runs the event loop until `done` holds or five seconds pass. The number
    // is ignored here. Running out of time is not reported, so the caller has to check its counts
    // afterwards.
    void press(const QString &keys, int, const std::function<bool()> &done)
    {
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Changed only for the child process, so the keys go to the private display and not to the
        // desktop the tests run on.
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display->name()));
        xdotool.setProcessEnvironment(environment);
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
        ASSERT_TRUE(xdotool.waitForFinished(10000));
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more round after `done` holds, so that a surplus press can still be counted before
        // the caller compares exact numbers.
        grabs->synchronize();
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order: the registrar goes before the settings and the
    // service it uses, and the display goes last.
    std::unique_ptr<test::XvfbDisplay> display;
    std::shared_ptr<X11HotKeyService> grabs;
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    std::unique_ptr<ScreenSaverHotKeyRegistrar> registrar;
    int presses = 0;
};

TEST_F(ScreenSaverHotKeyX11Test, TheChordPressedOnTheDisplayStartsTheScreenSaverOncePerPress)
{
    settings.assign(ctrlAltL, AppShortcutID::screenSaver);
    registrar->start();
    ASSERT_EQ(registrar->state().kind, Kind::ready);
    press(QStringLiteral("ctrl+alt+l"), 1);
    press(QStringLiteral("ctrl+alt+l"), 2);
    EXPECT_EQ(presses, 2);

    // Stopped, the chord is free: another owner gets the next press, and we none.
    registrar->stop();
    struct Sentinel final : GlobalHotKeyOwner {
        int presses = 0;
        void globalHotKeyPressed(const GlobalHotKeyChord &) override { ++presses; }
    } sentinel;
    // Key 37 is the key of ctrlAltL. A result of 0 means the grab was granted, which shows that
    // stop() really gave the chord back.
    ASSERT_EQ(grabs->grab(&sentinel, GlobalHotKeyChord{37, 0xC0000}), 0);
    press(QStringLiteral("ctrl+alt+l"), 2, [&] { return sentinel.presses == 1; });
    EXPECT_EQ(sentinel.presses, 1);
    EXPECT_EQ(presses, 2);
    // The service outlives this local owner, so its grabs are released before it goes out of
    // scope.
    grabs->releaseAll(&sentinel);
}

TEST_F(ScreenSaverHotKeyX11Test, AChordAnotherClientHoldsIsAConflict)
{
    // A second connection is another client to the X server, and the server refuses a grab that
    // overlaps one held by a different client.
    std::unique_ptr<X11Connection> other = X11Connection::open(display->name());
    // Ctrl+Alt+K, grabbed by someone else first (any keycode would do: K is what we ask for).
    settings.assign(ctrlAltK, AppShortcutID::screenSaver);
    // Shows first that the chord can be had on this display, so the later conflict can only come
    // from the other client.
    registrar->start();
    ASSERT_EQ(registrar->state().kind, Kind::ready);
    registrar->stop();
    // Our release may still be on its way to the server; the other client's grab fails until it lands.
    bool otherHolds = false;
    // Up to 250 tries, 20 ms apart, give our release about five seconds to arrive.
    for (int attempt = 0; attempt < 250 && !otherHolds; ++attempt) {
        // The check returns null on success, otherwise an error the caller must free. XCB_GRAB_ANY
        // asks for every key with Ctrl+Alt, so a single one still held by us makes the whole
        // request fail.
        xcb_generic_error_t *refused = xcb_request_check(
            other->connection(),
            xcb_grab_key_checked(other->connection(), 1, other->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                 XCB_GRAB_ANY, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        otherHolds = refused == nullptr;
        std::free(refused);
        if (!otherHolds)
            QTest::qWait(20);
    }
    ASSERT_TRUE(otherHolds) << "the other client never got the chord we released";
    registrar->start();
    EXPECT_EQ(registrar->state().kind, Kind::conflict);
    EXPECT_EQ(registrar->state().message(),
              "Another application has reserved this shortcut. Record a different combination.");
}

TEST_F(ScreenSaverHotKeyX11Test, AChordTheAgentHotKeysHoldIsAConflictNeverASecondGrab)
{
    // The agent hot keys hold Ctrl+Alt+Y (approve) in the same registry.
    int agentPresses = 0;
    AgentHotKeys agents(
        &settings, [] { return true; }, [&](AgentHotKey::Action) { ++agentPresses; },
        std::make_unique<GrabbingAgentHotKeyBackend>(grabs));
    agents.refresh();
    ASSERT_EQ(agents.state(), AgentHotKeyState::active());
    // The settings refuse to record a duplicate; the registry refuses it as well.
    const GlobalKeyboardShortcut approve = *settings.binding(AppShortcutID::approve).shortcut;
    // A second backend on the same service, used without a registrar. X lets one client grab the
    // same key again, so the conflict has to come from the registry.
    auto backend = std::make_unique<GrabbingScreenSaverHotKeyBackend>(grabs);
    EXPECT_EQ(backend->registerChord(approve).kind, Kind::conflict);
    int screenSaverPresses = 0;
    // Set although the registration was refused, so that a press delivered to the wrong owner
    // would be counted.
    backend->onPressed = [&] { ++screenSaverPresses; };
    press(QStringLiteral("ctrl+alt+y"), 0, [&] { return agentPresses == 1; });
    EXPECT_EQ(agentPresses, 1);
    EXPECT_EQ(screenSaverPresses, 0);
}

} // namespace
} // namespace velquin
