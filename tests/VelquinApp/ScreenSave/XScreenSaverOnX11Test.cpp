// The installed screen saver under the real xscreensaver: the installer writes its entry into a fresh
// ~/.xscreensaver, then xscreensaver's own settings program and daemon, run as an unprivileged user
// on a private X display (xscreensaver refuses to run as root), read that entry. The settings
// program lists only installed programs here (ignoreUninstalledPrograms), and previews the selected
// one: so ours starting from it proves the entry is listed as installed. The daemon's -select then
// runs it in its own window. A user who never changed a setting has no ~/.xscreensaver: the
// installer writes it from xscreensaver's defaults, the settings program previews ours when it is
// typed into its list, and once a setting changes writes the file back itself, with every default
// program and ours. Logs and pictures of the settings stay under test-artefacts/xscreensaver.
#include "Platform/Desktop/DesktopScreenSaverActivator.h"
#include "VelquinApp/ScreenSave/ScreenSaverInstaller.h"
#include "support/AwaitTask.h"
#include "support/FileContent.h"
#include "support/LaunchedProgram.h"
#include "support/TemporaryFolder.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QImage>

#include <xcb/xcb.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velquin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LaunchedProgram;

constexpr auto limit = 60s;
const fs::path artefactsRoot = fs::path(VELQUIN_TEST_ARTEFACTS_DIR) / "xscreensaver";

// A small preferences file as xscreensaver writes it: one entry before ours, so ours is number 2
// (index 1); nothing blanks or locks on its own, and the settings list installed programs only.
const std::string preferencesText = "timeout:\t1:00:00\n"
                                    "lock:\t\tFalse\n"
                                    "fade:\t\tFalse\n"
                                    "unfade:\t\tFalse\n"
                                    "splash:\t\tFalse\n"
                                    "mode:\t\tone\n"
                                    "selected:\t1\n"
                                    "ignoreUninstalledPrograms:\tTrue\n"
                                    "\n"
                                    "programs:\t\t\t\t\t\t\t\t      \\\n"
                                    "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
                                    "\n\n";

std::string readText(const fs::path &path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::optional<pid_t> parentOf(pid_t pid)
{
    // "pid (name) state ppid ...": the name may hold spaces, so read after its last ")".
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (!(rest >> state >> parent) || state == "Z")
        return std::nullopt;
    return parent;
}

bool descendsFrom(pid_t pid, pid_t ancestor)
{
    for (int depth = 0; depth < 16 && pid > 1; ++depth) {
        const std::optional<pid_t> parent = parentOf(pid);
        if (!parent)
            return false;
        if (*parent == ancestor)
            return true;
        pid = *parent;
    }
    return false;
}

// The entries of a preferences file's programs list, each with its continuation lines joined and
// its runs of white space made one space: xscreensaver lays an entry out by its own columns.
std::vector<std::string> programEntries(const std::string &file)
{
    const auto squeezed = [](const std::string &text) {
        std::string out;
        for (const char c : text) {
            if (c == ' ' || c == '\t') {
                if (!out.empty() && out.back() != ' ')
                    out += ' ';
            } else {
                out += c;
            }
        }
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    };
    std::vector<std::string> entries;
    std::istringstream lines(file);
    bool inList = false;
    std::string entry;
    for (std::string line; std::getline(lines, line);) {
        if (!inList) {
            inList = line.starts_with("programs:");
        } else if (line.ends_with("\\n\\")) {
            entries.push_back(squeezed(entry + line.substr(0, line.size() - 3)));
            entry.clear();
        } else if (line.ends_with('\\')) {
            entry += line.substr(0, line.size() - 1) + " ";
        } else {
            break;
        }
    }
    return entries;
}

// The "name: value" lines of a preferences file, outside its programs list and its comments.
std::vector<std::string> resourceLines(const std::string &file)
{
    std::vector<std::string> found;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() != '#' && line.front() != '\t' && line.front() != ' ' &&
            line.front() != '-' && !line.ends_with('\\'))
            found.push_back(line);
    return found;
}

struct Running {
    pid_t pid = 0;
    std::string window;    // XSCREENSAVER_WINDOW
    std::string arguments; // the command line, words joined by spaces
};

// The live processes running `program` below `ancestor`.
std::vector<Running> copiesOf(const fs::path &program, pid_t ancestor)
{
    std::vector<Running> found;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        std::error_code linkError;
        const fs::path executable = fs::read_symlink(entry.path() / "exe", linkError);
        if (linkError || executable != program || !descendsFrom(pid, ancestor))
            continue;
        Running running{pid, {}, {}};
        std::istringstream environment(readText(entry.path() / "environ"));
        for (std::string variable; std::getline(environment, variable, '\0');)
            if (variable.starts_with("XSCREENSAVER_WINDOW="))
                running.window = variable.substr(std::strlen("XSCREENSAVER_WINDOW="));
        std::string words = readText(entry.path() / "cmdline");
        std::replace(words.begin(), words.end(), '\0', ' ');
        running.arguments = words;
        found.push_back(running);
    }
    return found;
}

class XScreenSaverOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (test::XvfbDisplay::executablePath().empty())
            GTEST_SKIP() << "Xvfb is not installed";
        for (const char *program : {"xscreensaver", "xscreensaver-settings", "xscreensaver-command"}) {
            const std::optional<std::string> found = DesktopScreenSaverActivator::findProgram(program, "/usr/bin:/bin");
            if (!found)
                GTEST_SKIP() << program << " is not installed";
            tools.push_back(*found);
        }
        // xscreensaver will not run as root: as root, run it as "nobody".
        if (::geteuid() == 0) {
            const passwd *user = ::getpwnam("nobody");
            const std::optional<std::string> setpriv =
                DesktopScreenSaverActivator::findProgram("setpriv", "/usr/bin:/bin");
            if (user == nullptr || user->pw_uid == 0 || !setpriv)
                GTEST_SKIP() << "no unprivileged user (nobody) to run xscreensaver as, or no setpriv to become it";
            uid = user->pw_uid;
            gid = user->pw_gid;
            asUser = {*setpriv, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid), "--clear-groups"};
        }
        artefacts = artefactsRoot / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(artefacts);
        fs::create_directories(artefacts);
        // The unprivileged user reaches the home folder and writes its logs there.
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(home());
    }

    fs::path home() const { return folder.path() / "home"; }
    fs::path installed() const { return ScreenSaverInstaller::defaultInstalledPath(home()); }

    void giveHomeToTheUser()
    {
        if (::geteuid() != 0)
            return;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(home()))
            ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
        ASSERT_EQ(::lchown(home().c_str(), uid, gid), 0);
    }

    // `program` with `arguments`, as the unprivileged user, with a plain desktop environment.
    std::unique_ptr<LaunchedProgram> start(const std::string &program, std::vector<std::string> arguments,
                                           const std::string &logName)
    {
        std::vector<std::string> words = asUser;
        words.push_back(program);
        words.insert(words.end(), arguments.begin(), arguments.end());
        const std::vector<std::string> environment{"HOME=" + home().string(), "DISPLAY=" + display->name(),
                                                   "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                                   "XDG_DATA_HOME=" + (home() / ".local" / "share").string()};
        return std::make_unique<LaunchedProgram>(words, environment, (artefacts / (logName + ".out")).string(),
                                                 (artefacts / (logName + ".err")).string());
    }

    // Runs xscreensaver-command with `arguments` to its end; its exit status.
    int command(std::vector<std::string> arguments)
    {
        const auto commandProgram = start(tools[2], std::move(arguments), "command");
        const std::optional<LaunchedProgram::Ending> ending = commandProgram->waitForEnd(limit);
        return ending && ending->exited ? ending->status : -1;
    }

    // Real input through the XTEST extension, as a person's mouse and keyboard give it.
    void xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "/usr/bin/xdotool");
        LaunchedProgram tool(arguments, {"DISPLAY=" + display->name(), "PATH=/usr/bin:/bin"},
                             (artefacts / "xdotool.out").string(), (artefacts / "xdotool.err").string());
        ASSERT_TRUE(tool.waitForEnd(limit).has_value());
    }

    template <typename Condition>
    static bool eventually(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    void saveScreen(const std::string &name)
    {
        xcb_connection_t *connection = xcb_connect(display->name().c_str(), nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const int width = screen->width_in_pixels;
        const int height = screen->height_in_pixels;
        QImage image(width, height, QImage::Format_RGB32);
        for (int top = 0; top < height; top += 64) {
            const int rows = std::min(64, height - top);
            xcb_get_image_reply_t *reply = xcb_get_image_reply(
                connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, static_cast<std::int16_t>(top),
                              static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), ~0u),
                nullptr);
            if (reply == nullptr)
                break;
            if (xcb_get_image_data_length(reply) >= width * rows * 4)
                for (int row = 0; row < rows; ++row)
                    std::memcpy(image.scanLine(top + row), xcb_get_image_data(reply) + row * width * 4,
                                static_cast<std::size_t>(width) * 4);
            std::free(reply);
        }
        xcb_disconnect(connection);
        image.save(QString::fromStdString((artefacts / name).string()));
    }

    std::string logs(const std::string &name) const
    {
        return "\n" + name + " said:\n" + readText(artefacts / (name + ".err")) + readText(artefacts / (name + ".out"));
    }

    test::TemporaryFolder folder{"vq-xscreensaver"};
    fs::path artefacts;
    std::vector<std::string> tools;
    std::vector<std::string> asUser;
    uid_t uid = 0;
    gid_t gid = 0;
    std::optional<test::XvfbDisplay> display;
};

TEST_F(XScreenSaverOnX11, ItsSettingsListTheInstalledEntryAndItsDaemonRunsIt)
{
    std::ofstream(home() / ".xscreensaver", std::ios::binary) << preferencesText;
    ScreenSaverInstaller::Services services;
    services.source = fs::path(VELQUIN_EXECUTABLE_PATH).parent_path() / ScreenSaverInstaller::programName;
    services.sourceVersion = "test";
    services.installed = installed();
    services.preferences = home() / ".xscreensaver";
    services.hostInstalled = [] { return true; };
    ScreenSaverInstaller installer(std::move(services));
    test::awaitTask(installer.installNow(), limit);
    ASSERT_EQ(installer.state(), ScreenSaverInstallationState::installed) << installer.message().value_or("");
    giveHomeToTheUser();
    display.emplace("1024x768x24");

    // The settings program selects entry 1 (ours) and previews it, in a window of its own.
    {
        const auto settings = start(tools[1], {"--debug"}, "settings");
        std::vector<Running> previews;
        EXPECT_TRUE(eventually([&] {
            previews = copiesOf(installed(), settings->pid());
            return !previews.empty() && !previews.front().window.empty();
        })) << "xscreensaver's settings did not list Velquin as installed"
            << logs("settings") << "\nits file:\n"
            << test::fileContent(home() / ".xscreensaver");
        saveScreen("settings.png");
        settings->signal(SIGTERM);
        ASSERT_TRUE(settings->waitForEnd(limit).has_value());
        // A preview left behind by the killed settings program is ended here.
        for (const Running &preview : previews) {
            ::kill(preview.pid, SIGTERM);
            EXPECT_TRUE(eventually([&] { return !parentOf(preview.pid).has_value(); }));
        }
    }

    // The daemon runs it in the window it hands over, and ends it when it exits.
    const auto daemon = start(tools[0], {"-no-splash", "-verbose"}, "daemon");
    EXPECT_TRUE(eventually([&] { return command({"-select", "2"}) == 0; })) << logs("daemon") << logs("command");
    std::vector<Running> running;
    EXPECT_TRUE(eventually([&] {
        running = copiesOf(installed(), daemon->pid());
        return !running.empty() && !running.front().window.empty();
    })) << "the daemon did not run Velquin"
        << logs("daemon");
    saveScreen("daemon.png");
    EXPECT_EQ(command({"-exit"}), 0) << logs("command");
    EXPECT_TRUE(daemon->waitForEnd(limit).has_value()) << logs("daemon");
    for (const Running &copy : running)
        EXPECT_TRUE(eventually([&] { return !parentOf(copy.pid).has_value(); }))
            << "still running after the daemon ended: " << copy.arguments;
}

TEST_F(XScreenSaverOnX11, FromNoFileItsSettingsListTheDefaultsAndVelquinAndKeepThemWhenTheyWrite)
{
    const std::vector<fs::path> defaults = ScreenSaverInstaller::systemDefaults();
    if (std::none_of(defaults.begin(), defaults.end(), [](const fs::path &path) { return fs::exists(path); }))
        GTEST_SKIP() << "xscreensaver's defaults (its app-defaults file) are not installed";
    if (!fs::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    const fs::path preferences = home() / ".xscreensaver";
    ASSERT_FALSE(fs::exists(preferences));
    ScreenSaverInstaller::Services services;
    services.source = fs::path(VELQUIN_EXECUTABLE_PATH).parent_path() / ScreenSaverInstaller::programName;
    services.sourceVersion = "test";
    services.installed = installed();
    services.preferences = preferences;
    services.defaults = defaults;
    services.hostInstalled = [] { return true; };
    ScreenSaverInstaller installer(std::move(services));
    test::awaitTask(installer.installNow(), limit);
    ASSERT_EQ(installer.state(), ScreenSaverInstallationState::installed) << installer.message().value_or("");
    const std::string ours = test::fileContent(preferences);
    const std::vector<std::string> entries = programEntries(ours);
    ASSERT_GT(entries.size(), 1u) << ours;
    EXPECT_EQ(entries.back(), "\"Velquin\" " + installed().string());
    giveHomeToTheUser();
    display.emplace("1024x768x24");

    const auto settings = start(tools[1], {"--debug"}, "settings");
    // Up once it previews the entry it picked first.
    ASSERT_TRUE(eventually([&] { return readText(artefacts / "settings.err").find("forked") != std::string::npos; }))
        << logs("settings");
    // The list's first entry, then ours typed into the list (its window sits at the display's corner
    // with no window manager): whichever it picked first, ours now runs because it was found.
    xdotool({"mousemove", "150", "300", "click", "1"});
    xdotool({"key", "Home"});
    EXPECT_TRUE(eventually([&] { return copiesOf(installed(), settings->pid()).empty(); })) << logs("settings");
    xdotool({"type", "--delay", "100", "Velquin"});
    std::vector<Running> previews;
    EXPECT_TRUE(eventually([&] {
        previews = copiesOf(installed(), settings->pid());
        return !previews.empty() && !previews.front().window.empty();
    })) << "xscreensaver's settings did not list Velquin"
        << logs("settings");
    saveScreen("settings-from-defaults.png");
    xdotool({"key", "Escape"});

    // Blank After one minute longer, then back: the settings write the file twice, the second time
    // as it was but in their own hand.
    const auto timeoutLine = [](const std::string &file) {
        for (const std::string &line : resourceLines(file))
            if (line.starts_with("timeout:"))
                return line;
        return std::string();
    };
    const auto theirs = [&] {
        const std::string file = test::fileContent(preferences);
        return file.find("Written by xscreensaver-settings") != std::string::npos ? file : std::string();
    };
    xdotool({"mousemove", "269", "504", "click", "1"});
    EXPECT_TRUE(eventually([&] { return !theirs().empty() && timeoutLine(theirs()) != timeoutLine(ours); }))
        << "Blank After did not change" << logs("settings");
    xdotool({"mousemove", "234", "504", "click", "1"});
    EXPECT_TRUE(eventually([&] { return timeoutLine(theirs()) == timeoutLine(ours); }))
        << "Blank After did not change back" << logs("settings");
    saveScreen("settings-after-writing.png");
    const std::string written = theirs();
    EXPECT_EQ(programEntries(written), entries) << written;
    std::vector<std::string> theirLines = resourceLines(written);
    for (const std::string &line : resourceLines(ours))
        EXPECT_NE(std::find(theirLines.begin(), theirLines.end(), line), theirLines.end())
            << "xscreensaver wrote no \"" << line << "\":\n"
            << written;

    // A preview left behind by the killed settings program is ended here.
    for (const Running &preview : copiesOf(installed(), settings->pid()))
        previews.push_back(preview);
    settings->signal(SIGTERM);
    ASSERT_TRUE(settings->waitForEnd(limit).has_value());
    for (const Running &preview : previews) {
        ::kill(preview.pid, SIGTERM);
        EXPECT_TRUE(eventually([&] { return !parentOf(preview.pid).has_value(); }));
    }
}

} // namespace
} // namespace velquin
