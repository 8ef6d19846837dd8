// The program as an X11 screen saver runs it: on a private X display, drawing into a window the
// test made and named in XSCREENSAVER_WINDOW, following its resize, ending on SIGTERM. The pictures
// are kept under the build's test-artefacts/screensaver folder.
#include "support/LaunchedProgram.h"
#include "support/TemporaryFolder.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QImage>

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

class ScreenSaverProgramOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (test::XvfbDisplay::executablePath().empty())
            GTEST_SKIP() << "Xvfb is not installed";
        artefacts = artefactsRoot / testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(artefacts);
        std::filesystem::create_directories(artefacts);
        display.emplace("640x480x24");
        connection = xcb_connect(display->name().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    }
    void TearDown() override
    {
        program.reset();
        if (connection != nullptr)
            xcb_disconnect(connection);
    }

    xcb_window_t makeWindow(int x, int y, int width, int height)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t values[] = {magenta};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        xcb_map_window(connection, window);
        xcb_flush(connection);
        return window;
    }

    // The window's pixels as the server holds them.
    QImage pixels(xcb_window_t window, int width, int height)
    {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(connection,
                                                           xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                                         0, 0, static_cast<std::uint16_t>(width),
                                                                         static_cast<std::uint16_t>(height), ~0u),
                                                           nullptr);
        if (reply == nullptr)
            return {};
        QImage image(width, height, QImage::Format_RGB32);
        if (xcb_get_image_data_length(reply) >= width * height * 4)
            for (int row = 0; row < height; ++row)
                std::memcpy(image.scanLine(row), xcb_get_image_data(reply) + row * width * 4,
                            static_cast<std::size_t>(width) * 4);
        std::free(reply);
        return image;
    }

    // How many of the window's pixels still show its own background.
    int untouched(xcb_window_t window, int width, int height)
    {
        const QImage image = pixels(window, width, height);
        if (image.isNull())
            return -1;
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                count += (image.pixel(x, y) & 0xffffff) == magenta;
        return count;
    }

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
    std::optional<test::XvfbDisplay> display;
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    test::TemporaryFolder data{"vq-saver"};
    std::optional<LaunchedProgram> program;
    std::string errorPath;
};

TEST_F(ScreenSaverProgramOnX11, DrawsIntoTheScreenSaversWindowFollowsItsSizeAndEndsOnSigterm)
{
    const xcb_window_t window = makeWindow(40, 30, 300, 200);
    ASSERT_EQ(untouched(window, 300, 200), 300 * 200);
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", window);
    launch({{"XSCREENSAVER_WINDOW", std::string(id)}}, {"-root"});

    EXPECT_TRUE(eventually([&] { return untouched(window, 300, 200) == 0; })) << "nothing was drawn" << errors();
    pixels(screen->root, 640, 480).save(QString::fromStdString((artefacts / "drawn.png").string()));

    const std::uint32_t size[] = {520, 400};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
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
    EXPECT_TRUE(ending->exited) << "ended by signal " << ending->status << errors();
    EXPECT_EQ(ending->status, 0) << errors();
    // Reader only: nothing was written into the support folder.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "velquin"));
}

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
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
        const int children = tree != nullptr ? xcb_query_tree_children_length(tree) : 0;
        std::free(tree);
        return children > 0;
    })) << errors();
    std::this_thread::sleep_for(500ms);
    pixels(screen->root, 640, 480).save(QString::fromStdString((artefacts / "preview.png").string()));
    program->signal(SIGINT);
    const std::optional<LaunchedProgram::Ending> ending = program->waitForEnd(limit);
    ASSERT_TRUE(ending.has_value()) << errors();
    EXPECT_TRUE(ending->exited && ending->status == 0) << errors();
}

} // namespace
} // namespace velquin
