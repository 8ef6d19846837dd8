/*
 * Presses real chords on a private Xvfb display and checks which agent actions come out. The
 * fixture joins in-memory settings, the X11 grab service and the hot keys; actions they perform
 * land in one vector. A test calls refresh() first, so that the grabs exist, then sends keys with
 * xdotool and pumps Qt's event loop until the result arrives. One test opens a second X connection
 * to play a competing program, and the last one runs with no display at all.
 */
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11HotKeyService.h"
#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Alerts/GrabbingAgentHotKeyBackend.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace velquin {
namespace {

using Action = AgentHotKey::Action;
using Kind = AgentHotKey::Action::Kind;

// The agent hot keys as the app builds them, on a private display.
class AgentHotKeysX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip here ends SetUp before the pointers are set and keeps the test body from running,
        // so no test sees a null display.
        if (test::XvfbDisplay::executablePath().empty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        display = std::make_unique<test::XvfbDisplay>();
        std::shared_ptr<X11HotKeyService> service = X11HotKeyService::connectTo(display->name());
        ASSERT_NE(service, nullptr);
        // The service is shared with the hot keys' backend, so a test can grab a chord for another
        // owner on the same connection.
        grabs = service;
        hotKeys = std::make_unique<AgentHotKeys>(
            &settings, [] { return true; }, [this](Action action) { performed.push_back(action); },
            std::make_unique<GrabbingAgentHotKeyBackend>(service));
    }

    void pressAndSettle(const QString &keys, std::size_t expected)
    {
        // The expected number is the total since the test began, because performed is not cleared
        // between calls: the second chord of a test waits for 2, not 1.
        pressAndSettle(QStringList{keys}, [&] { return performed.size() >= expected; });
    }

    void pressAndSettle(const QStringList &keys, const std::function<bool()> &done)
    {
        QStringList arguments;
        // One xdotool run sends all chords in order: {a, b} becomes the arguments "key a key b".
        for (const QString &key : keys)
            arguments << QStringLiteral("key") << key;
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the child process gets this DISPLAY, so the keys go to the private server and not
        // to the desktop the test was started from.
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display->name()));
        xdotool.setProcessEnvironment(environment);
        xdotool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(xdotool.waitForFinished(10000));
        QElapsedTimer timer;
        timer.start();
        // The exit of xdotool says only that the keys were sent; their events still have to pass
        // through this event loop. After 5 seconds the loop gives up quietly and the caller's own
        // expectations report what is absent.
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Another pass after the condition holds lets a surplus press show up before the caller
        // compares the whole vector.
        grabs->synchronize();
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the hot keys go first and the display last. The
    // hot keys use the settings and the vector, and the service needs its server, so keep this
    // order.
    std::unique_ptr<test::XvfbDisplay> display;
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    std::shared_ptr<X11HotKeyService> grabs;
    std::vector<Action> performed;
    std::unique_ptr<AgentHotKeys> hotKeys;
};

TEST_F(AgentHotKeysX11Test, AChordPressedOnTheDisplayActsOnce)
{
    hotKeys->refresh();
    ASSERT_EQ(hotKeys->state(), AgentHotKeyState::active());
    // Ctrl+Alt+3 answers with the third choice; Ctrl+Alt+N denies.
    pressAndSettle(QStringLiteral("ctrl+alt+3"), 1);
    pressAndSettle(QStringLiteral("ctrl+alt+n"), 2);
    // Choices count from zero in the action, so the key 3 gives pick(2).
    EXPECT_EQ(performed, (std::vector<Action>{Action::pick(2), Action::of(Kind::deny)}));

    // Released, nothing acts; a chord of another owner marks the end of what was sent.
    settings.setIsCapturingShortcut(true);
    hotKeys->refresh();
    struct Sentinel final : GlobalHotKeyOwner {
        int presses = 0;
        void globalHotKeyPressed(const GlobalHotKeyChord &) override { ++presses; }
    } sentinel;
    // This is the chord xdotool sends below as super+shift+n; a result of 0 means the grab was
    // taken.
    ASSERT_EQ(grabs->grab(&sentinel, GlobalHotKeyChord{45, 0x120000}), 0);
    pressAndSettle({QStringLiteral("ctrl+alt+n"), QStringLiteral("super+shift+n")},
                   [&] { return sentinel.presses == 1; });
    EXPECT_EQ(sentinel.presses, 1);
    EXPECT_EQ(performed.size(), 2u);
    // The sentinel is a local object while the service lives on in the fixture, so its grabs must
    // go before it leaves scope.
    grabs->releaseAll(&sentinel);
}

TEST_F(AgentHotKeysX11Test, AChordAnotherClientHoldsIsAConflictWithItsProblemText)
{
    // Another program holds Ctrl+Alt+Y (Approve).
    std::unique_ptr<X11Connection> other = X11Connection::open(display->name());
    // Waiting for the server's reply puts the foreign grab in place before refresh() tries its
    // own. The reply is null or an allocated error, and free() takes either. XCB_GRAB_ANY claims
    // every key with Ctrl+Alt, Y among them, which is why Deny has to leave that modifier pair
    // below.
    std::free(
        xcb_request_check(other->connection(), xcb_grab_key_checked(other->connection(), 1, other->root(),
                                                                    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, XCB_GRAB_ANY,
                                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    // Only Approve and Deny stay on Ctrl+Alt; Deny moves to Super+Shift+N, free on this display.
    for (AppShortcutID id : appShortcutKeyboardSection())
        if (AppShortcutCatalog::hotKeyAction(id) && id != AppShortcutID::approve)
            settings.disable(id);
    settings.assign(
        GlobalKeyboardShortcut{45, GlobalKeyboardShortcut::commandBit | GlobalKeyboardShortcut::shiftBit, "N"},
        AppShortcutID::deny);

    hotKeys->refresh();
    // 10 is X11's BadAccess, the error for a key combination that another client has already
    // grabbed.
    EXPECT_EQ(hotKeys->state(), AgentHotKeyState::conflict(10));
    EXPECT_EQ(
        settings.agentRegistrationProblems(),
        (std::map<std::string, std::string>{{"approve", "Another program holds Ctrl+Alt+Y, so this shortcut is not in "
                                                        "effect. Record another chord, or free it in that program."}}));
    // The problem map is keyed by the shortcut's id and names only the chord, while the warning
    // uses the action's title with the chord in brackets.
    EXPECT_EQ(hotKeys->warning(), "Another program holds Approve (Ctrl+Alt+Y). Choose other chords in Settings → "
                                  "Display & keyboard.");
    // The conflict on Approve does not cost Deny its grab: the chord that could be taken still
    // acts.
    pressAndSettle(QStringLiteral("super+shift+n"), 1);
    EXPECT_EQ(performed, (std::vector<Action>{Action::of(Kind::deny)}));
}

TEST(AgentHotKeysWithoutX11, EveryChordSaysGlobalShortcutsNeedAnX11Session)
{
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    AgentHotKeys hotKeys(
        &settings, [] { return true; }, [](Action) {},
        std::make_unique<GrabbingAgentHotKeyBackend>(std::make_shared<UnavailableHotKeyGrabbing>()));
    hotKeys.refresh();
    // With grabbing unavailable, refresh() ends in the same conflict state as a taken chord, told
    // apart by its status value.
    EXPECT_EQ(hotKeys.state(), AgentHotKeyState::conflict(AgentHotKeyRegistering::unavailableStatus));
    // Each of the 16 shortcuts gets its own entry.
    EXPECT_EQ(settings.agentRegistrationProblems().size(), 16u);
    EXPECT_EQ(settings.agentRegistrationProblems().at("sendRecommended"), "Global shortcuts need an X11 session.");
}

} // namespace
} // namespace velquin
