// velquin --ScreenSave as a person meets it: on a private X display managed by openbox, the screen
// save covers the screen and the first key press ends the run with status 0. The pictures and the
// program's output are kept under the build's test-artefacts/e2e/<test name> folder.
#include "Platform/X11/OpenboxSession.h"
#include "Platform/X11/X11Connection.h"
#include "VelquinApp/EndToEnd/RootWindowPicture.h"
#include "support/FileContent.h"
#include "support/LaunchedProgram.h"
#include "support/TemporaryFolder.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QImage>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::LaunchedProgram;

const std::filesystem::path artefactsRoot = std::filesystem::path(VELQUIN_TEST_ARTEFACTS_DIR) / "e2e";
constexpr int screenWidth = 800;
constexpr int screenHeight = 600;
// Generous deadlines for a sanitized app on a loaded machine, never pauses.
constexpr auto limit = 60s;

// The share of the screen in the darkest colours: the screen save paints every pixel itself.
double coveredShare(const QImage &image, QRgb background)
{
    long covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += (image.pixel(x, y) & 0xffffff) != (background & 0xffffff);
    return double(covered) / (double(image.width()) * image.height());
}

TEST(ScreenSaveEndToEnd, TheScreenSaveCoversTheScreenAndAKeyPressEndsItWithStatusZero)
{
    if (test::XvfbDisplay::executablePath().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    if (test::OpenboxSession::programPath("openbox").empty())
        GTEST_SKIP() << "openbox is not installed";
    const std::string xdotool = test::OpenboxSession::programPath("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed";
    const std::filesystem::path artefacts = artefactsRoot / "ScreenSave";
    std::filesystem::remove_all(artefacts);
    std::filesystem::create_directories(artefacts);

    test::XvfbDisplay display(std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24");
    test::OpenboxSession openbox(display.name(), 1);
    std::unique_ptr<X11Connection> x11 = X11Connection::open(display.name());
    ASSERT_NE(x11, nullptr);
    // A bright window over the whole screen, so that anything the screen save leaves uncovered shows.
    {
        xcb_connection_t *c = x11->connection();
        const xcb_window_t backdrop = xcb_generate_id(c);
        const std::uint32_t values[] = {0xff00ff, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, backdrop, x11->root(), 0, 0, screenWidth, screenHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, backdrop);
        // A round trip: the server has mapped it before the picture below.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    const QImage before = test::RootWindowPicture::grab(*x11);
    ASSERT_FALSE(before.isNull());
    const QRgb background = before.pixel(screenWidth / 2, screenHeight / 2);

    test::TemporaryFolder home{"vq-saver-e2e"};
    for (const char *folder : {"config/velquin", "data", "runtime"})
        std::filesystem::create_directories(home.path() / folder);
    std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    std::ofstream(home.path() / "config/velquin/defaults.json") << "{\"setupCompleted\":true}";
    const std::string root = home.path().string();
    const std::string errorPath = (artefacts / "velquin.stderr.txt").string();
    LaunchedProgram app({VELQUIN_EXECUTABLE_PATH, "--ScreenSave"},
                        LaunchedProgram::environmentWith({
                            {"DISPLAY", display.name()},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"XDG_SESSION_TYPE", std::nullopt},
                            {"QT_QPA_PLATFORM", std::nullopt},
                            {"HOME", root},
                            {"XDG_CONFIG_HOME", root + "/config"},
                            {"XDG_DATA_HOME", root + "/data"},
                            {"XDG_RUNTIME_DIR", root + "/runtime"},
                            {"PATH", "/usr/bin:/bin"},
                            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velquin-e2e-bus"},
                            // Qt's xcb platform keeps buffers for the process's life; the exit status is what counts.
                            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
                            {"VELQUIN_PI_UI_HOOKS", std::nullopt},
                        }),
                        (artefacts / "velquin.stdout.txt").string(), errorPath);

    QImage covered;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        covered = test::RootWindowPicture::grab(*x11);
        if (!covered.isNull() && coveredShare(covered, background) == 1.0)
            break;
        std::this_thread::sleep_for(100ms);
    }
    covered.save(QString::fromStdString((artefacts / "covered.png").string()));
    ASSERT_EQ(coveredShare(covered, background), 1.0)
        << "the screen save does not cover the screen" << test::fileContent(errorPath);
    ASSERT_FALSE(app.waitForEnd(200ms).has_value()) << test::fileContent(errorPath);

    LaunchedProgram key({xdotool, "key", "space"}, LaunchedProgram::environmentWith({{"DISPLAY", display.name()}}),
                        "/dev/null", "/dev/null");
    key.waitForEnd(limit);
    const std::optional<LaunchedProgram::Ending> ending = app.waitForEnd(limit);
    ASSERT_TRUE(ending.has_value()) << "a key press did not end the screen save" << test::fileContent(errorPath);
    EXPECT_TRUE(ending->exited) << test::fileContent(errorPath);
    EXPECT_EQ(ending->status, 0) << test::fileContent(errorPath);
    const QImage after = test::RootWindowPicture::grab(*x11);
    after.save(QString::fromStdString((artefacts / "after.png").string()));
    EXPECT_LT(coveredShare(after, background), 0.01) << "the windows stayed after the end";
}

} // namespace
} // namespace velquin
