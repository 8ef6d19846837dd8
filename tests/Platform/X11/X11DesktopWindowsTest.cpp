/*
 * Checks how windows and the active frame are read from the properties a window manager publishes,
 * with the fixture itself in that role. The fixture writes through its own connection, m_manager,
 * while the object under test opens another one by display name, so the two meet only in the X
 * server. A test therefore creates its clients, publishes the stacking order and waits for the
 * server to process it before it asks for windows.
 */
#include "Platform/X11/X11DesktopWindows.h"
#include "Platform/X11/X11Connection.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using test::XvfbDisplay;

// Plays the window manager on a private Xvfb: creates client windows and publishes the EWMH root
// properties the way a real window manager would.
class X11DesktopWindowsTest : public ::testing::Test {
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

    // The window is never mapped; what the tests rely on is its geometry and properties. Without a
    // pid, types or states the matching property stays unset, as with clients that do not provide
    // it.
    xcb_window_t createClient(const std::string &className, std::optional<std::uint32_t> pid, QRect frame,
                              std::vector<std::string> types = {}, std::vector<std::string> states = {})
    {
        const xcb_window_t window = xcb_generate_id(c());
        xcb_create_window(c(), XCB_COPY_FROM_PARENT, window, m_manager->root(), static_cast<std::int16_t>(frame.x()),
                          static_cast<std::int16_t>(frame.y()), static_cast<std::uint16_t>(frame.width()),
                          static_cast<std::uint16_t>(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        // WM_CLASS holds two strings, instance and class, each ending in a zero byte: "kitty"
        // becomes "kitty", zero, "kitty", zero, 12 bytes in all. This is why both names are equal
        // in the expected windows.
        std::string wmClass = className;
        wmClass.push_back('\0');
        wmClass += className;
        wmClass.push_back('\0');
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        if (pid)
            xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, m_manager->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                                32, 1, &*pid);
        setAtoms(window, "_NET_WM_WINDOW_TYPE", types);
        setAtoms(window, "_NET_WM_STATE", states);
        return window;
    }

    void setAtoms(xcb_window_t window, const std::string &property, const std::vector<std::string> &names)
    {
        // No names means no property at all, which is a different case from a property holding an
        // empty list.
        if (names.empty())
            return;
        std::vector<xcb_atom_t> atoms;
        for (const std::string &name : names)
            atoms.push_back(m_manager->atom(name));
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, m_manager->atom(property), XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
    }

    // Bottom to top, as _NET_CLIENT_LIST_STACKING orders them.
    void publishStacking(const std::vector<xcb_window_t> &bottomToTop, xcb_window_t active)
    {
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, m_manager->root(), m_manager->atom("_NET_CLIENT_LIST_STACKING"),
                            XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(bottomToTop.size()), bottomToTop.data());
        // Written even when there is no active window: the property then exists and holds
        // XCB_WINDOW_NONE.
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, m_manager->root(), m_manager->atom("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &active);
        sync();
    }

    // The server handles the requests of one connection in order, so once this reply is back,
    // everything sent before it has taken effect and other connections can see it. The reply
    // itself is of no interest, but it is ours to free.
    void sync() { std::free(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr)); }

    // Declared before the connection, so it is destroyed after it and the server outlives its
    // client.
    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<X11Connection> m_manager;
};

TEST_F(X11DesktopWindowsTest, ListsWindowsTopmostFirstWithFramesKindsAndProcesses)
{
    const xcb_window_t editor = createClient("code", 11, QRect(10, 20, 300, 200));
    const xcb_window_t terminal = createClient("kitty", 22, QRect(400, 30, 200, 100), {"_NET_WM_WINDOW_TYPE_NORMAL"});
    const xcb_window_t dock = createClient("panel", std::nullopt, QRect(0, 0, 640, 24), {"_NET_WM_WINDOW_TYPE_DOCK"});
    const xcb_window_t minimised = createClient("kitty", 22, QRect(5, 5, 100, 100), {}, {"_NET_WM_STATE_HIDDEN"});
    const xcb_window_t gone = createClient("gone", 3, QRect(0, 0, 10, 10));
    publishStacking({minimised, editor, gone, terminal, dock}, terminal);
    // A window manager lags behind: the list may still name a window that no longer exists.
    xcb_destroy_window(c(), gone);
    // The sync inside publishStacking came before the destroy request, so another one is needed to
    // be sure the window is gone.
    sync();

    X11DesktopWindows windows(m_display->name());
    // The published order reversed, without the destroyed window: minimised, editor, gone,
    // terminal, dock becomes dock, terminal, editor, minimised. The last field is true for the
    // terminal of normal type and for the editor, which states no type, but false for the dock and
    // the hidden window.
    const std::vector<DesktopWindow> expected{
        {dock, "panel", "panel", std::nullopt, QRect(0, 0, 640, 24), false},
        {terminal, "kitty", "kitty", 22, QRect(400, 30, 200, 100), true},
        {editor, "code", "code", 11, QRect(10, 20, 300, 200), true},
        {minimised, "kitty", "kitty", 22, QRect(5, 5, 100, 100), false},
    };
    EXPECT_EQ(windows.windowsFrontToBack(), expected);
    EXPECT_EQ(windows.activeWindowFrame(), QRect(400, 30, 200, 100));

    // The editor still exists and is listed, yet no window is active, so there must be no frame
    // rather than the editor's. The same object is asked again, so it has to notice the change
    // made since its first answer.
    publishStacking({editor}, XCB_WINDOW_NONE);
    EXPECT_EQ(windows.activeWindowFrame(), std::nullopt);
}

// A client exists, but neither root property was ever set. Windows are expected only from the
// published list, not from a search through the root's children.
TEST_F(X11DesktopWindowsTest, WithoutAWindowManagerThereIsNothingToSay)
{
    createClient("kitty", 1, QRect(0, 0, 100, 100));
    X11DesktopWindows windows(m_display->name());
    EXPECT_TRUE(windows.windowsFrontToBack().empty());
    EXPECT_EQ(windows.activeWindowFrame(), std::nullopt);
}

} // namespace
} // namespace velquin
