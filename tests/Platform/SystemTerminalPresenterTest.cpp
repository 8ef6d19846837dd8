/*
 * Runs a terminal presenter's coroutine to its verdict in virtual time and compares that verdict
 * with the expected one. present() is the shared driver: storeResult() moves the task's outcome
 * into a shared slot, while a loop alternates between waking the fake sleeper and processing
 * events until the slot is filled. One test takes automatic and preferred selections through their
 * failures on a display that does not exist. The other starts a real xterm under openbox on a
 * private Xvfb, so its hook has to hold virtual time back while the real process gets going.
 */
#include "Platform/SystemTerminalPresenter.h"

#include "Platform/X11/OpenboxSession.h"
#include "Platform/X11/X11TerminalWindows.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace velquin {
namespace {

using Selection = TerminalActivator::Selection;
using Failure = TerminalPresentationFailure;

// A local X server listens on a socket file named after its display number, so "4093" looks for
// /tmp/.X11-unix/X4093. A leftover socket file counts as existing too, which at worst skips a
// test.
bool displayExists(const std::string &number)
{
    struct stat info {};
    return ::stat(("/tmp/.X11-unix/X" + number).c_str(), &info) == 0;
}

// Both parameters are taken by value, so the coroutine frame owns the presenting task and a share
// of the result slot for as long as it is suspended.
Task<> storeResult(Task<TerminalPresentation> presenting, std::shared_ptr<std::optional<TerminalPresentation>> result)
{
    TerminalPresentation presentation = co_await presenting;
    result->emplace(std::move(presentation));
}

// Runs present() in virtual time: each pause of the presenter ends once `beforeWake` returned.
TerminalPresentation present(
    TerminalPresenting &presenter, test::FakeSleeper &sleeper, const std::function<void()> &beforeWake = [] {})
{
    auto result = std::make_shared<std::optional<TerminalPresentation>>();
    Task<TerminalPresentation> presenting = presenter.present();
    Task<> running = storeResult(std::move(presenting), result);
    // Real time, not the fake clock: virtual time stands still when the presenter hangs, so only a
    // steady clock can end the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!*result && std::chrono::steady_clock::now() < deadline) {
        // The hook runs before the clock moves, so whatever it waits for is already there when the
        // presenter wakes and looks. With no sleep pending, the coroutine can only be waiting for
        // events, so those are processed instead.
        if (sleeper.pendingCount() > 0) {
            beforeWake();
            sleeper.advanceToNextWake();
        } else {
            test::processPendingEvents();
        }
    }
    if (!*result)
        throw test::TaskTimedOut();
    return std::move(**result);
}

// Names another DISPLAY for the test's own process while it lives.
class DisplayVariable {
public:
    explicit DisplayVariable(const std::string &value)
    {
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        if (const char *old = std::getenv("DISPLAY"))
            m_old = old;
        ::setenv("DISPLAY", value.c_str(), 1);
    }
    ~DisplayVariable()
    {
        // An unset variable is removed again rather than set to "", since programs can tell the
        // two apart.
        if (m_old)
            ::setenv("DISPLAY", m_old->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    // A copy would restore the old value a second time, possibly while the other object still
    // needs its own.
    DisplayVariable(const DisplayVariable &) = delete;
    DisplayVariable &operator=(const DisplayVariable &) = delete;

private:
    std::optional<std::string> m_old;
};

TEST(SystemTerminalPresenterTest, WithoutADisplayNoTerminalIsPresented)
{
    const std::string missing = ":4093";
    if (displayExists("4093"))
        GTEST_SKIP() << "display " << missing << " exists here";
    // The first command names a path that is not expected to exist; the second, /bin/true, exits
    // at once without opening a window.
    const TerminalProfile startable{"custom", "Mine", "Mine", {"Mine"}, {{"/nonexistent/mine"}, {"/bin/true"}}};
    const TerminalProfile missingProgram{"custom", "Gone", "Gone", {"Gone"}, {{"/nonexistent/gone"}}};
    struct Case {
        const char *name;
        Selection selection;
        TerminalPresentation expected;
    };
    const Case cases[] = {
        {"automatic", Selection::automatic(TerminalProfile::supported()),
         TerminalPresentation::unavailable(Failure::noSupportedTerminalRunning())},
        // It starts, but no window of it can ever be listed.
        {"preferred, startable", Selection::preferred(startable),
         TerminalPresentation::unavailable(Failure::applicationUnavailable("Mine"))},
        {"preferred, program missing", Selection::preferred(missingProgram),
         TerminalPresentation::unavailable(Failure::applicationUnavailable("Gone"))},
        {"preferred, no command here", Selection::preferred(TerminalProfile::iTerm2()),
         TerminalPresentation::unavailable(Failure::applicationUnavailable("iTerm2"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own clock and sleeper, so no elapsed time or pending pause carries
        // over from the case before.
        test::FakeClock clock;
        auto sleeper = std::make_shared<test::FakeSleeper>(clock);
        const auto presenter = makeSystemTerminalPresenter(c.selection, missing, sleeper);
        EXPECT_EQ(present(*presenter, *sleeper), c.expected);
    }
}

// The desktop's default terminal, started for real on the app's display while our own DISPLAY
// names another one: presented once its window is listed.
TEST(SystemTerminalPresenterTest, AStartedTerminalOpensOnTheAppsDisplayAndIsPresentedWithItsWindow)
{
    if (test::XvfbDisplay::executablePath().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string xterm = test::OpenboxSession::programPath("xterm");
    if (test::OpenboxSession::programPath("openbox").empty() || xterm.empty())
        GTEST_SKIP() << "openbox and xterm are needed (scripts/install-deps.sh installs them)";
    if (displayExists("4093"))
        GTEST_SKIP() << "display :4093 exists here";
    test::XvfbDisplay display;
    test::OpenboxSession session(display.name(), 1);
    // A terminal that merely inherited our environment would look for :4093, where there is no
    // server, and its window would never show up on the Xvfb display.
    const DisplayVariable elsewhere(":4093");

    // Only the default terminal link resolves, and to the xterm found above, so the profile does
    // not depend on which terminal this machine has configured.
    const TerminalProfile terminal = TerminalProfile::systemTerminal([&](const std::string &path) {
        return path == TerminalProfile::defaultTerminalLink ? std::optional(xterm) : std::nullopt;
    });
    ASSERT_EQ(terminal.displayName, "XTerm");
    test::FakeClock clock;
    auto sleeper = std::make_shared<test::FakeSleeper>(clock);
    const auto presenter = makeSystemTerminalPresenter(Selection::preferred(terminal), display.name(), sleeper);

    // Virtual time moves on only once xterm really has a window (or never will), so the verdict
    // does not depend on how fast it starts.
    X11TerminalWindows watcher(display.name());
    // Empty until an xterm window is seen. A window without a process id stores -1, which still
    // counts as found but fails the check before kill below; kill(-1) would signal every process
    // we are allowed to signal.
    std::optional<std::int64_t> xtermProcess;
    const auto waitForXterm = [&] {
        // Once the window was seen, later calls return at once. If it never appears, the wait
        // gives up after 20 real seconds and lets virtual time run on to the presenter's own
        // verdict.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!xtermProcess && std::chrono::steady_clock::now() < deadline) {
            for (const RunningTerminalWindow &window : watcher.runningWindows()) {
                if (window.className == "XTerm")
                    xtermProcess = window.processID.value_or(-1);
            }
            if (!xtermProcess)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    // A wrong verdict does not stop the test here, so the xterm is still looked for and ended
    // below.
    EXPECT_EQ(present(*presenter, *sleeper, waitForXterm), TerminalPresentation::presented("XTerm"));
    // The presenter may finish without a pause that found the window, and the process id is needed
    // for the cleanup either way.
    waitForXterm();
    ASSERT_TRUE(xtermProcess.has_value()) << "no xterm window on " << display.name();
    // Started detached, so not our child: ended by its own id.
    if (*xtermProcess > 1)
        ::kill(static_cast<pid_t>(*xtermProcess), SIGTERM);
}

} // namespace
} // namespace velquin
