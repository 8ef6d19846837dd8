/*
 * Exercises X11TerminalWindows against a private X server, with most tests playing the window
 * manager themselves. The fixture's connection creates windows, writes the root properties and
 * syncs; an X11TerminalWindows opened on the same display by name then reads them or asks for an
 * activation. Those requests come back to the fixture as events, but only after it has selected
 * substructure redirect on the root. One test uses a real openbox and xterm instead, and the last
 * one names a display without a server.
 */
#include "Platform/X11/X11TerminalWindows.h"
#include "Platform/X11/OpenboxSession.h"
#include "Platform/X11/X11Connection.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquin {
namespace {

using test::OpenboxSession;
using test::XvfbDisplay;

// The value EWMH gives _NET_WM_DESKTOP for a window shown on all desktops. It is not a desktop
// index, so activation must not try to switch to it.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

// A 32-bit property of `window`, when it has one.
std::optional<std::uint32_t> cardinal(X11Connection &x11, xcb_window_t window, const std::string &name)
{
    xcb_connection_t *c = x11.connection();
    // XCB hands out replies from malloc, hence free as the deleter. An error, such as a window
    // that is already destroyed, gives a null reply and ends as nullopt below.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, x11.atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                               nullptr),
        &std::free);
    // A property that isn't set comes back with format 0 and no data. The length is in bytes, so 4
    // means one whole 32-bit value.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
}

// Only queues the request. A sync on the same connection, such as the one in publishClients, must
// follow before another connection can count on seeing the value.
void setCardinal(X11Connection &x11, xcb_window_t window, const std::string &name, std::uint32_t value)
{
    xcb_change_property(x11.connection(), XCB_PROP_MODE_REPLACE, window, x11.atom(name), XCB_ATOM_CARDINAL, 32, 1,
                        &value);
}

// Waits for a real window manager or program to get somewhere; false when it never does.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so it runs at least once and a condition that
    // already holds costs no sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Plays the window manager on a private Xvfb: creates client windows and publishes the EWMH
// root properties the way a real window manager would.
class X11TerminalWindowsTest : public ::testing::Test {
protected:
    // A skip or a failed assertion in here also keeps the test body from running, so the tests can
    // use m_manager without checking it.
    void SetUp() override
    {
        if (XvfbDisplay::executablePath().empty())
            GTEST_SKIP() << "Xvfb is not installed";
        m_display = std::make_unique<XvfbDisplay>();
        m_manager = X11Connection::open(m_display->name());
        ASSERT_NE(m_manager, nullptr);
    }

    xcb_connection_t *c() const { return m_manager->connection(); }
    xcb_window_t root() const { return m_manager->root(); }

    // The window is created but never mapped; it exists for its properties alone. Nothing here
    // waits for the server, so callers sync before another connection looks. Without a pid the
    // _NET_WM_PID property is left out rather than set to 0.
    xcb_window_t createClient(const std::string &instance, const std::string &className,
                              std::optional<std::uint32_t> pid, const std::string &title)
    {
        const xcb_window_t window = xcb_generate_id(c());
        xcb_create_window(c(), XCB_COPY_FROM_PARENT, window, root(), 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        // WM_CLASS is two strings in one property, instance first, each ended by a null byte:
        // "kitty" and "kitty" make 12 bytes.
        std::string wmClass = instance;
        wmClass.push_back('\0');
        wmClass += className;
        wmClass.push_back('\0');
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        if (pid)
            xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, m_manager->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                                32, 1, &*pid);
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, m_manager->atom("_NET_WM_NAME"),
                            m_manager->atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()), title.data());
        return window;
    }

    // XCB_WINDOW_NONE as the active window is written as a value of 0, so the property exists and
    // says that no window is active. The final sync makes both properties visible to other
    // connections on return.
    void publishClients(const std::vector<xcb_window_t> &windows, xcb_window_t active)
    {
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, root(), m_manager->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                            32, static_cast<std::uint32_t>(windows.size()), windows.data());
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, root(), m_manager->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                            32, 1, &active);
        sync();
    }

    // The server handles one connection's requests in order, so once this reply is in, everything
    // sent before it has taken effect. The reply itself doesn't matter and is freed at once.
    void sync() { std::free(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr)); }

    // The next event matching `wanted` within a few seconds; the implementation already waited for
    // the server, so the event is there or never comes.
    template <typename Wanted>
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> nextEvent(Wanted wanted)
    {
        // Events that don't match are dropped for good, so a test has to ask for events in the
        // order they arrive.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c())) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if (wanted(owned.get()))
                    return owned;
            }
            // Reached only when XCB's own queue is empty. The wait is capped at 100 ms so that the
            // deadline is looked at again even if the server stays silent.
            pollfd waiting{xcb_get_file_descriptor(c()), POLLIN, 0};
            ::poll(&waiting, 1, 100);
        }
        return {nullptr, &std::free};
    }

    // Declared before the connection because members are destroyed in reverse order: the
    // connection closes while its display object still exists.
    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<X11Connection> m_manager;
};

TEST_F(X11TerminalWindowsTest, ListsClientWindowsWithTheirClassesAndTheActiveOne)
{
    const xcb_window_t ghostty = createClient("ghostty", "com.mitchellh.ghostty", 4242, "herdr — main");
    const xcb_window_t kitty = createClient("kitty", "kitty", std::nullopt, "");
    // An older client names itself only in WM_NAME, which is Latin-1.
    xcb_delete_property(c(), kitty, m_manager->atom("_NET_WM_NAME"));
    // The single byte E9 has to come back converted to UTF-8, as the two bytes C3 A9.
    const std::string latin1 = "caf\xe9";
    xcb_change_property(c(), XCB_PROP_MODE_REPLACE, kitty, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(latin1.size()), latin1.data());
    const xcb_window_t gone = createClient("Alacritty", "Alacritty", 7, "gone");
    // The window about to vanish stands between the two others, so a listing that gave up at it
    // would lose kitty.
    publishClients({ghostty, gone, kitty}, kitty);
    // A window manager lags behind: the list may still name a window that no longer exists.
    xcb_destroy_window(c(), gone);
    // The sync in publishClients came before the destroy request, so a second one is needed here.
    sync();

    X11TerminalWindows windows(m_display->name());
    const std::vector<RunningTerminalWindow> expected{
        {ghostty, "ghostty", "com.mitchellh.ghostty", 4242, "herdr — main"},
        {kitty, "kitty", "kitty", std::nullopt, "caf\u00e9"},
    };
    EXPECT_EQ(windows.runningWindows(), expected);
    EXPECT_EQ(windows.activeWindow(), std::optional<std::uint32_t>(kitty));

    // The same object is asked again, so an answer remembered from the first call would fail. A
    // stored 0 must read as no window, not as window 0.
    publishClients({ghostty, kitty}, XCB_WINDOW_NONE);
    EXPECT_EQ(windows.activeWindow(), std::nullopt);
}

TEST_F(X11TerminalWindowsTest, WithoutAWindowManagerNothingIsListed)
{
    // The window exists on the server, but no _NET_CLIENT_LIST names it. Walking the window tree
    // instead of reading that list would find it and fail the test.
    createClient("kitty", "kitty", 1, "zsh");
    sync();
    X11TerminalWindows windows(m_display->name());
    EXPECT_TRUE(windows.runningWindows().empty());
    EXPECT_EQ(windows.activeWindow(), std::nullopt);
}

TEST_F(X11TerminalWindowsTest, ActivationAsksTheWindowManagerForTheWindowAndRaisesIt)
{
    const xcb_window_t ghostty = createClient("ghostty", "com.mitchellh.ghostty", 1, "a");
    const xcb_window_t kitty = createClient("kitty", "kitty", 2, "b");
    publishClients({ghostty, kitty}, ghostty);
    // Redirect turns other clients' attempts to restack top-level windows into ConfigureRequest
    // events for this connection, and lets it receive the messages sent to the root for the window
    // manager.
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // One client at a time may hold redirect on a window. The checked request waits for the
    // server's answer, so a refusal shows here and not as a missing event later.
    xcb_generic_error_t *error =
        xcb_request_check(c(), xcb_change_window_attributes_checked(c(), root(), XCB_CW_EVENT_MASK, &redirect));
    ASSERT_EQ(error, nullptr);

    X11TerminalWindows windows(m_display->name());
    ASSERT_TRUE(windows.activate(kitty));

    const xcb_atom_t activeAtom = m_manager->atom("_NET_ACTIVE_WINDOW");
    // The top bit of response_type marks an event sent by another client. A client message is type
    // 33 and arrives as 161, so the bit is masked off before comparing.
    auto message =
        nextEvent([](xcb_generic_event_t *event) { return (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE; });
    ASSERT_NE(message, nullptr) << "no _NET_ACTIVE_WINDOW message reached the window manager";
    const auto *client = reinterpret_cast<xcb_client_message_event_t *>(message.get());
    EXPECT_EQ(client->type, activeAtom);
    EXPECT_EQ(client->window, kitty);
    EXPECT_EQ(client->format, 32);
    EXPECT_EQ(client->data.data32[0], 2u); // as a user action from a pager
    // The third value carries the window that was active when the request was made, here the one
    // published above.
    EXPECT_EQ(client->data.data32[2], ghostty);

    // The search for the message discarded what came before it, so this passes only if the raise
    // follows the activation request.
    auto configure =
        nextEvent([](xcb_generic_event_t *event) { return (event->response_type & 0x7f) == XCB_CONFIGURE_REQUEST; });
    ASSERT_NE(configure, nullptr) << "the window was not raised";
    const auto *request = reinterpret_cast<xcb_configure_request_event_t *>(configure.get());
    EXPECT_EQ(request->window, kitty);
    EXPECT_TRUE(request->value_mask & XCB_CONFIG_WINDOW_STACK_MODE);
    EXPECT_EQ(request->stack_mode, XCB_STACK_MODE_ABOVE);
}

TEST_F(X11TerminalWindowsTest, AWindowOnAnotherDesktopHasItsDesktopBroughtUpFirst)
{
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t *error =
        xcb_request_check(c(), xcb_change_window_attributes_checked(c(), root(), XCB_CW_EVENT_MASK, &redirect));
    ASSERT_EQ(error, nullptr);
    const xcb_atom_t activeAtom = m_manager->atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t desktopAtom = m_manager->atom("_NET_CURRENT_DESKTOP");
    // An empty windowDesktop or currentDesktop means the property is not set at all; an empty
    // switchedTo means no desktop message may be sent.
    struct Case {
        const char *name;
        std::optional<std::uint32_t> windowDesktop;
        std::optional<std::uint32_t> currentDesktop;
        std::optional<std::uint32_t> switchedTo;
    };
    // With the window on 2 and desktop 1 up, a switch to 2 is expected. Desktop 0 is a real
    // desktop, so the second row fails if 0 is taken for "unknown".
    const Case cases[] = {
        {"on another desktop", 2, 1, 2},
        {"on the first desktop while another is up", 0, 3, 0},
        {"on the current desktop", 1, 1, std::nullopt},
        {"on all desktops", allDesktops, 1, std::nullopt},
        {"desktop of the window unknown", std::nullopt, 1, std::nullopt},
        {"current desktop unknown", 2, std::nullopt, std::nullopt},
    };
    // The loop variable hides the fixture's c(), which is why the connection is reached through
    // this->c() inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t kitty = createClient("kitty", "kitty", 2, "b");
        if (c.windowDesktop)
            setCardinal(*m_manager, kitty, "_NET_WM_DESKTOP", *c.windowDesktop);
        // The root window is shared by all cases, so the value left by the previous one has to go
        // before "unknown" can be tested.
        xcb_delete_property(this->c(), root(), desktopAtom);
        if (c.currentDesktop)
            setCardinal(*m_manager, root(), "_NET_CURRENT_DESKTOP", *c.currentDesktop);
        publishClients({kitty}, XCB_WINDOW_NONE);

        X11TerminalWindows windows(m_display->name());
        ASSERT_TRUE(windows.activate(kitty));

        // The client messages up to the activation, in the order the window manager gets them.
        std::vector<xcb_client_message_event_t> messages;
        // Collecting stops at the activation. A desktop switch sent after it would not be counted,
        // and the size check would then see 1 instead of 2.
        while (messages.empty() || messages.back().type != activeAtom) {
            auto event = nextEvent(
                [](xcb_generic_event_t *event) { return (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE; });
            ASSERT_NE(event, nullptr) << "no _NET_ACTIVE_WINDOW message reached the window manager";
            messages.push_back(*reinterpret_cast<xcb_client_message_event_t *>(event.get()));
        }
        EXPECT_EQ(messages.back().window, kitty);
        ASSERT_EQ(messages.size(), c.switchedTo ? 2u : 1u);
        if (c.switchedTo) {
            EXPECT_EQ(messages.front().type, desktopAtom);
            // The desktop belongs to the root, so the message names the root and not the window
            // being activated.
            EXPECT_EQ(messages.front().window, root());
            EXPECT_EQ(messages.front().format, 32);
            EXPECT_EQ(messages.front().data.data32[0], *c.switchedTo);
        }
        xcb_destroy_window(this->c(), kitty);
        sync();
    }
}

TEST_F(X11TerminalWindowsTest, ActivatingAWindowThatIsGoneFails)
{
    const xcb_window_t kitty = createClient("kitty", "kitty", 2, "b");
    // Both properties go on naming the destroyed window, so being listed must not be enough for
    // activate to report success.
    publishClients({kitty}, kitty);
    xcb_destroy_window(c(), kitty);
    sync();

    X11TerminalWindows windows(m_display->name());
    EXPECT_FALSE(windows.activate(kitty));
    EXPECT_FALSE(windows.activate(XCB_WINDOW_NONE));
}

// The real thing: openbox with two desktops, xterm placed on the second while the first is up.
// openbox only marks a window on another desktop as wanting attention when asked to activate it.
TEST(X11TerminalWindowsUnderOpenboxTest, ActivationBringsUpTheDesktopOfTheWindow)
{
    if (XvfbDisplay::executablePath().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string xterm = OpenboxSession::programPath("xterm");
    if (OpenboxSession::programPath("openbox").empty() || xterm.empty())
        GTEST_SKIP() << "openbox and xterm are needed (scripts/install-deps.sh installs them)";
    XvfbDisplay display;
    // Openbox counts desktops from 1 in its configuration while the EWMH properties count from 0,
    // so desktop 2 here is 1 in the checks below.
    OpenboxSession session(display.name(), 2, "<application class=\"XTerm\"><desktop>2</desktop></application>");
    const std::unique_ptr<X11Connection> pager = X11Connection::open(display.name());
    ASSERT_NE(pager, nullptr);
    // "fixed" is the one font every X server has.
    const pid_t xtermProcess = session.start({xterm, "-fn", "fixed"});

    X11TerminalWindows windows(display.name());
    std::optional<std::uint32_t> xtermWindow;
    ASSERT_TRUE(eventually([&] {
        for (const RunningTerminalWindow &window : windows.runningWindows()) {
            // Matching the process ID as well as the class ties the window to the xterm started
            // above.
            if (window.className == "XTerm" && window.processID == xtermProcess)
                xtermWindow = window.windowID;
        }
        // The window can be listed before its desktop is set, so both are waited for. The first
        // operand also guards the dereference.
        return xtermWindow && cardinal(*pager, *xtermWindow, "_NET_WM_DESKTOP") == 1u;
    })) << "xterm never showed up on the second desktop";
    // If the second desktop were already up, the activation below would prove nothing.
    ASSERT_EQ(cardinal(*pager, pager->root(), "_NET_CURRENT_DESKTOP"), 0u);

    ASSERT_TRUE(windows.activate(*xtermWindow));

    // Activation only sends requests, and openbox acts on them in its own time, hence the wait. In
    // the failure text, 99 or 0 marks a value that could not be read.
    EXPECT_TRUE(eventually([&] {
        return cardinal(*pager, pager->root(), "_NET_CURRENT_DESKTOP") == 1u && windows.activeWindow() == xtermWindow;
    })) << "desktop "
        << cardinal(*pager, pager->root(), "_NET_CURRENT_DESKTOP").value_or(99) << ", active window "
        << windows.activeWindow().value_or(0) << ", xterm " << *xtermWindow;
}

TEST(X11TerminalWindowsWithoutDisplayTest, ReportsNothingAndNeverCrashes)
{
    const std::string missing = ":4093";
    struct stat info {};
    // A local X server for display N listens on the socket XN in this folder. If one is there, the
    // display isn't missing and the test would prove nothing.
    if (::stat("/tmp/.X11-unix/X4093", &info) == 0)
        GTEST_SKIP() << "display " << missing << " exists here";

    X11TerminalWindows windows(missing);
    EXPECT_TRUE(windows.runningWindows().empty());
    EXPECT_EQ(windows.activeWindow(), std::nullopt);
    // Window 1 is used because 0 is XCB_WINDOW_NONE, which is refused even with a working display.
    EXPECT_FALSE(windows.activate(1));
}

} // namespace
} // namespace velquin
