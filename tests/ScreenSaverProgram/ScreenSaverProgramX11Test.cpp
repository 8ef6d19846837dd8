// The program as an X11 screen saver runs it: on a private X display, drawing into a window the
// test made and named in XSCREENSAVER_WINDOW, following its resize, ending on SIGTERM. The pictures
// are kept under the build's test-artefacts/screensaver folder.
#include "support/LaunchedProgram.h"
#include "support/TemporaryFolder.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include "ScreenSaveKit/ScreenSaveStatusView.h"

#include <QImage>
#include <QPainter>

#include <xcb/xcb.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::LaunchedProgram;

const std::filesystem::path artefactsRoot = std::filesystem::path(VELQUIN_TEST_ARTEFACTS_DIR) / "screensaver";
// What the test window shows before anything is drawn into it.
constexpr std::uint32_t magenta = 0xff00ff;
// Generous deadlines for a sanitized program on a loaded machine, never pauses.
constexpr auto limit = 30s;

// Gives each test its own Xvfb server and an xcb connection to it, as a second client beside the
// program. launch() starts the program on that server, and the tests judge its drawing by reading
// pixels back from the server rather than by asking the program.
class ScreenSaverProgramOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip returns from SetUp before the connection is made, so connection stays null.
        if (test::XvfbDisplay::executablePath().empty())
            GTEST_SKIP() << "Xvfb is not installed";
        // The name of a parameterised test carries its row after a slash, as in ".../Key", so each
        // row gets a nested folder and create_directories has to make both levels. Removing the
        // folder first keeps pictures of an earlier run from being taken for this one's.
        artefacts = artefactsRoot / testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(artefacts);
        std::filesystem::create_directories(artefacts);
        display.emplace("640x480x24");
        connection = xcb_connect(display->name().c_str(), nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for
        // instead of testing for null.
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        // Points into data owned by the connection, so it is valid only as long as that connection
        // is open.
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    }
    void TearDown() override
    {
        // The program goes first; the display stays until the fixture is destroyed, so the server
        // outlives its clients.
        program.reset();
        // TearDown also runs after a skipped SetUp, when there is nothing to disconnect.
        if (connection != nullptr)
            xcb_disconnect(connection);
    }

    // Creates and maps a window with a magenta background. The server fills the window with that
    // colour, so a pixel that is still magenta has not been drawn by the program.
    xcb_window_t makeWindow(int x, int y, int width, int height)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t values[] = {magenta};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        xcb_map_window(connection, window);
        // xcb queues requests on the client side; without the flush the window might not exist
        // when the program looks for it.
        xcb_flush(connection);
        return window;
    }

    // The window's pixels as the server holds them.
    QImage pixels(xcb_window_t window, int width, int height)
    {
        // Waits for the server's answer, so the requests sent earlier on this connection have been
        // handled by then. The plane mask ~0u asks for all planes.
        xcb_get_image_reply_t *reply = xcb_get_image_reply(connection,
                                                           xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                                         0, 0, static_cast<std::uint16_t>(width),
                                                                         static_cast<std::uint16_t>(height), ~0u),
                                                           nullptr);
        // The server refuses the request when, for instance, the window is not viewable or the
        // rectangle reaches outside it. The caller then gets a null image.
        if (reply == nullptr)
            return {};
        QImage image(width, height, QImage::Format_RGB32);
        // Rows are taken as 32 bits per pixel without padding, so a window 300 wide has rows of
        // 1200 bytes. They are copied line by line because QImage decides its own line addresses.
        if (xcb_get_image_data_length(reply) >= width * height * 4)
            for (int row = 0; row < height; ++row)
                std::memcpy(image.scanLine(row), xcb_get_image_data(reply) + row * width * 4,
                            static_cast<std::size_t>(width) * 4);
        // xcb allocates replies with malloc and leaves them to the caller.
        std::free(reply);
        return image;
    }

    // How many of the window's pixels still show its own background.
    int untouched(xcb_window_t window, int width, int height)
    {
        const QImage image = pixels(window, width, height);
        // -1 and not 0, because callers wait for 0 as the sign that the whole window is drawn; a
        // window that could not be read must not pass for that.
        if (image.isNull())
            return -1;
        int count = 0;
        // The mask drops the alpha byte, which pixel() fills in and magenta does not have.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                count += (image.pixel(x, y) & 0xffffff) == magenta;
        return count;
    }

    // Polls the condition every 50 ms until it holds or the limit has passed. The condition is
    // tried before the clock is read, so it runs at least once, and a success returns at once: the
    // long limit costs time only when a test fails.
    template <typename Condition>
    static bool eventually(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // Starts the program on the test's display with its data folder in a temporary place. emplace
    // does not overwrite, so a value the test passes for one of these variables wins over the
    // default here. The program's path goes in front as the first argument, and standard error
    // goes to the file that errors() reads.
    void launch(std::map<std::string, std::optional<std::string>> variables, std::vector<std::string> arguments = {})
    {
        variables.emplace("DISPLAY", display->name());
        variables.emplace("XDG_DATA_HOME", data.path().string());
        variables.emplace("QT_QPA_PLATFORM", std::nullopt);
        arguments.insert(arguments.begin(), VELQUIN_SCREENSAVER_PATH);
        errorPath = (artefacts / "stderr.txt").string();
        program.emplace(arguments, LaunchedProgram::environmentWith(variables), (artefacts / "stdout.txt").string(),
                        errorPath);
    }

    // Real input through the XTEST extension, as a person's keyboard and mouse give it.
    void xdotool(std::vector<std::string> arguments)
    {
        static const std::string path = "/usr/bin/xdotool";
        arguments.insert(arguments.begin(), path);
        LaunchedProgram tool(arguments, LaunchedProgram::environmentWith({{"DISPLAY", display->name()}}),
                             (artefacts / "xdotool.out").string(), (artefacts / "xdotool.err").string());
        // ASSERT leaves only this helper, and needs it to return void; the calling test goes on
        // after a failure.
        ASSERT_TRUE(tool.waitForEnd(limit).has_value());
    }

    // The program's own window, once it is up and drawn.
    xcb_window_t ownWindow()
    {
        // Takes the first child of the root as the program's window, so the test must not have
        // made a window of its own. XCB_NONE comes back if none appeared within the limit; a
        // window that appeared but was not seen drawn is still returned.
        xcb_window_t found = XCB_NONE;
        eventually([&] {
            xcb_query_tree_reply_t *tree =
                xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
            if (tree != nullptr && xcb_query_tree_children_length(tree) > 0)
                found = xcb_query_tree_children(tree)[0];
            std::free(tree);
            if (found == XCB_NONE)
                return false;
            // Its background is black until the first frame is put.
            const QImage image = pixels(found, 320, 240);
            // Looks at every eighth pixel in both directions, 40 x 30 = 1200 samples of a 320 x
            // 240 area. If the window could not be read the image is null and its height 0, so the
            // loop is skipped and the poll goes on.
            for (int y = 0; y < image.height(); y += 8)
                for (int x = 0; x < image.width(); x += 8)
                    if ((image.pixel(x, y) & 0xffffff) != 0)
                        return true;
            return false;
        });
        return found;
    }

    // The input events any client other than the test selected on `window`.
    std::uint32_t inputSelected(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        // This mask joins the events selected by all clients. The test selects none on its windows
        // or on the root, so what is set comes from elsewhere.
        const std::uint32_t all = attributes != nullptr ? attributes->all_event_masks : 0;
        std::free(attributes);
        return all & (XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION);
    }

    // Reads the file anew on each call, so the text is what the program has written so far. In the
    // assertions it is streamed after the macro, which evaluates it only on failure.
    std::string errors() const
    {
        std::FILE *file = std::fopen(errorPath.c_str(), "r");
        std::string text;
        if (file != nullptr) {
            char buffer[4096];
            for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                text.append(buffer, read);
            std::fclose(file);
        }
        return "\nstandard error of the program:\n" + text;
    }

    std::filesystem::path artefacts;
    // Optional so that it can be started in SetUp after the skip check, and replaced by a test
    // that needs another screen size.
    std::optional<test::XvfbDisplay> display;
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    test::TemporaryFolder data{"vq-saver"};
    // Declared after display and data, so it is destroyed before both.
    std::optional<LaunchedProgram> program;
    std::string errorPath;
};

// Follows one run from start to end: first drawing, a resize by the window's owner, staying alive,
// and a normal exit on SIGTERM.
TEST_F(ScreenSaverProgramOnX11, DrawsIntoTheScreenSaversWindowFollowsItsSizeAndEndsOnSigterm)
{
    const xcb_window_t window = makeWindow(40, 30, 300, 200);
    // All 60000 pixels must be magenta before the launch; otherwise a count of 0 later would not
    // prove that the program drew them.
    ASSERT_EQ(untouched(window, 300, 200), 300 * 200);
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", window);
    // -root is given as well, so this also checks that the window named in the variable wins over
    // the root.
    launch({{"XSCREENSAVER_WINDOW", std::string(id)}}, {"-root"});

    EXPECT_TRUE(eventually([&] { return untouched(window, 300, 200) == 0; })) << "nothing was drawn" << errors();
    // An image of the root includes the windows shown on it, so the picture has the whole screen.
    pixels(screen->root, 640, 480).save(QString::fromStdString((artefacts / "drawn.png").string()));

    // The server reads the values in the order of the mask bits, width before height.
    const std::uint32_t size[] = {520, 400};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    // A width and height of 0 mean up to the window's edges, so the whole window turns magenta
    // again and the old 300 x 200 drawing cannot count towards the new size. The first 0 asks for
    // no Expose events, so the clearing itself does not prompt the program to redraw.
    xcb_clear_area(connection, 0, window, 0, 0, 0, 0);
    xcb_flush(connection);
    EXPECT_TRUE(eventually([&] { return untouched(window, 520, 400) == 0; }))
        << "the new size was not drawn" << errors();
    pixels(screen->root, 640, 480).save(QString::fromStdString((artefacts / "resized.png").string()));

    // It never ends by itself.
    ASSERT_FALSE(program->waitForEnd(300ms).has_value()) << errors();
    program->signal(SIGTERM);
    const std::optional<LaunchedProgram::Ending> ending = program->waitForEnd(limit);
    ASSERT_TRUE(ending.has_value()) << "still running after SIGTERM" << errors();
    // A SIGTERM that is not handled would end the process by signal; exited with status 0 shows
    // that the program shut down in its own way.
    EXPECT_TRUE(ending->exited) << "ended by signal " << ending->status << errors();
    EXPECT_EQ(ending->status, 0) << errors();
    // Reader only: nothing was written into the support folder.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "velquin"));
}

// The id is well formed but names no window. The program must end by itself with status 1, not
// through a signal, and give the reason on standard error.
TEST_F(ScreenSaverProgramOnX11, AWindowThatDoesNotExistIsSaidInASentence)
{
    launch({{"XSCREENSAVER_WINDOW", "0x7ffffff"}});
    const std::optional<LaunchedProgram::Ending> ending = program->waitForEnd(limit);
    ASSERT_TRUE(ending.has_value());
    EXPECT_TRUE(ending->exited);
    EXPECT_EQ(ending->status, 1);
    EXPECT_NE(errors().find("there is no window with the id"), std::string::npos) << errors();
}

TEST_F(ScreenSaverProgramOnX11, ItsOwnPreviewWindowEndsCleanlyOnSigint)
{
    launch({{"XSCREENSAVER_WINDOW", std::nullopt}});
    // Its window appears among the root's children, then SIGINT ends it.
    EXPECT_TRUE(eventually([&] {
        // The test makes no window here, so a child of the root can only be the program's.
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
        const int children = tree != nullptr ? xcb_query_tree_children_length(tree) : 0;
        std::free(tree);
        return children > 0;
    })) << errors();
    // Leaves time for some frames before the picture is kept; no check depends on what it shows.
    std::this_thread::sleep_for(500ms);
    pixels(screen->root, 640, 480).save(QString::fromStdString((artefacts / "preview.png").string()));
    program->signal(SIGINT);
    const std::optional<LaunchedProgram::Ending> ending = program->waitForEnd(limit);
    ASSERT_TRUE(ending.has_value()) << errors();
    EXPECT_TRUE(ending->exited && ending->status == 0) << errors();
}

// The bottom band of a dashboard (footer over a still backdrop): the same in any frame.
QImage footerBand(const QImage &image, int left, int width, int height)
{
    // With a height of 480 this is rows 390 to 479.
    return image.copy(left, height - 90, width, 90);
}

// Paints the expected dashboards in this process with ScreenSaveStatusView and compares them pixel
// for pixel with what the server holds. Only the footer bands are compared, since the painted time
// is a fixed one and not the program's.
TEST_F(ScreenSaverProgramOnX11, OnTheRootItDrawsOneStillDashboardPerMonitorWithReducedMotion)
{
    if (!std::filesystem::exists("/usr/bin/xrandr"))
        GTEST_SKIP() << "xrandr is not installed";
    // SetUp's screen is only 640 wide and two monitors need 2 x 640 = 1280. The connection belongs
    // to the old server, so it is closed before that server is replaced.
    xcb_disconnect(connection);
    display.emplace("1280x480x24");
    connection = xcb_connect(display->name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    // The earlier pointer led into the setup data of the closed connection, so it has to be
    // fetched again.
    screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Two monitors side by side; the left one takes the server's one output.
    for (const std::vector<std::string> &monitor :
         {std::vector<std::string>{"/usr/bin/xrandr", "--setmonitor", "L", "640/160x480/120+0+0", "screen"},
          std::vector<std::string>{"/usr/bin/xrandr", "--setmonitor", "R", "640/160x480/120+640+0", "none"}}) {
        LaunchedProgram xrandr(monitor, LaunchedProgram::environmentWith({{"DISPLAY", display->name()}}),
                               (artefacts / "xrandr.out").string(), (artefacts / "xrandr.err").string());
        ASSERT_TRUE(xrandr.waitForEnd(limit).has_value());
    }

    // What each monitor's dashboard shows with no application running, motion reduced.
    const TimePoint now{std::chrono::seconds(1'000'000'000)};
    std::vector<QImage> expected;
    for (std::int64_t index = 0; index < 2; ++index) {
        QImage image(640, 480, QImage::Format_RGB32);
        QPainter painter(&image);
        ScreenSaveStatusView(ScreenSaveSnapshot::unavailable(now), ScreenSaveConfiguration::defaultConfiguration(), now,
                             std::nullopt, index, 2)
            .paint(painter, QRectF(0, 0, 640, 480), true);
        painter.end();
        expected.push_back(footerBand(image, 0, 640, 480));
    }
    // If both bands were alike, the comparison below could not tell swapped monitors or the same
    // dashboard drawn twice from the right result.
    ASSERT_NE(expected[0], expected[1]) << "the footers name their display";

    launch({{"XSCREENSAVER_WINDOW", std::nullopt}, {"VELQUIN_REDUCE_MOTION", "1"}}, {"-root"});
    QImage drawn;
    // drawn is declared outside the condition, so the last picture read is saved even when the
    // wait fails.
    EXPECT_TRUE(eventually([&] {
        drawn = pixels(screen->root, 1280, 480);
        return footerBand(drawn, 0, 640, 480) == expected[0] && footerBand(drawn, 640, 640, 480) == expected[1];
    })) << "each monitor does not show its own still dashboard"
        << errors();
    drawn.save(QString::fromStdString((artefacts / "two-monitors.png").string()));
    program->signal(SIGTERM);
    ASSERT_TRUE(program->waitForEnd(limit).has_value()) << errors();
}

struct InputCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    // xdotool commands, sent in turn until the program ends.
    std::vector<std::vector<std::string>> input;
};

class ScreenSaverProgramOnX11Input : public ScreenSaverProgramOnX11, public testing::WithParamInterface<InputCase> {};

// Runs once for each row of the table: real input sent to the preview window must end the program
// normally with status 0.
TEST_P(ScreenSaverProgramOnX11Input, ItsOwnPreviewWindowEndsOnAKeyAClickOrAClearMove)
{
    if (!std::filesystem::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    // The pointer rests inside where its window comes up (the top-left quarter of the screen).
    xdotool({"mousemove", "100", "100"});
    launch({{"XSCREENSAVER_WINDOW", std::nullopt}});
    const xcb_window_t window = ownWindow();
    ASSERT_NE(window, XCB_NONE) << errors();
    // The preview has to ask the server for input itself; in a window or root that belongs to a
    // screen saver the mask must be 0 instead.
    EXPECT_NE(inputSelected(window), 0u);
    // A press ends it at once; a move only once its grace is over, so moves repeat until it ends.
    std::optional<LaunchedProgram::Ending> ending;
    const auto end = std::chrono::steady_clock::now() + limit;
    // Each round sends the row's commands and then waits up to 100 ms for the end, so input that
    // came too early is repeated rather than lost.
    while (!ending && std::chrono::steady_clock::now() < end) {
        for (const std::vector<std::string> &command : GetParam().input)
            xdotool(command);
        ending = program->waitForEnd(100ms);
    }
    ASSERT_TRUE(ending.has_value()) << "still running after the input" << errors();
    EXPECT_TRUE(ending->exited && ending->status == 0) << errors();
}

// Button 5 is the wheel turned down, which X reports as a button press. ClearMove goes 60 right
// and 50 down and then back, so each round really moves the pointer; moving to where it already
// rests would give no motion.
INSTANTIATE_TEST_SUITE_P(Table, ScreenSaverProgramOnX11Input,
                         testing::Values(InputCase{"Key", {{"key", "a"}}}, InputCase{"Click", {{"click", "1"}}},
                                         InputCase{"Scroll", {{"click", "5"}}},
                                         InputCase{"ClearMove",
                                                   {{"mousemove", "160", "150"}, {"mousemove", "100", "100"}}}),
                         [](const testing::TestParamInfo<InputCase> &info) { return info.param.name; });

// Runs the program twice on one display, first in the test's window and then on the root, and
// checks both times that a key, a click and a move leave it running until SIGTERM.
TEST_F(ScreenSaverProgramOnX11, InAScreenSaversWindowOrOnTheRootItLeavesInputToTheScreenSaver)
{
    if (!std::filesystem::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    // Covers the whole screen, so the pointer is over it wherever it goes.
    const xcb_window_t window = makeWindow(0, 0, 640, 480);
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", window);
    for (const bool root : {false, true}) {
        SCOPED_TRACE(root ? "-root" : "XSCREENSAVER_WINDOW");
        QImage before;
        if (root) {
            // The window hides the whole root, so it must be gone before the root is read. That is
            // also why the root's turn comes second.
            xcb_unmap_window(connection, window);
            xcb_flush(connection);
            // The root has no known background to count, so a difference from this picture, taken
            // before the launch, is the sign that something was drawn.
            before = pixels(screen->root, 640, 480);
            launch({{"XSCREENSAVER_WINDOW", std::nullopt}}, {"-root"});
        } else {
            launch({{"XSCREENSAVER_WINDOW", std::string(id)}});
        }
        ASSERT_TRUE(eventually([&] {
            return root ? pixels(screen->root, 640, 480) != before : untouched(window, 640, 480) == 0;
        })) << errors();
        // It asks the server for no key, button or motion events, so none can reach it.
        EXPECT_EQ(inputSelected(root ? screen->root : window), 0u);
        xdotool({"key", "a"});
        xdotool({"click", "1"});
        xdotool({"mousemove", "600", "400"});
        // Gives the program 300 ms to react wrongly to the input before it is told to end.
        EXPECT_FALSE(program->waitForEnd(300ms).has_value()) << errors();
        program->signal(SIGTERM);
        ASSERT_TRUE(program->waitForEnd(limit).has_value()) << errors();
        program.reset();
    }
}

} // namespace
} // namespace velquin
