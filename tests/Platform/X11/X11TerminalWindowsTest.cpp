#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11TerminalWindows.h"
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
#include <vector>

namespace velquin {
namespace {

using test::XvfbDisplay;

// Plays the window manager on a private Xvfb: creates client windows and publishes the EWMH
// root properties the way a real window manager would.
class X11TerminalWindowsTest : public ::testing::Test {
protected:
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

    xcb_window_t createClient(const std::string &instance, const std::string &className,
                              std::optional<std::uint32_t> pid, const std::string &title)
    {
        const xcb_window_t window = xcb_generate_id(c());
        xcb_create_window(c(), XCB_COPY_FROM_PARENT, window, root(), 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        std::string wmClass = instance;
        wmClass.push_back('\0');
        wmClass += className;
        wmClass.push_back('\0');
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        if (pid)
            xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, m_manager->atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &*pid);
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, m_manager->atom("_NET_WM_NAME"),
                            m_manager->atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()),
                            title.data());
        return window;
    }

    void publishClients(const std::vector<xcb_window_t> &windows, xcb_window_t active)
    {
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, root(), m_manager->atom("_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(windows.size()), windows.data());
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, root(), m_manager->atom("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &active);
        sync();
    }

    void sync() { std::free(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr)); }

    // The next event matching `wanted` within a few seconds; the implementation already waited for
    // the server, so the event is there or never comes.
    template <typename Wanted>
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> nextEvent(Wanted wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c())) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if (wanted(owned.get()))
                    return owned;
            }
            pollfd waiting{xcb_get_file_descriptor(c()), POLLIN, 0};
            ::poll(&waiting, 1, 100);
        }
        return {nullptr, &std::free};
    }

    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<X11Connection> m_manager;
};

TEST_F(X11TerminalWindowsTest, ListsClientWindowsWithTheirClassesAndTheActiveOne)
{
    const xcb_window_t ghostty = createClient("ghostty", "com.mitchellh.ghostty", 4242, "herdr — main");
    const xcb_window_t kitty = createClient("kitty", "kitty", std::nullopt, "");
    // An older client names itself only in WM_NAME, which is Latin-1.
    xcb_delete_property(c(), kitty, m_manager->atom("_NET_WM_NAME"));
    const std::string latin1 = "caf\xe9";
    xcb_change_property(c(), XCB_PROP_MODE_REPLACE, kitty, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(latin1.size()), latin1.data());
    const xcb_window_t gone = createClient("Alacritty", "Alacritty", 7, "gone");
    publishClients({ghostty, gone, kitty}, kitty);
    // A window manager lags behind: the list may still name a window that no longer exists.
    xcb_destroy_window(c(), gone);
    sync();

    X11TerminalWindows windows(m_display->name());
    const std::vector<RunningTerminalWindow> expected{
        {ghostty, "ghostty", "com.mitchellh.ghostty", 4242, "herdr — main"},
        {kitty, "kitty", "kitty", std::nullopt, "caf\u00e9"},
    };
    EXPECT_EQ(windows.runningWindows(), expected);
    EXPECT_EQ(windows.activeWindow(), std::optional<std::uint32_t>(kitty));

    publishClients({ghostty, kitty}, XCB_WINDOW_NONE);
    EXPECT_EQ(windows.activeWindow(), std::nullopt);
}

TEST_F(X11TerminalWindowsTest, WithoutAWindowManagerNothingIsListed)
{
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
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t *error =
        xcb_request_check(c(), xcb_change_window_attributes_checked(c(), root(), XCB_CW_EVENT_MASK, &redirect));
    ASSERT_EQ(error, nullptr);

    X11TerminalWindows windows(m_display->name());
    ASSERT_TRUE(windows.activate(kitty));

    const xcb_atom_t activeAtom = m_manager->atom("_NET_ACTIVE_WINDOW");
    auto message = nextEvent([](xcb_generic_event_t *event) {
        return (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE;
    });
    ASSERT_NE(message, nullptr) << "no _NET_ACTIVE_WINDOW message reached the window manager";
    const auto *client = reinterpret_cast<xcb_client_message_event_t *>(message.get());
    EXPECT_EQ(client->type, activeAtom);
    EXPECT_EQ(client->window, kitty);
    EXPECT_EQ(client->format, 32);
    EXPECT_EQ(client->data.data32[0], 2u); // as a user action from a pager
    EXPECT_EQ(client->data.data32[2], ghostty);

    auto configure = nextEvent([](xcb_generic_event_t *event) {
        return (event->response_type & 0x7f) == XCB_CONFIGURE_REQUEST;
    });
    ASSERT_NE(configure, nullptr) << "the window was not raised";
    const auto *request = reinterpret_cast<xcb_configure_request_event_t *>(configure.get());
    EXPECT_EQ(request->window, kitty);
    EXPECT_TRUE(request->value_mask & XCB_CONFIG_WINDOW_STACK_MODE);
    EXPECT_EQ(request->stack_mode, XCB_STACK_MODE_ABOVE);
}

TEST_F(X11TerminalWindowsTest, ActivatingAWindowThatIsGoneFails)
{
    const xcb_window_t kitty = createClient("kitty", "kitty", 2, "b");
    publishClients({kitty}, kitty);
    xcb_destroy_window(c(), kitty);
    sync();

    X11TerminalWindows windows(m_display->name());
    EXPECT_FALSE(windows.activate(kitty));
    EXPECT_FALSE(windows.activate(XCB_WINDOW_NONE));
}

TEST(X11TerminalWindowsWithoutDisplayTest, ReportsNothingAndNeverCrashes)
{
    const std::string missing = ":4093";
    struct stat info {};
    if (::stat("/tmp/.X11-unix/X4093", &info) == 0)
        GTEST_SKIP() << "display " << missing << " exists here";

    X11TerminalWindows windows(missing);
    EXPECT_TRUE(windows.runningWindows().empty());
    EXPECT_EQ(windows.activeWindow(), std::nullopt);
    EXPECT_FALSE(windows.activate(1));
}

} // namespace
} // namespace velquin
