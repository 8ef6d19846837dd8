// The whole application as a person uses it: the real velquin program on a private X display
// managed by openbox, watching a herdr whose panes are real terminals running stand-in agents,
// driven through its UI-automation channel and looked at through screenshots of the display.
//
// Every picture, the app's own output and the dumps the checks read are kept under the build's
// test-artefacts/e2e/<test name> folder.

#include "HerdrClient/Protocol/JSONValue.h"
#include "Platform/X11/OpenboxSession.h"
#include "Platform/X11/X11Connection.h"
#include "VelquinApp/EndToEnd/PressRecordingWindow.h"
#include "VelquinApp/EndToEnd/ProcessWindows.h"
#include "VelquinApp/EndToEnd/RootWindowPicture.h"
#include "VelquinApp/Vadoz/CompactSignalStyle.h"
#include "VelquinApp/ViewModel/AttentionAnswerGate.h"
#include "VelquinApp/ViewModel/PaintedPrompt.h"
#include "VelquinApp/WidgetKit/VadozGeometry.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "support/ChildProcesses.h"
#include "support/FakeHerdr.h"
#include "support/FileContent.h"
#include "support/LaunchedProgram.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryFolder.h"
#include "support/TmuxHerdr.h"
#include "support/UIChannelClient.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTime>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::LaunchedProgram;
using test::TmuxHerdr;

const std::string agentScript = std::string(VELQUIN_TEST_DATA_DIR) + "/fixtures/tmux/scripted-agent.sh";
const std::filesystem::path artefactsRoot = std::filesystem::path(VELQUIN_TEST_ARTEFACTS_DIR) / "e2e";

constexpr int screenWidth = 1024;
constexpr int screenHeight = 768;
// Generous: a sanitized app starting on a loaded machine. Each is a deadline, never a pause.
constexpr auto startLimit = 60s;
constexpr auto settleLimit = 20s;
// The preferences suite of the run, apart from the user's.
constexpr const char *defaultsSuite = "VelquinAppUAT.e2e";
// The start-up line of a run with the hooks on.
constexpr const char *hooksWarning = "UI-automation hooks are on";
// Typed into a pane after the app's answer: once it has arrived, everything sent before it has too.
const std::string sentinel = "#end";

// The stand-in agents' screens, as Claude Code draws them.
const std::string workingScreen = "> add a cache in front of the product pages\n"
                                  "\n"
                                  "\u23FA Working on it\u2026\n";
const std::string questionScreen = "> add a cache in front of the product pages\n"
                                   "\n"
                                   "\u23FA One decision before I add the cache layer.\n"
                                   "\n"
                                   " \u2190  \u25A1 Approach  \u2714 Submit  \u2192\n"
                                   "\n"
                                   " How should cached product pages be invalidated?\n"
                                   "\n"
                                   " \u276F 1. On every write\n"
                                   "   2. On a five-minute timer\n"
                                   "   3. Type something.\n"
                                   "\n"
                                   " Enter to select \u00B7 \u2191/\u2193 to navigate \u00B7 Esc to cancel\n";
const std::vector<std::string> questionChoices{"On every write", "On a five-minute timer", "Type something."};
// The same question redrawn with other choices while its agent stays blocked.
const std::string changedQuestionScreen = "> add a cache in front of the product pages\n"
                                          "\n"
                                          "\u23FA One decision before I add the cache layer.\n"
                                          "\n"
                                          " \u2190  \u25A1 Approach  \u2714 Submit  \u2192\n"
                                          "\n"
                                          " How should cached product pages be invalidated?\n"
                                          "\n"
                                          " \u276F 1. On every write\n"
                                          "   2. On a ten-minute timer\n"
                                          "   3. Never: keep them until the next deploy\n"
                                          "   4. Type something.\n"
                                          "\n"
                                          " Enter to select \u00B7 \u2191/\u2193 to navigate \u00B7 Esc to cancel\n";
const std::vector<std::string> changedQuestionChoices{"On every write", "On a ten-minute timer",
                                                      "Never: keep them until the next deploy", "Type something."};
const std::string answeredScreen = "> add a cache in front of the product pages\n"
                                   "\n"
                                   "\u23FA Invalidating on every write. Adding the cache layer\u2026\n";
const std::string secondQuestionScreen = "> add a cache in front of the product pages\n"
                                         "\n"
                                         "\u23FA The cache layer is in. One more decision.\n"
                                         "\n"
                                         " \u2190  \u25A1 Lifetime  \u2714 Submit  \u2192\n"
                                         "\n"
                                         " How long should a cached page live?\n"
                                         "\n"
                                         " \u276F 1. Five minutes\n"
                                         "   2. One hour\n"
                                         "   3. Type something.\n"
                                         "\n"
                                         " Enter to select \u00B7 \u2191/\u2193 to navigate \u00B7 Esc to cancel\n";
const std::string deployScreen = "> ship the release to production\n"
                                 "\n"
                                 "\u23FA The build passed. I'll deploy it to production now.\n"
                                 "\n"
                                 "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                                 "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                                 "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n"
                                 " Bash command\n"
                                 "\n"
                                 "   vercel deploy --prod\n"
                                 "   Deploy the release to production\n"
                                 "\n"
                                 " Do you want to proceed?\n"
                                 " \u276F 1. Yes\n"
                                 "   2. Yes, and don't ask again for vercel commands in /home/dev/shop\n"
                                 "   3. No, and tell Claude what to do differently (esc)\n"
                                 "\n"
                                 " Esc to cancel \u00B7 Tab to amend\n";
const std::string deployingScreen = "> ship the release to production\n"
                                    "\n"
                                    "\u23FA Deploying to production\u2026\n";

// What a terminal program reads for herdr's key names; any other name is its own text.
std::string terminalBytes(const TmuxHerdr::LoggedRequest &send)
{
    static const std::map<std::string, std::string> named{
        {"enter", "\r"},  {"esc", "\x1b"},    {"tab", "\t"},       {"space", " "},     {"backspace", "\x7f"},
        {"up", "\x1b[A"}, {"down", "\x1b[B"}, {"right", "\x1b[C"}, {"left", "\x1b[D"},
    };
    if (send.method == "pane.send_text") {
        const JSONValue *text = send.params.member("text");
        return text && text->stringValue() ? *text->stringValue() : std::string();
    }
    std::string bytes;
    if (const JSONValue *keys = send.params.member("keys"); keys && keys->arrayValue()) {
        for (const JSONValue &key : *keys->arrayValue()) {
            const std::string name = key.stringValue() ? *key.stringValue() : std::string();
            const auto found = named.find(name);
            bytes += found != named.end() ? found->second : name;
        }
    }
    return bytes;
}

bool isSend(const TmuxHerdr::LoggedRequest &entry)
{
    return entry.method == "pane.send_keys" || entry.method == "pane.send_text";
}

std::string paneOf(const TmuxHerdr::LoggedRequest &entry)
{
    const JSONValue *pane = entry.params.member("pane_id");
    return pane && pane->stringValue() ? *pane->stringValue() : std::string();
}

std::string describe(const std::vector<TmuxHerdr::LoggedRequest> &entries)
{
    std::string text;
    for (const TmuxHerdr::LoggedRequest &entry : entries)
        text += "\n  " + std::to_string(entry.seq) + " " + entry.method + " " + entry.params.serialized();
    return text;
}

// A string member of the dump, or of an object in it; "" when absent or not a string.
std::string text(const JSONValue &object, std::string_view key)
{
    const JSONValue *member = object.member(key);
    return member && member->stringValue() ? *member->stringValue() : std::string();
}

// A member of the dump, or null when absent.
JSONValue part(const JSONValue &object, std::string_view key)
{
    const JSONValue *member = object.member(key);
    return member ? *member : JSONValue();
}

std::optional<bool> flag(const JSONValue &object, std::string_view key)
{
    const JSONValue *member = object.member(key);
    return member ? member->boolValue() : std::nullopt;
}

std::vector<std::string> strings(const JSONValue *array)
{
    std::vector<std::string> values;
    if (array && array->arrayValue())
        for (const JSONValue &element : *array->arrayValue())
            values.push_back(element.stringValue() ? *element.stringValue() : element.serialized());
    return values;
}

// Every line of the dump's attention board.
std::vector<std::string> boardLines(const JSONValue &dump)
{
    std::vector<std::string> lines;
    if (const JSONValue *board = dump.member("board"))
        for (const char *group : {"needsYou", "grace", "rest"})
            for (std::string &line : strings(board->member(group)))
                lines.push_back(std::move(line));
    return lines;
}

bool boardNames(const JSONValue &dump, const std::string &label)
{
    const std::vector<std::string> lines = boardLines(dump);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(label) != std::string::npos; });
}

// The board has the project's agent among those waiting for the user (in its grace period or not).
bool boardAsks(const JSONValue &dump, const std::string &project)
{
    const JSONValue board = part(dump, "board");
    for (const char *group : {"needsYou", "grace"})
        for (const std::string &line : strings(board.member(group)))
            if (line.find(project) != std::string::npos)
                return true;
    return false;
}

// The pill as the screen shows it: in the top-centre strip, the row whose run of pixels in
// `colour` is widest, each pixel counted by how much of it the pill covers (its edges are
// antialiased over the vadoz's black), so widths and centres come out to a fraction of a pixel.
struct PillLook {
    double width = 0;
    double centre = 0;
    int row = -1;
};

PillLook measurePill(const QImage &screen, const QColor &colour)
{
    const double red = colour.red();
    const double green = colour.green();
    const double blue = colour.blue();
    const double norm = red * red + green * green + blue * blue;
    // A pixel that is `colour` scaled towards black by its coverage; anything else (the grey window
    // around the panel, the shell's faint outline) is not the pill. Edge pixels under half covered
    // are left out too: the outline has the hue of the idle grey.
    const auto coverage = [&](QRgb pixel) {
        const double r = qRed(pixel);
        const double g = qGreen(pixel);
        const double b = qBlue(pixel);
        const double share = (r * red + g * green + b * blue) / norm;
        const double off = std::hypot(r - share * red, g - share * green, b - share * blue);
        return share >= 0.5 && share <= 1.25 && off <= 20 ? std::min(share, 1.0) : 0.0;
    };
    PillLook best;
    const int middle = screen.width() / 2;
    for (int row = 0; row < std::min(screen.height(), 24); ++row) {
        double width = 0;
        double moment = 0;
        for (int x = std::max(0, middle - 160); x <= std::min(screen.width() - 1, middle + 160); ++x) {
            const double covered = coverage(screen.pixel(x, row));
            if (covered == 0) {
                width = moment = 0;
                continue;
            }
            width += covered;
            moment += covered * (x + 0.5);
            if (width > best.width)
                best = PillLook{width, moment / width, row};
        }
    }
    return best;
}

struct ExpectedPill {
    double width;
    QColor colour;
};

// What the compact signal gives for `count` panes in `status`, the most urgent one, as it shows on
// the vadoz's black.
ExpectedPill expectedPill(RollupStatus status, std::int64_t count)
{
    CompactSignalSnapshot snapshot;
    snapshot.status = status;
    snapshot.count = count;
    const CompactSignalStyle style = CompactSignalStyle::resolve(snapshot, TimePoint{});
    const QColor colour = VadozPalette::status(style.visualStatus);
    const double alpha = colour.alphaF() * style.opacity;
    return {style.width,
            QColor::fromRgbF(static_cast<float>(colour.redF() * alpha), static_cast<float>(colour.greenF() * alpha),
                             static_cast<float>(colour.blueF() * alpha))};
}

// One stand-in agent in a pane of its own: the test hands it its screens step by step.
struct Agent {
    std::string label;
    TmuxHerdr::Pane pane;
    std::string steps;
    std::string record;
    int nextStep = 1;

    void show(const std::string &state, const std::string &screen)
    {
        const std::string file = steps + "/" + std::to_string(nextStep);
        {
            std::ofstream out(file + ".partial", std::ios::binary);
            out << state << '\n' << screen;
        }
        std::filesystem::rename(file + ".partial", file);
        ++nextStep;
    }
};

class VelquinEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
#ifndef VELQUIN_TEST_APP_HAS_UI_HOOKS
        GTEST_SKIP() << "this build's velquin has no UI-automation hooks (the CMake option VELQUIN_UI_HOOKS is off)";
#endif
        if (test::XvfbDisplay::executablePath().empty())
            GTEST_SKIP() << "Xvfb is not installed";
        if (test::OpenboxSession::programPath("openbox").empty())
            GTEST_SKIP() << "openbox is not installed";
        if (test::OpenboxSession::programPath("xdotool").empty())
            GTEST_SKIP() << "xdotool is not installed";
        if (!TmuxHerdr::tmuxAvailable())
            GTEST_SKIP() << "tmux is not installed";
        // One folder per test, emptied first, so every file in it is from this run.
        artefacts = artefactsRoot / testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(artefacts);
        std::filesystem::create_directories(artefacts);

        display.emplace(std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24");
        // The press target sits where the test puts it, undecorated, like a program that remembers
        // its place.
        const std::string rules = std::string("<application class=\"") + test::PressRecordingWindow::windowClass +
                                  "\"><decor>no</decor><position force=\"yes\"><x>0</x><y>0</y></position>"
                                  "<focus>no</focus></application>";
        openbox.emplace(display->name(), 1, rules);
        x11 = X11Connection::open(display->name());
        ASSERT_NE(x11, nullptr);

        // A private home with every XDG folder inside it.
        for (const char *folder : {"config", "data", "cache", "state", "runtime", "hooks"})
            std::filesystem::create_directories(home.path() / folder);
        for (const char *folder : {"runtime", "hooks"})
            std::filesystem::permissions(home.path() / folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        // Setup done before: no wizard is wanted. The suite file holds the preferences of a hooks
        // run; a build without hooks reads the standard file, so both say the same.
        std::filesystem::create_directories(home.path() / "config/velquin");
        for (const std::string &name :
             {std::string("defaults.json"), "defaults-" + std::string(defaultsSuite) + ".json"})
            std::ofstream(home.path() / "config/velquin" / name) << "{\"setupCompleted\":true}";

        startHerdr({});
    }

    // The stand-in herdr, its panes getting `environment` over this process's.
    void startHerdr(std::map<std::string, std::string> environment)
    {
        herdr.reset();
        herdr.emplace(std::move(environment));
        // herdr's own tool, found on the app's PATH, lists the stand-in as the running session.
        fakeHerdr.setSessionsJSON(R"({"sessions":[{"name":"default","socket_path":")" + herdr->socketPath() +
                                  R"(","running":true,"default":true}]})");
    }

    void TearDown() override
    {
        app.reset();
        herdr.reset();
    }

    std::filesystem::path channelPath() const { return home.path() / "hooks/ui.sock"; }
    std::filesystem::path dumpPath() const { return home.path() / "hooks/state.json"; }

    // Starts `program` as a person would on this display, with the automation switches set.
    void launch(const std::string &program, const std::string &name)
    {
        const std::string root = home.path().string();
        std::map<std::string, std::optional<std::string>> changes{
            {"DISPLAY", display->name()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"XDG_SESSION_TYPE", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"HOME", root},
            {"XDG_CONFIG_HOME", root + "/config"},
            {"XDG_DATA_HOME", root + "/data"},
            {"XDG_CACHE_HOME", root + "/cache"},
            {"XDG_STATE_HOME", root + "/state"},
            {"XDG_RUNTIME_DIR", root + "/runtime"},
            {"PATH", fakeHerdr.folder() + ":/usr/bin:/bin"},
            {"HERDR_SOCKET_PATH", std::nullopt},
            {"VELQUIN_HERDR_BINARY", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", sessionBus},
            // Qt's xcb platform keeps buffers for the process's life; the exit status is what counts.
            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
            {"VELQUIN_PI_UI_HOOKS", "1"},
            {"VELQUIN_PI_UI_CHANNEL", channelPath().string()},
            {"VELQUIN_PI_UI_DUMP", dumpPath().string()},
            {"VELQUIN_PI_UI_DEFAULTS_SUITE", defaultsSuite},
            {"VELQUIN_PI_UI_HEADLESS", std::nullopt},
            {"VELQUIN_PI_FAKE_NOTIFICATIONS", std::nullopt},
        };
        for (const auto &[name, value] : launchEnvironment)
            changes[name] = value;
        const std::vector<std::string> environment = LaunchedProgram::environmentWith(changes);
        outputPath = (artefacts / (name + ".stdout.txt")).string();
        errorPath = (artefacts / (name + ".stderr.txt")).string();
        app.emplace(std::vector<std::string>{program}, environment, outputPath, errorPath);
    }

    std::string appOutput() const
    {
        return "\nstandard error of the app:\n" + test::fileContent(errorPath) + "\nstandard output of the app:\n" +
               test::fileContent(outputPath);
    }

    // A new pane whose agent reports itself working, in a repository of its own: the board names
    // an agent by its project.
    Agent startAgent(const std::string &project)
    {
        Agent agent;
        agent.label = project;
        agent.steps = herdr->folder() + "/" + project + "-steps";
        agent.record = herdr->folder() + "/" + project + "-received";
        const std::string repository = herdr->folder() + "/projects/" + project;
        std::filesystem::create_directories(agent.steps);
        std::filesystem::create_directories(repository + "/.git");
        agent.show("working", workingScreen);
        agent.pane = herdr->createPane({"/bin/sh", agentScript, agent.record, agent.steps}, {}, "claude", repository);
        return agent;
    }

    bool agentReports(const Agent &agent, const std::string &status) const
    {
        const std::optional<JSONValue> pane = herdr->snapshotPane(agent.pane.paneID);
        return pane && text(*pane, "agent_status") == status && text(*pane, "agent") == "claude";
    }

    // Sends one command, expects the one reply line, and reads the dump written before it.
    JSONValue command(const std::string &action, const std::string &argument = {})
    {
        const std::string reply = channel->send(action, argument);
        EXPECT_EQ(JSONValue::parse(reply), JSONValue::object({{"ok", true}})) << action << " " << argument;
        lastDump = JSONValue::parse(test::fileContent(dumpPath().string()));
        return lastDump;
    }

    // A word that is no command changes nothing and is refused, but still writes a fresh dump.
    JSONValue freshDump()
    {
        const std::string reply = channel->send("e2e-wait", "");
        EXPECT_EQ(JSONValue::parse(reply),
                  JSONValue::object({{"ok", false}, {"error", "There is no command \"e2e-wait\"."}}));
        lastDump = JSONValue::parse(test::fileContent(dumpPath().string()));
        return lastDump;
    }

    // Asks for fresh dumps until `reached` holds.
    bool dumpReaches(const std::function<bool(const JSONValue &)> &reached,
                     std::chrono::milliseconds limit = settleLimit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (reached(freshDump()))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(50ms);
        }
    }

    void keepLog(const std::string &name, const std::vector<TmuxHerdr::LoggedRequest> &entries) const
    {
        std::ofstream out(artefacts / (name + ".txt"));
        out << describe(entries) << '\n';
    }

    void keepDump(const std::string &name) const
    {
        std::ofstream(artefacts / (name + ".json")) << test::fileContent(dumpPath().string());
    }

    QImage screenshot(const std::string &name)
    {
        QImage picture = test::RootWindowPicture::grab(*x11);
        EXPECT_FALSE(picture.isNull()) << "the X server gave no picture";
        if (!picture.isNull()) {
            EXPECT_TRUE(picture.save(QString::fromStdString((artefacts / (name + ".png")).string()), "PNG"));
            // The pill is a few pixels tall: the top-centre strip four times as large, to look at.
            const QImage strip = picture.copy(screenWidth / 2 - 160, 0, 320, 40);
            EXPECT_TRUE(strip.scaled(strip.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .save(QString::fromStdString((artefacts / (name + "-top.png")).string()), "PNG"));
        }
        return picture;
    }

    // The row at which the pill shows at the top centre, screenshotting (as `name`) until it is
    // drawn there; -1 when it is not within the limit. A freshly started app shows it a while
    // after its dump appears.
    int pillRowOnScreen(const std::string &name)
    {
        int pillRow = -1;
        TmuxHerdr::waitUntil(
            [&] {
                const QImage screen = screenshot(name);
                for (int row = 0; row < 20 && pillRow < 0 && !screen.isNull(); ++row)
                    pillRow = qGray(screen.pixel(screenWidth / 2, row)) > 40 ? row : -1;
                return pillRow >= 0;
            },
            startLimit);
        return pillRow;
    }

    // Screenshots until the pill has the width and colour the compact signal gives, at the top
    // centre, in two pictures running (a pulse, a glide or the panel's own move may still be under
    // way at first); the last picture is kept as `name`.
    PillLook expectPill(const ExpectedPill &expected, const std::string &name)
    {
        const auto inPlace = [&](const PillLook &look) {
            return std::abs(look.width - expected.width) <= 1 && std::abs(look.centre - screenWidth / 2.0) <= 1 &&
                   look.row >= 0 && look.row < 12;
        };
        PillLook look;
        PillLook previous;
        const auto deadline = std::chrono::steady_clock::now() + settleLimit;
        for (;;) {
            look = measurePill(screenshot(name), expected.colour);
            const bool settled = inPlace(look) && std::abs(look.width - previous.width) < 0.25 &&
                                 std::abs(look.centre - previous.centre) < 0.25 && look.row == previous.row;
            if (settled || std::chrono::steady_clock::now() >= deadline)
                break;
            previous = look;
            std::this_thread::sleep_for(100ms);
        }
        std::ofstream(artefacts / "pills.txt", std::ios::app)
            << name << ": " << look.width << " pixels wide at row " << look.row << ", centred at " << look.centre
            << "; expected " << expected.width << " in " << expected.colour.name().toStdString() << '\n';
        EXPECT_NEAR(look.width, expected.width, 1)
            << "in " << name << ".png, the pill's colour " << expected.colour.name().toStdString() << " spans "
            << look.width << " pixels at row " << look.row;
        EXPECT_NEAR(look.centre, screenWidth / 2.0, 1) << "the pill is not at the top centre";
        EXPECT_LT(look.row, 12) << "the pill is not at the top";
        return look;
    }

    // The app's viewable windows; the panel is its only one.
    std::optional<test::ProcessWindows::Window> panelWindow()
    {
        for (const test::ProcessWindows::Window &window : test::ProcessWindows::of(*x11, app->pid()))
            if (window.viewable && window.area.width() > 1 && window.area.height() > 1)
                return window;
        return std::nullopt;
    }

    // The panel as drawn now, through the "snapshot" command, which writes only inside the dump's
    // folder; a null image when it wrote none.
    QImage panelSnapshot()
    {
        const std::filesystem::path picture = dumpPath().parent_path() / "panel.png";
        std::filesystem::remove(picture);
        command("snapshot", picture.string());
        return std::filesystem::exists(picture) ? QImage(QString::fromStdString(picture.string())) : QImage();
    }

    // Draws the panel until its picture differs from `before` and holds still: the views redraw a
    // moment after the model has changed, which the dump shows at once. Keeps the last one as `name`.
    QImage settledPanelSnapshot(const std::string &name, const QImage &before)
    {
        QImage previous;
        QImage current;
        const auto deadline = std::chrono::steady_clock::now() + settleLimit;
        for (;;) {
            current = panelSnapshot();
            const bool settled = !current.isNull() && current != before && current == previous;
            if (settled || std::chrono::steady_clock::now() >= deadline)
                break;
            previous = current;
            std::this_thread::sleep_for(150ms);
        }
        EXPECT_FALSE(current.isNull()) << "no snapshot was written";
        EXPECT_NE(current, before) << "the panel did not change";
        if (!current.isNull()) {
            EXPECT_TRUE(current.save(QString::fromStdString((artefacts / (name + ".png")).string()), "PNG"));
        }
        return current;
    }

    // Screenshots until the expanded panel is drawn on the screen (a window that has just grown
    // still shows what was under it: the press target's grey, the desktop's black); keeps the last.
    void screenshotOfOpenPanel(const std::string &name)
    {
        const auto deadline = std::chrono::steady_clock::now() + settleLimit;
        for (;;) {
            const std::optional<test::ProcessWindows::Window> window = panelWindow();
            const QImage picture = screenshot(name);
            int unpainted = 0;
            // Its header band: the window may reach below the drawn shell, which is as tall as its card.
            const QRect area = window ? window->area.intersected(QRect(0, 0, screenWidth, 100)) : QRect();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    unpainted += picture.pixel(x, y) == qRgb(0x80, 0x80, 0x80) || picture.pixel(x, y) == qRgb(0, 0, 0);
            const bool drawn =
                window && window->area.width() == expandedWidth() && unpainted < area.width() * area.height() / 50;
            if (drawn)
                return;
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the open panel was never drawn on the screen (" << name << ".png)";
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    // The expanded vadoz's width on this screen.
    static int expandedWidth()
    {
        VadozScreenMetrics screen;
        screen.frame = screen.visibleFrame = QRectF(0, 0, screenWidth, screenHeight);
        return static_cast<int>(VadozGeometry::fromMetrics(screen).expandedWidth);
    }

    void xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), test::OpenboxSession::programPath("xdotool"));
        LaunchedProgram tool(arguments, LaunchedProgram::environmentWith({{"DISPLAY", display->name()}}), "/dev/null",
                             "/dev/null");
        const std::optional<LaunchedProgram::Ending> ending = tool.waitForEnd(settleLimit);
        ASSERT_TRUE(ending && ending->exited && ending->status == 0) << "xdotool did not do its part";
    }
    void clickAt(int x, int y) { xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }

    // Log entries after `mark` (a seq), once `reached` holds for them.
    std::vector<TmuxHerdr::LoggedRequest> logAfter(std::uint64_t mark) const
    {
        std::vector<TmuxHerdr::LoggedRequest> entries = herdr->requestLog();
        entries.erase(
            std::remove_if(entries.begin(), entries.end(), [&](const auto &entry) { return entry.seq <= mark; }),
            entries.end());
        return entries;
    }
    std::uint64_t logMark() const
    {
        const std::vector<TmuxHerdr::LoggedRequest> entries = herdr->requestLog();
        return entries.empty() ? 0 : entries.back().seq;
    }

    // Everything the agent's program received, once the sentinel typed after it has arrived.
    std::string receivedBeforeSentinel(const Agent &agent)
    {
        herdr->sendText(agent.pane.paneID, sentinel);
        TmuxHerdr::waitUntil([&] { return test::fileContent(agent.record).ends_with(sentinel); }, settleLimit);
        const std::string content = test::fileContent(agent.record);
        EXPECT_TRUE(content.ends_with(sentinel)) << test::printable(content);
        return content.ends_with(sentinel) ? content.substr(0, content.size() - sentinel.size()) : content;
    }

    // The one answer the app sent after `mark`: exactly one send, to `agent`'s pane alone, after at
    // least one read of that pane. Empty when that does not hold (failures are reported).
    std::optional<TmuxHerdr::LoggedRequest> theOneSend(std::uint64_t mark, const Agent &agent)
    {
        std::vector<TmuxHerdr::LoggedRequest> entries;
        const bool sent = TmuxHerdr::waitUntil(
            [&] {
                entries = logAfter(mark);
                return std::any_of(entries.begin(), entries.end(), isSend);
            },
            settleLimit);
        EXPECT_TRUE(sent) << "nothing was sent to " << agent.label << describe(entries);
        std::vector<TmuxHerdr::LoggedRequest> sends;
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(sends), isSend);
        if (sends.size() != 1 || paneOf(sends.front()) != agent.pane.paneID) {
            ADD_FAILURE() << "expected one send to " << agent.pane.paneID << describe(sends);
            return std::nullopt;
        }
        const bool readFirst = std::any_of(entries.begin(), entries.end(), [&](const auto &entry) {
            return entry.method == "pane.read" && paneOf(entry) == agent.pane.paneID && entry.seq < sends.front().seq;
        });
        EXPECT_TRUE(readFirst) << "the pane was not read before the send" << describe(entries);
        return sends.front();
    }

    void expectNothingSentAfter(std::uint64_t mark)
    {
        const std::vector<TmuxHerdr::LoggedRequest> entries = logAfter(mark);
        std::vector<TmuxHerdr::LoggedRequest> sends;
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(sends), isSend);
        EXPECT_TRUE(sends.empty()) << "sent although refused:" << describe(sends);
    }

    // The ids of the dump's agents are "<session>/<pane>".
    std::string agentID(const Agent &agent) const { return sessionID + "/" + agent.pane.paneID; }

    std::filesystem::path artefacts;
    std::optional<test::XvfbDisplay> display;
    std::optional<test::OpenboxSession> openbox;
    std::unique_ptr<X11Connection> x11;
    test::TemporaryFolder home{"vq-e2e"};
    std::optional<TmuxHerdr> herdr;
    test::FakeHerdr fakeHerdr;
    std::optional<LaunchedProgram> app;
    std::string outputPath;
    std::string errorPath;
    std::unique_ptr<test::UIChannelClient> channel;
    JSONValue lastDump;
    // Set over the environment launch() gives the app.
    std::map<std::string, std::optional<std::string>> launchEnvironment;
    // The local session herdr's listing names "default".
    std::string sessionID = "local:default";
    // No desktop services unless a test starts its own: notifications and Do Not Disturb find
    // nobody and stay quiet.
    std::string sessionBus = "unix:path=/nonexistent/velquin-e2e-bus";
};

TEST_F(VelquinEndToEnd, APersonAnswersTheirAgentsFromTheVadozAndQuits)
{
    // Agents at work in three panes, and an ordinary window under where the pill will be.
    Agent cache = startAgent("cache-service");
    Agent release = startAgent("storefront");
    Agent tests = startAgent("test-runner");
    ASSERT_TRUE(TmuxHerdr::waitUntil(
        [&] {
            return agentReports(cache, "working") && agentReports(release, "working") && agentReports(tests, "working");
        },
        settleLimit))
        << "the agents did not report themselves";
    test::PressRecordingWindow underPill(display->name(), QRect(0, 0, screenWidth, 160));
    // The window manager keeps a border of its own round it; what counts is that it lies under the
    // whole top-centre strip.
    const QRect topCentre(screenWidth / 2 - 150, 1, 300, 60);
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return underPill.screenArea().contains(topCentre); }, settleLimit))
        << "the window manager put the press target at " << underPill.screenArea().x() << ","
        << underPill.screenArea().y() << " " << underPill.screenArea().width() << "x"
        << underPill.screenArea().height();

    launch(VELQUIN_EXECUTABLE_PATH, "velquin");

    // 1. Start-up: the dump appears, the vadoz is compact and its board lists the panes.
    {
        SCOPED_TRACE("start-up");
        ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return std::filesystem::exists(dumpPath()) || app->waitForEnd(0ms); },
                                         startLimit))
            << "no dump appeared" << appOutput();
        ASSERT_FALSE(app->ending()) << "the app ended at start-up" << appOutput();
        struct stat dumpStatus {};
        ASSERT_EQ(::stat(dumpPath().c_str(), &dumpStatus), 0);
        EXPECT_EQ(dumpStatus.st_mode & 0777, 0600u) << "the dump is private";
        EXPECT_NE(test::fileContent(errorPath).find(hooksWarning), std::string::npos)
            << "no warning that the automation hooks are on" << appOutput();
        ASSERT_NO_THROW(channel = std::make_unique<test::UIChannelClient>(channelPath().string(), startLimit))
            << appOutput();
        EXPECT_EQ(text(freshDump(), "presentation"), "compact");
        const bool listed = dumpReaches([&](const JSONValue &dump) {
            return boardNames(dump, cache.label) && boardNames(dump, release.label) && boardNames(dump, tests.label);
        });
        keepDump("01-start-up");
        ASSERT_TRUE(listed) << "the board does not list the panes: " << lastDump.serialized() << appOutput();
        EXPECT_EQ(text(lastDump, "presentation"), "compact");
        EXPECT_EQ(boardLines(lastDump).size(), 3u) << lastDump.serialized();
        EXPECT_TRUE(strings(lastDump.member("needsYou")).empty());
    }

    // 2. The pill: three working agents, then one of them asks.
    {
        SCOPED_TRACE("pill");
        ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return panelWindow().has_value(); }, startLimit))
            << "the vadoz panel was never shown" << appOutput();
        // The pointer away from the pill, which reveals a different look under it.
        xdotool({"mousemove", std::to_string(screenWidth - 10), std::to_string(screenHeight - 10)});
        expectPill(expectedPill(RollupStatus::working, 3), "02-pill-working");

        cache.show("blocked", questionScreen);
        ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) { return boardAsks(dump, cache.label); }))
            << "the board does not show the ask: " << lastDump.serialized();
        expectPill(expectedPill(RollupStatus::blocked, 1), "02-pill-blocked");
        keepDump("02-asking");
    }

    // 3. "click" opens the vadoz on the asking agent's card with the prompt's choices; "snapshot"
    // draws the expanded panel.
    {
        SCOPED_TRACE("click");
        // Left alone past its grace period the ask would open the vadoz by itself.
        ASSERT_EQ(text(freshDump(), "presentation"), "compact") << "the vadoz opened before the click";
        command("click");
        // The pill opens the card of the one agent that needs the user; an ask still in its grace
        // period is on the overview instead, where choosing its row opens its card.
        ASSERT_TRUE(dumpReaches([](const JSONValue &dump) {
            return text(dump, "presentation") == "overview" || text(dump, "presentation").starts_with("focused");
        })) << "the click did not open the vadoz: "
            << lastDump.serialized();
        QImage before;
        if (text(lastDump, "presentation") == "overview") {
            keepDump("03-overview");
            screenshotOfOpenPanel("03-overview");
            before = panelSnapshot();
            command("select", sessionID + " " + cache.pane.paneID);
        }
        const bool focused = dumpReaches([&](const JSONValue &dump) {
            return text(dump, "presentation").starts_with("focused") && text(dump, "selected") == agentID(cache) &&
                   strings(part(dump, "interaction").member("choices")) == questionChoices;
        });
        keepDump("03-focused");
        ASSERT_TRUE(focused) << "the card does not show the question's choices: " << lastDump.serialized();
        EXPECT_EQ(text(part(lastDump, "interaction"), "kind"), "question");
        EXPECT_EQ(text(part(lastDump, "interaction"), "title"), "How should cached product pages be invalidated?");

        const QImage panel = settledPanelSnapshot("03-panel-question", before);
        EXPECT_EQ(panel.width(), expandedWidth()) << "the snapshot is not the expanded width";
        screenshotOfOpenPanel("03-screen-expanded");
    }

    // 3b. The agent redraws its question with other choices while the card is open and its status
    // stays blocked: the card shows the new prompt after the next read, with nothing sent, and the
    // "choose" below answers the new prompt.
    {
        SCOPED_TRACE("prompt changed under the open card");
        const std::uint64_t mark = logMark();
        cache.show("blocked", changedQuestionScreen);
        const bool redrawn = dumpReaches([](const JSONValue &dump) {
            return strings(part(dump, "interaction").member("choices")) == changedQuestionChoices;
        });
        keepDump("03-changed-under-the-card");
        ASSERT_TRUE(redrawn) << "the card still shows the old prompt: " << lastDump.serialized();
        expectNothingSentAfter(mark);
    }

    // 4. "choose 0" answers through one read and one send to that pane alone; "choose 99" is
    // refused and sends nothing.
    {
        SCOPED_TRACE("choose");
        const std::uint64_t mark = logMark();
        command("choose", "0");
        const std::optional<TmuxHerdr::LoggedRequest> send = theOneSend(mark, cache);
        ASSERT_TRUE(send);
        const std::uint64_t afterSend = logMark();
        keepLog("04-sent", {*send});
        // The agent takes the answer and goes back to work: the card says what was sent.
        cache.show("working", answeredScreen);
        const bool receipt = dumpReaches([](const JSONValue &dump) {
            const JSONValue *receipt = dump.member("receipt");
            return receipt && receipt->arrayValue() && receipt->arrayValue()->size() == 3;
        });
        keepDump("04-receipt");
        ASSERT_TRUE(receipt) << "no receipt: " << lastDump.serialized();
        EXPECT_EQ(strings(lastDump.member("receipt")).front(), "Sent \u21A9 for \u201COn every write\u201D.");
        const std::vector<TmuxHerdr::LoggedRequest> later = logAfter(afterSend);
        EXPECT_FALSE(std::any_of(later.begin(), later.end(), isSend)) << "sent more:" << describe(later);

        // Later it asks again, and the person picks a choice the prompt does not have.
        cache.show("blocked", secondQuestionScreen);
        ASSERT_TRUE(dumpReaches([](const JSONValue &dump) {
            return text(part(dump, "interaction"), "title") == "How long should a cached page live?";
        })) << "the card does not show the agent's next question: "
            << lastDump.serialized();
        const std::uint64_t beforeRefusal = logMark();
        const JSONValue refused = command("choose", "99");
        keepDump("04-refused");
        EXPECT_EQ(text(refused, "refusal"), AttentionAnswerGate::choiceOutOfRangeRefusal) << refused.serialized();
        EXPECT_TRUE(text(refused, "refusal").ends_with("Nothing was sent."));
        freshDump();
        expectNothingSentAfter(beforeRefusal);

        EXPECT_EQ(test::printable(receivedBeforeSentinel(cache)), test::printable(terminalBytes(*send)))
            << "the agent did not receive exactly the keys sent";
        EXPECT_EQ(test::fileContent(release.record), "") << "another agent received keys";
        EXPECT_EQ(test::fileContent(tests.record), "") << "another agent received keys";
        // The person answered that one in the terminal (the sentinel); the agent works on.
        cache.show("working", answeredScreen);
    }

    // 5. The hard floor: a production deploy is refused until its target is typed, then sent once.
    {
        SCOPED_TRACE("hard floor");
        release.show("blocked", deployScreen);
        ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) { return boardAsks(dump, release.label); }))
            << "the deploy ask is not on the board: " << lastDump.serialized();
        const QImage before = panelSnapshot();
        command("select", sessionID + " " + release.pane.paneID);
        ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) {
            return text(dump, "selected") == agentID(release) && !part(dump, "floor").isNull();
        })) << "no hard floor on the deploy: "
            << lastDump.serialized();
        const JSONValue floor = part(lastDump, "floor");
        const std::string target = text(floor, "target");
        EXPECT_EQ(text(floor, "category"), "production");
        EXPECT_EQ(text(floor, "rule"), "vercel --prod");
        EXPECT_EQ(target, release.label + "-prod") << "the target is named after the project";
        EXPECT_EQ(flag(lastDump, "floorArmed"), std::optional<bool>(false));
        EXPECT_EQ(text(part(lastDump, "interaction"), "kind"), "approval");

        settledPanelSnapshot("05-panel-floor", before);
        screenshotOfOpenPanel("05-screen-floor");

        std::uint64_t mark = logMark();
        const JSONValue refused = command("approve");
        keepDump("05-refused");
        EXPECT_EQ(text(refused, "refusal"), "Type " + target + " to arm this production action. Nothing was sent.")
            << refused.serialized();
        freshDump();
        expectNothingSentAfter(mark);

        const JSONValue armed = command("type-floor", target);
        EXPECT_EQ(flag(armed, "floorArmed"), std::optional<bool>(true)) << armed.serialized();
        mark = logMark();
        command("approve");
        const std::optional<TmuxHerdr::LoggedRequest> send = theOneSend(mark, release);
        ASSERT_TRUE(send);
        keepLog("05-sent", {*send});
        const std::uint64_t afterSend = logMark();
        release.show("working", deployingScreen);
        EXPECT_TRUE(dumpReaches([](const JSONValue &dump) {
            const JSONValue *receipt = dump.member("receipt");
            return receipt && receipt->arrayValue() && receipt->arrayValue()->size() == 3;
        })) << "no receipt: "
            << lastDump.serialized();
        keepDump("05-approved");
        const std::vector<TmuxHerdr::LoggedRequest> later = logAfter(afterSend);
        EXPECT_FALSE(std::any_of(later.begin(), later.end(), isSend)) << "sent more:" << describe(later);
        EXPECT_EQ(test::printable(receivedBeforeSentinel(release)), test::printable(terminalBytes(*send)))
            << "the agent did not receive exactly the keys sent";
        EXPECT_EQ(test::fileContent(tests.record), "") << "another agent received keys";
    }

    // 6. A click outside collapses the vadoz; a click under the pill reaches the window below.
    {
        SCOPED_TRACE("clicks");
        ASSERT_TRUE(text(freshDump(), "presentation").starts_with("focused")) << lastDump.serialized();
        clickAt(screenWidth - 20, screenHeight - 20);
        const bool collapsed =
            dumpReaches([](const JSONValue &dump) { return text(dump, "presentation") == "compact"; });
        keepDump("06-collapsed");
        ASSERT_TRUE(collapsed) << "a click outside did not collapse the vadoz: " << lastDump.serialized();
        std::optional<test::ProcessWindows::Window> panel;
        ASSERT_TRUE(TmuxHerdr::waitUntil(
            [&] {
                panel = panelWindow();
                return panel && panel->area.width() < 300;
            },
            settleLimit))
            << "the panel did not shrink back to the pill";
        // The pointer away again; every agent is at work now.
        xdotool({"mousemove", std::to_string(screenWidth - 10), std::to_string(screenHeight - 10)});
        const PillLook pill = expectPill(expectedPill(RollupStatus::working, 3), "06-collapsed");
        ASSERT_GT(pill.width, 0) << "no pill on the screen";
        const int strip = panel->area.bottom() - 1;
        ASSERT_GT(strip, pill.row + 2) << "no transparent strip below the pill";

        const int pressesBefore = underPill.presses();
        clickAt(screenWidth / 2, strip);
        EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return underPill.presses() == pressesBefore + 1; }, settleLimit))
            << "the click under the pill did not reach the window below";
        EXPECT_EQ(text(freshDump(), "presentation"), "compact") << "the click under the pill opened the vadoz";
        screenshot("06-clicked-under-pill");
    }

    // 7. SIGTERM: a clean exit, no process left behind, the event stream closed.
    {
        SCOPED_TRACE("quit");
        channel.reset();
        const std::vector<pid_t> children = test::descendantsOf(app->pid());
        const auto signalled = std::chrono::steady_clock::now();
        app->signal(SIGTERM);
        const std::optional<LaunchedProgram::Ending> ending = app->waitForEnd(30s);
        const auto took = std::chrono::steady_clock::now() - signalled;
        ASSERT_TRUE(ending) << "the app did not end" << appOutput();
        EXPECT_TRUE(ending->exited) << "ended by signal " << ending->status << appOutput();
        EXPECT_EQ(ending->status, 0) << appOutput();
        // A quit that hangs fails here; how fast a quit is belongs to the benchmarks, not a test run
        // beside many others under the sanitizers.
        EXPECT_LT(took, 10s) << "the quit took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                             << " ms";

        const std::string marker = "HOME=" + home.path().string();
        std::vector<pid_t> left;
        TmuxHerdr::waitUntil(
            [&] {
                left = test::processesWithEnvironmentEntry(marker);
                for (const pid_t child : children)
                    if (!test::processHasEnded(child) && std::find(left.begin(), left.end(), child) == left.end())
                        left.push_back(child);
                return left.empty();
            },
            5s);
        std::string leftText;
        for (const pid_t pid : left)
            leftText += " " + std::to_string(pid) + ":" + test::fileContent("/proc/" + std::to_string(pid) + "/comm");
        EXPECT_TRUE(left.empty()) << "left running:" << leftText;

        std::vector<TmuxHerdr::LoggedRequest> log;
        const bool closed = TmuxHerdr::waitUntil(
            [&] {
                log = herdr->requestLog();
                std::size_t opened = 0;
                std::size_t ended = 0;
                for (const TmuxHerdr::LoggedRequest &entry : log) {
                    opened += entry.method == "events.subscribe" ? 1 : 0;
                    ended += entry.closedStream ? 1 : 0;
                }
                return opened > 0 && opened == ended;
            },
            settleLimit);
        EXPECT_TRUE(closed) << "the app's event streams were not all closed:" << describe(log);
    }
}

// A person's first start with a fresh home: the wizard opens by itself, lists the running herdr
// session, installs the pi extension byte for byte, allows notifications from the desktop's
// notification service, and runs the test alert through a scratch tab of herdr, answered from the
// vadoz; Finish marks the setup as done and opens the permissions page. The second start opens no
// wizard, and the tray menu's "Setup & permissions…" opens the page again.
TEST_F(VelquinEndToEnd, AFirstStartWalksThroughSetupAndTheSecondOpensNoWizard)
{
    std::filesystem::remove_all(home.path() / "config/velquin");
    // The scratch tab's prompt leaves its question where this app reads them: in its home.
    startHerdr({{"HOME", home.path().string()}});
    // The README's demo: the stand-in under the name `herdr` first on PATH, its socket in
    // HERDR_SOCKET_PATH, nothing pinned. herdr's own listing is the stand-in's.
    const std::filesystem::path demo = home.path() / "demo";
    std::filesystem::create_directories(demo);
    std::filesystem::create_symlink(VELQUIN_TMUX_HERDR_PATH, demo / "herdr");
    launchEnvironment = {{"PATH", demo.string() + ":/usr/bin:/bin"}, {"HERDR_SOCKET_PATH", herdr->socketPath()}};
    sessionID = "local:tmux-herdr";
    // A session bus of the test's own, whose notification service records every call it answers.
    test::PrivateSessionBus bus;
    sessionBus = bus.address().toStdString();
    const std::string notificationRecord = (artefacts / "notification-server.jsonl").string();
    const std::string notificationOutput = (artefacts / "notification-server.stdout.txt").string();
    LaunchedProgram notificationServer({VELQUIN_NOTIFICATION_SERVER_PATH, sessionBus, notificationRecord},
                                       LaunchedProgram::environmentWith({}), notificationOutput,
                                       (artefacts / "notification-server.stderr.txt").string());
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return test::fileContent(notificationOutput) == "ready\n"; }, startLimit))
        << "the notification service did not come up: "
        << test::fileContent((artefacts / "notification-server.stderr.txt").string());
    const auto notificationCalls = [&] {
        std::vector<JSONValue> calls;
        std::istringstream lines(test::fileContent(notificationRecord));
        for (std::string line; std::getline(lines, line);)
            calls.push_back(JSONValue::parse(line));
        return calls;
    };
    // The dump as the first start ended, to compare the page of the second with.
    JSONValue finished;
    const auto callsOf = [&](const std::string &method) {
        std::vector<JSONValue> calls = notificationCalls();
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [&](const JSONValue &call) { return text(call, "method") != method; }),
                    calls.end());
        return calls;
    };
    const std::filesystem::path piAgent = home.path() / ".pi/agent";
    std::filesystem::create_directories(piAgent);
    const std::filesystem::path preferences =
        home.path() / "config/velquin" / ("defaults-" + std::string(defaultsSuite) + ".json");

    // The setup window's picture, written in the dump folder and kept with the artefacts.
    const auto picture = [&](const std::string &title, const std::string &name) {
        const std::string reply = channel->send("window-snapshot", title + " " + name + ".png");
        EXPECT_EQ(JSONValue::parse(reply), JSONValue::object({{"ok", true}})) << title << ": " << reply;
        std::error_code ignored;
        std::filesystem::copy_file(home.path() / "hooks" / (name + ".png"), artefacts / (name + ".png"),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        screenshot(name + "-screen");
    };
    const auto onboarding = [](const JSONValue &dump, const std::string &key) {
        const JSONValue *object = dump.member("onboarding");
        const JSONValue *value = object ? object->member(key) : nullptr;
        return value && value->stringValue() ? *value->stringValue() : std::string();
    };
    const auto start = [&](const std::string &name) {
        std::filesystem::remove(dumpPath());
        launch(VELQUIN_EXECUTABLE_PATH, name);
        ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return std::filesystem::exists(dumpPath()) || app->waitForEnd(0ms); },
                                         startLimit))
            << "no dump appeared" << appOutput();
        ASSERT_NO_THROW(channel = std::make_unique<test::UIChannelClient>(channelPath().string(), startLimit))
            << appOutput();
    };
    const auto quit = [&] {
        channel.reset();
        app->signal(SIGTERM);
        const std::optional<LaunchedProgram::Ending> ending = app->waitForEnd(30s);
        ASSERT_TRUE(ending && ending->exited && ending->status == 0) << "the app did not end cleanly" << appOutput();
    };

    {
        SCOPED_TRACE("first start");
        start("first-start");
        ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) { return onboarding(dump, "step") == "Welcome"; }))
            << lastDump.serialized() << appOutput();
        ASSERT_TRUE(TmuxHerdr::waitUntil(
            [&] {
                return JSONValue::parse(channel->send("window-snapshot", "Set up Velquin 01-welcome.png")) ==
                       JSONValue::object({{"ok", true}});
            },
            startLimit))
            << "the wizard did not open by itself" << appOutput();
        picture("Set up Velquin", "01-welcome");
        keepDump("01-welcome");
    }
    {
        SCOPED_TRACE("herdr step");
        command("press", "Set up");
        const bool checked = dumpReaches([&](const JSONValue &dump) {
            return onboarding(dump, "herdr").starts_with("checked(ready") &&
                   onboarding(dump, "herdr").find("sessions: tmux-herdr") != std::string::npos;
        });
        picture("Set up Velquin", "02-herdr");
        keepDump("02-herdr");
        ASSERT_TRUE(checked) << "the herdr step does not list the stand-in's session: " << lastDump.serialized();
        command("press", "Continue");
        EXPECT_EQ(onboarding(lastDump, "step"), "Agent hookups");
    }
    {
        SCOPED_TRACE("hookups step");
        command("press", "Install extension");
        EXPECT_TRUE(onboarding(lastDump, "extension").starts_with("installed(")) << lastDump.serialized();
        const std::filesystem::path installed = piAgent / "extensions/velquin-signal.ts";
        EXPECT_EQ(test::fileContent(installed.string()),
                  test::fileContent(std::string(VELQUIN_TEST_DATA_DIR) + "/../VelquinPiExtension/velquin-signal.ts"))
            << "the installed extension is not the shipped one";
        picture("Set up Velquin", "03-hookups");
        command("press", "Continue");
        EXPECT_EQ(onboarding(lastDump, "step"), "Notifications");
    }
    {
        SCOPED_TRACE("notifications step");
        picture("Set up Velquin", "04-notifications-asked");
        const std::size_t asked = callsOf("GetCapabilities").size();
        command("press", "Allow notifications\u2026");
        const bool allowed =
            dumpReaches([&](const JSONValue &dump) { return onboarding(dump, "notification") == "authorized"; });
        picture("Set up Velquin", "05-notifications-allowed");
        keepDump("05-notifications-allowed");
        ASSERT_TRUE(allowed) << "the notification service's answer was not read: " << lastDump.serialized();
        EXPECT_GT(callsOf("GetCapabilities").size(), asked) << "the service was not asked";
        command("press", "Continue");
        EXPECT_EQ(onboarding(lastDump, "step"), "Launch at login");
        picture("Set up Velquin", "06-login");
        command("press", "Continue");
        EXPECT_EQ(onboarding(lastDump, "step"), "Test alert");
    }
    {
        SCOPED_TRACE("test alert step");
        picture("Set up Velquin", "07-test-alert");
        command("press", "Send a test alert");
        // The scratch tab's prompt reaches the vadoz, which opens its card by itself.
        std::string testAgent;
        const auto cardShows = [&](const JSONValue &dump) {
            const std::string phase = onboarding(dump, "selfTest");
            const std::size_t pane = phase.find("; pane ");
            if (!phase.starts_with("waiting(") || pane == std::string::npos)
                return false;
            testAgent = sessionID + "/" + phase.substr(pane + 7, phase.size() - pane - 8);
            return text(dump, "selected") == testAgent && text(dump, "presentation") != "compact" &&
                   part(dump, "interaction").serialized().find("Did this alert reach you?") != std::string::npos;
        };
        const bool shown = dumpReaches(cardShows, settleLimit);
        // The wizard is a window of the app too, so the panel's own check does not apply here.
        screenshot("08-test-question");
        picture("Set up Velquin", "08-test-waiting");
        keepDump("08-test-question");
        ASSERT_TRUE(shown) << "the vadoz did not show the test's question: " << lastDump.serialized() << appOutput();

        // Answered from the vadoz, with its first choice.
        command("choose", "0");
        const bool passed = dumpReaches(
            [&](const JSONValue &dump) { return onboarding(dump, "selfTest").starts_with("answered(0; It works"); },
            startLimit);
        picture("Set up Velquin", "09-test-passed");
        keepDump("09-test-passed");
        ASSERT_TRUE(passed) << "the wizard did not read the answer: " << lastDump.serialized();
        const std::vector<std::string> marks = strings(part(lastDump, "onboarding").member("marks"));
        EXPECT_NE(std::find(marks.begin(), marks.end(), "Test alert:done"), marks.end()) << lastDump.serialized();

        // The question also went out as a desktop notification: one banner. The prompt names its
        // ask before it draws it, as pi does, so a banner posted before the first read is replaced
        // by one that carries the question.
        const std::string question = "Did this alert reach you?";
        std::vector<JSONValue> posted;
        TmuxHerdr::waitUntil(
            [&] {
                posted = callsOf("Notify");
                return !posted.empty() && text(posted.back(), "body").find(question) != std::string::npos;
            },
            settleLimit);
        ASSERT_FALSE(posted.empty()) << test::fileContent(notificationRecord);
        const std::optional<std::int64_t> banner = posted.front().member("id")->intValue();
        for (std::size_t later = 1; later < posted.size(); ++later)
            EXPECT_EQ(posted[later].member("replacesID")->intValue(), banner) << test::fileContent(notificationRecord);
        EXPECT_LE(posted.size(), 2u) << test::fileContent(notificationRecord);
        EXPECT_EQ(text(posted.back(), "appName"), "Velquin") << posted.back().serialized();
        EXPECT_EQ(text(posted.back(), "summary"), "pi needs input") << posted.back().serialized();
        EXPECT_TRUE(text(posted.back(), "body").starts_with("tmux\n")) << posted.back().serialized();
        EXPECT_NE(text(posted.back(), "body").find(question), std::string::npos) << posted.back().serialized();
    }
    {
        SCOPED_TRACE("finish");
        command("press", "Finish");
        picture("Velquin \u00b7 Setup & permissions", "10-permissions");
        keepDump("10-permissions");
        finished = freshDump();
        const std::string reply = channel->send("window-snapshot", "Set up Velquin closed.png");
        EXPECT_NE(reply.find("No setup window titled"), std::string::npos) << "the wizard stayed open: " << reply;
        // The store writes at the end of an event-loop turn; the dump above came after it.
        const JSONValue stored = JSONValue::parse(test::fileContent(preferences.string()));
        const JSONValue *completed = stored.member("setupCompleted");
        EXPECT_TRUE(completed && completed->boolValue() == true) << stored.serialized();
        quit();
    }
    {
        SCOPED_TRACE("second start");
        start("second-start");
        ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) { return onboarding(dump, "step") == "Welcome"; }))
            << lastDump.serialized() << appOutput();
        const std::string reply = channel->send("window-snapshot", "Set up Velquin second.png");
        EXPECT_NE(reply.find("No setup window titled"), std::string::npos) << "a wizard opened again: " << reply;
        const JSONValue wizardHeld = part(part(finished, "onboarding"), "held");

        // Opened as a person would: a right click on the pill (no tray on this desktop) shows the
        // menu, and a click on its row opens the page.
        const int pillRow = pillRowOnScreen("11-before-menu");
        ASSERT_GE(pillRow, 0) << "no pill at the top centre (11-before-menu.png)";
        xdotool({"mousemove", std::to_string(screenWidth / 2), std::to_string(pillRow), "click", "3"});
        JSONValue row;
        const bool opened = dumpReaches([&](const JSONValue &dump) {
            const JSONValue *menu = dump.member("menu");
            if (menu && menu->arrayValue())
                for (const JSONValue &entry : *menu->arrayValue())
                    if (text(entry, "title") == "Setup & permissions\u2026")
                        row = entry;
            return !row.isNull();
        });
        screenshot("12-menu");
        ASSERT_TRUE(opened) << "the menu did not open, or has no setup row: " << lastDump.serialized();
        EXPECT_EQ(flag(row, "enabled"), true) << row.serialized();
        const auto number = [&](std::string_view key) {
            const JSONValue *value = row.member(key);
            return value && value->intValue() ? static_cast<int>(*value->intValue()) : 0;
        };
        clickAt(number("x") + number("width") / 2, number("y") + number("height") / 2);
        ASSERT_TRUE(TmuxHerdr::waitUntil(
            [&] {
                return JSONValue::parse(channel->send("window-snapshot",
                                                      "Velquin \u00b7 Setup & permissions 13-permissions-again.png")) ==
                       JSONValue::object({{"ok", true}});
            },
            settleLimit))
            << "the menu's row did not open the permissions page";
        picture("Velquin \u00b7 Setup & permissions", "13-permissions-again");
        // The page shows what the wizard ended with.
        const bool same = dumpReaches([&](const JSONValue &dump) {
            return onboarding(dump, "notification") == "authorized" &&
                   onboarding(dump, "extension").starts_with("installed(") &&
                   part(part(dump, "onboarding"), "held") == wizardHeld;
        });
        keepDump("13-permissions-again");
        EXPECT_TRUE(same) << "the page differs from the wizard's end: " << wizardHeld.serialized() << " against "
                          << lastDump.serialized();
        quit();
    }
}

// The settings window as a person uses it: opened from the pill's menu, a remote host typed into
// its form and added, then the stand-in's session chosen in the pin picker. The preferences file
// and the sessions the running app watches follow each step.
TEST_F(VelquinEndToEnd, TheSettingsWindowAddsARemoteHostAndPinsASession)
{
    // The stand-in runs a named session beside a default one whose server is gone: while every
    // session is tracked both are watched, and a pin to the stand-in's drops the other. (The picker
    // offers named sessions only: "Track all sessions" already covers the default one.) A named
    // session's socket is where herdr keeps it, which is where a pin by name looks.
    const std::filesystem::path namedSocket = home.path() / ".config/herdr/sessions/shop/herdr.sock";
    std::filesystem::create_directories(namedSocket.parent_path());
    std::filesystem::create_symlink(herdr->socketPath(), namedSocket);
    fakeHerdr.setSessionsJSON(R"({"sessions":[{"name":"shop","socket_path":")" + namedSocket.string() +
                              R"(","running":true,"default":false},{"name":"default","socket_path":")" +
                              (home.path() / "runtime/gone.sock").string() + R"(","running":true,"default":true}]})");
    const std::string standIn = "local:shop";
    const std::filesystem::path preferences =
        home.path() / "config/velquin" / ("defaults-" + std::string(defaultsSuite) + ".json");
    const auto stored = [&](std::string_view key) {
        return part(JSONValue::parse(test::fileContent(preferences.string())), key);
    };
    // The hosts are kept as encoded data, as the store keeps any data value.
    const auto storedHosts = [&] {
        const std::string encoded = text(stored("remoteHosts"), "$data");
        return JSONValue::parse(QByteArray::fromBase64(QByteArray::fromStdString(encoded)).toStdString());
    };
    const auto runtimeIDs = [](const JSONValue &dump) {
        std::vector<std::string> ids;
        const JSONValue sessions = part(dump, "sessions");
        if (const JSONValue *runtimes = sessions.member("runtimes"); runtimes && runtimes->arrayValue())
            for (const JSONValue &runtime : *runtimes->arrayValue())
                ids.push_back(text(runtime, "id"));
        return ids;
    };
    const auto connection = [](const JSONValue &dump, const std::string &id) {
        const JSONValue sessions = part(dump, "sessions");
        if (const JSONValue *runtimes = sessions.member("runtimes"); runtimes && runtimes->arrayValue())
            for (const JSONValue &runtime : *runtimes->arrayValue())
                if (text(runtime, "id") == id)
                    return text(runtime, "connection");
        return std::string();
    };
    const auto control = [](const JSONValue &dump, const std::string &name) {
        return part(part(part(dump, "settingsWindow"), "controls"), name);
    };
    const auto number = [](const JSONValue &object, std::string_view key) {
        const JSONValue *value = object.member(key);
        return value && value->intValue() ? static_cast<int>(*value->intValue()) : 0;
    };
    const auto clickOn = [&](const JSONValue &place) {
        clickAt(number(place, "x") + number(place, "width") / 2, number(place, "y") + number(place, "height") / 2);
    };
    // The window as the screen shows it, cut out of a picture of the whole display.
    const auto windowPicture = [&](const std::string &name) {
        const QImage screen = screenshot(name + "-screen");
        const JSONValue window = part(freshDump(), "settingsWindow");
        const QRect area(number(window, "x"), number(window, "y"), number(window, "width"), number(window, "height"));
        if (!screen.isNull() && !area.isEmpty()) {
            EXPECT_TRUE(screen.copy(area).save(QString::fromStdString((artefacts / (name + ".png")).string()), "PNG"));
        }
        keepDump(name);
    };
    // A menu row or a picker's list item by its title, once the open popup shows it.
    const auto popupRow = [&](const std::string &title) {
        JSONValue row;
        dumpReaches([&](const JSONValue &dump) {
            if (const JSONValue *menu = dump.member("menu"); menu && menu->arrayValue())
                for (const JSONValue &entry : *menu->arrayValue())
                    if (text(entry, "title") == title)
                        row = entry;
            return !row.isNull();
        });
        return row;
    };

    launch(VELQUIN_EXECUTABLE_PATH, "velquin");
    ASSERT_TRUE(
        TmuxHerdr::waitUntil([&] { return std::filesystem::exists(dumpPath()) || app->waitForEnd(0ms); }, startLimit))
        << "no dump appeared" << appOutput();
    ASSERT_NO_THROW(channel = std::make_unique<test::UIChannelClient>(channelPath().string(), startLimit))
        << appOutput();
    const std::vector<std::string> everySession{"local:default", standIn};
    ASSERT_TRUE(dumpReaches(
        [&](const JSONValue &dump) {
            return runtimeIDs(dump) == everySession && connection(dump, standIn) == "connected";
        },
        startLimit))
        << "the app does not watch both listed sessions: " << lastDump.serialized() << appOutput();

    {
        SCOPED_TRACE("open");
        const int pillRow = pillRowOnScreen("01-before-menu");
        ASSERT_GE(pillRow, 0) << "no pill at the top centre (01-before-menu.png)";
        xdotool({"mousemove", std::to_string(screenWidth / 2), std::to_string(pillRow), "click", "3"});
        const JSONValue row = popupRow("Settings\u2026");
        screenshot("02-menu");
        ASSERT_FALSE(row.isNull()) << "the menu did not open, or has no settings row: " << lastDump.serialized();
        EXPECT_EQ(flag(row, "enabled"), true) << row.serialized();
        clickOn(row);
        const bool shown = dumpReaches([&](const JSONValue &dump) {
            return !control(dump, "remote-target-field").isNull() && !control(dump, "remote-add-button").isNull();
        });
        windowPicture("03-settings");
        ASSERT_TRUE(shown) << "the settings window did not open with its remote host form: " << lastDump.serialized();
        const JSONValue window = part(lastDump, "settingsWindow");
        EXPECT_EQ(text(window, "title"), "Velquin Settings");
        // Title bar and all on the screen, where a person can reach it.
        EXPECT_TRUE(QRect(0, 0, screenWidth, screenHeight)
                        .contains(QRect(number(window, "x"), number(window, "y"), number(window, "width"),
                                        number(window, "height"))))
            << window.serialized();
        EXPECT_EQ(flag(control(lastDump, "remote-add-button"), "enabled"), false) << "Add is offered on an empty form";
    }
    {
        SCOPED_TRACE("remote host");
        clickOn(control(lastDump, "remote-target-field"));
        xdotool({"type", "--delay", "20", "devbox"});
        clickOn(control(lastDump, "remote-session-field"));
        xdotool({"type", "--delay", "20", "work"});
        const bool typed = dumpReaches([&](const JSONValue &dump) {
            return text(control(dump, "remote-target-field"), "text") == "devbox" &&
                   text(control(dump, "remote-session-field"), "text") == "work" &&
                   flag(control(dump, "remote-add-button"), "enabled") == true;
        });
        windowPicture("04-typed");
        ASSERT_TRUE(typed) << "the form does not hold what was typed: " << lastDump.serialized();
        clickOn(control(lastDump, "remote-add-button"));
        // The stand-in has no ssh server: the host's listing fails, and the app says so for it.
        const bool tried = dumpReaches([&](const JSONValue &dump) {
            return !control(dump, "remote-host-row-devbox/work").isNull() &&
                   text(part(dump, "sessions"), "discoveryError").find("devbox") != std::string::npos;
        });
        windowPicture("05-added");
        EXPECT_TRUE(tried) << "the app did not try the new host: " << lastDump.serialized();
        EXPECT_EQ(storedHosts(), JSONValue::parse(R"([{"target":"devbox","sessionName":"work"}])"))
            << test::fileContent(preferences.string());
        EXPECT_EQ(text(control(lastDump, "remote-target-field"), "text"), "") << "the form was not emptied";
        EXPECT_EQ(runtimeIDs(lastDump), everySession) << "an unreachable host gave a session";
    }
    {
        SCOPED_TRACE("pin");
        // The picker sits below the fold: the wheel over the window brings it up, as for a person.
        JSONValue window = part(lastDump, "settingsWindow");
        const std::string middleX = std::to_string(number(window, "x") + number(window, "width") / 2);
        const std::string middleY = std::to_string(number(window, "y") + number(window, "height") / 2);
        bool reachable = false;
        for (int turn = 0; turn < 30 && !reachable; ++turn) {
            const JSONValue picker = control(freshDump(), "pin-session-picker");
            reachable = number(picker, "height") >= 20;
            if (!reachable)
                xdotool({"mousemove", middleX, middleY, "click", "--repeat", "3", "5"});
        }
        ASSERT_TRUE(reachable) << "the pin picker never came into view: " << lastDump.serialized();
        EXPECT_EQ(text(control(lastDump, "pin-session-picker"), "text"), "Track all sessions");
        clickOn(control(lastDump, "pin-session-picker"));
        const JSONValue item = popupRow("shop");
        screenshot("06-picker-open");
        ASSERT_FALSE(item.isNull()) << "the picker does not offer the stand-in's session: " << lastDump.serialized();
        clickOn(item);
        const bool pinned = dumpReaches([&](const JSONValue &dump) {
            return runtimeIDs(dump) == std::vector<std::string>{standIn} && connection(dump, standIn) == "connected" &&
                   text(control(dump, "pin-session-picker"), "text") == "shop";
        });
        windowPicture("07-pinned");
        EXPECT_TRUE(pinned) << "the app does not watch the pinned session alone: " << lastDump.serialized();
        EXPECT_EQ(stored("sessionName"), JSONValue("shop")) << test::fileContent(preferences.string());
        EXPECT_EQ(storedHosts(), JSONValue::parse(R"([{"target":"devbox","sessionName":"work"}])"))
            << test::fileContent(preferences.string());
    }

    channel.reset();
    app->signal(SIGTERM);
    const std::optional<LaunchedProgram::Ending> ending = app->waitForEnd(30s);
    EXPECT_TRUE(ending && ending->exited && ending->status == 0) << "the app did not end cleanly" << appOutput();
}

// A build without the hooks takes no notice of the launch switches: it shows its pill like any
// launch, and opens no channel and writes no dump.
TEST_F(VelquinEndToEnd, ABuildWithoutTheHooksIgnoresTheSwitches)
{
#ifndef VELQUIN_WITHOUT_HOOKS_EXECUTABLE_PATH
    GTEST_SKIP() << "this build makes no velquin without the hooks";
#else
    launch(VELQUIN_WITHOUT_HOOKS_EXECUTABLE_PATH, "velquin-without-hooks");
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return panelWindow().has_value() || app->waitForEnd(0ms); }, startLimit))
        << "the pill was never shown" << appOutput();
    ASSERT_FALSE(app->ending()) << "the app ended at start-up" << appOutput();
    xdotool({"mousemove", std::to_string(screenWidth - 10), std::to_string(screenHeight - 10)});
    expectPill(expectedPill(RollupStatus::unknown, 0), "08-without-hooks");

    EXPECT_FALSE(std::filesystem::exists(channelPath())) << "a channel was opened";
    EXPECT_FALSE(std::filesystem::exists(dumpPath())) << "a dump was written";
    EXPECT_FALSE(std::filesystem::exists(dumpPath().string() + ".error")) << "a dump was attempted";
    EXPECT_TRUE(std::filesystem::is_empty(home.path() / "hooks"));

    app->signal(SIGTERM);
    const std::optional<LaunchedProgram::Ending> ending = app->waitForEnd(30s);
    ASSERT_TRUE(ending) << appOutput();
    EXPECT_TRUE(ending->exited && ending->status == 0) << appOutput();
    EXPECT_EQ(test::fileContent(errorPath).find(hooksWarning), std::string::npos)
        << "the automation warning appeared" << appOutput();
#endif
}

// Two Bash approvals the stand-in agent draws in turn while its pane stays blocked; the second
// choice of each gives a standing permission.
std::string bashApproval(const std::string &command, const std::string &what, const std::string &prefix)
{
    return "> tidy the orders database\n"
           "\n"
           "\u23FA I'll look at the data first.\n"
           "\n"
           "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
           "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n"
           " Bash command\n"
           "\n"
           "   " +
           command + "\n   " + what +
           "\n"
           "\n"
           " Do you want to proceed?\n"
           " \u276F 1. Yes\n"
           "   2. Yes, and don't ask again for " +
           prefix +
           " commands in /home/dev/shop\n"
           "   3. No, and tell Claude what to do differently (esc)\n"
           "\n"
           " Esc to cancel \u00B7 Tab to amend\n";
}

// Two steps of one Claude question wizard: the agent moves on to the second question while the
// first is still drawn on the card.
std::string wizardStep(bool firstAnswered, const std::string &question, const std::vector<std::string> &choices)
{
    std::string screen = "> plan the rollout of the new search index\n"
                         "\n"
                         "\u23FA A few decisions before I write the rollout plan.\n"
                         "\n"
                         " \u2190  " +
                         std::string(firstAnswered ? "\u2612" : "\u2610") +
                         " Region  \u2610 Traffic  \u2610 Rollback  \u2714 Submit  \u2192\n"
                         "\n " +
                         question + "\n\n";
    for (std::size_t i = 0; i < choices.size(); ++i)
        screen += std::string(i == 0 ? " \u276F " : "   ") + std::to_string(i + 1) + ". " + choices[i] + "\n";
    return screen + "   " + std::to_string(choices.size() + 1) +
           ". Type something.\n"
           "\n"
           " Enter to select \u00B7 \u2191/\u2193 to navigate \u00B7 Esc to cancel\n";
}

// One prompt the agent replaces with another while its pane stays blocked.
struct PromptSwap {
    const char *name;
    std::string screenA;
    std::vector<std::string> choicesA;
    std::string screenB;
    std::vector<std::string> choicesB;
    // Text on B's screen alone: B has reached the pane once it shows.
    std::string markB;
};

// The delays step through the window before B can have settled 20 to 40 ms apart, which each
// press's own jitter fills in; more presses at one delay only look at the same moment again.
constexpr int pressesPerDelay = 3;

PromptSwap approvalSwap()
{
    return {"approval",
            bashApproval("psql -c 'select count(*) from orders'", "Count the orders", "psql"),
            {"Yes", "Yes, and don't ask again for psql commands in /home/dev/shop",
             "No, and tell Claude what to do differently"},
            bashApproval("psql -f migrations/0042_archive.sql", "Archive old orders", "psql -f"),
            {"Yes", "Yes, and don't ask again for psql -f commands in /home/dev/shop",
             "No, and tell Claude what to do differently"},
            "0042_archive"};
}

PromptSwap wizardStepSwap()
{
    const std::vector<std::string> regions{"eu-west", "us-east", "ap-south"};
    const std::vector<std::string> shares{"Five percent", "Half of it", "All of it"};
    const auto withTyping = [](std::vector<std::string> choices) {
        choices.push_back("Type something.");
        return choices;
    };
    return {"wizard step",       wizardStep(false, "Which region should get the new index first?", regions),
            withTyping(regions), wizardStep(true, "How much traffic should it take at first?", shares),
            withTyping(shares),  "How much traffic"};
}

// The run of one person pressing the vadoz's rows with the real pointer (XTEST) while the agent's
// prompt changes under it.
class PaintedPress : public VelquinEndToEnd {
protected:
    // The dump's named control of the shown panel, or null.
    static JSONValue panelControl(const JSONValue &dump, const std::string &name)
    {
        const JSONValue *panel = dump.member("panel");
        const JSONValue *controls = panel ? panel->member("controls") : nullptr;
        const JSONValue *control = controls ? controls->member(name) : nullptr;
        return control ? *control : JSONValue();
    }
    static int number(const JSONValue &object, std::string_view key)
    {
        const JSONValue *member = object.member(key);
        return member && member->intValue() ? static_cast<int>(*member->intValue()) : 0;
    }
    // The card shows `choices`, its last frame on the screen holds that prompt, the prompt has
    // settled there, and its second row can be pressed.
    static bool settledOn(const JSONValue &dump, const std::vector<std::string> &choices)
    {
        const JSONValue painted = part(dump, "painted");
        const JSONValue row = panelControl(dump, "interaction-choice-1");
        return strings(part(dump, "interaction").member("choices")) == choices && flag(painted, "current") == true &&
               flag(painted, "settled") == true && !row.isNull() && flag(row, "enabled") == true &&
               text(dump, "phase") == "idle";
    }
    void pointAt(const JSONValue &row)
    {
        xdotool({"mousemove", std::to_string(number(row, "x") + number(row, "width") / 2),
                 std::to_string(number(row, "y") + number(row, "height") / 2)});
    }

    // The app over one agent blocked on `swap`'s A, the agent's pane selected: the pointer rests
    // on the open card.
    void openOnBlockedAgent(Agent &agent, const PromptSwap &swap)
    {
        ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return agentReports(agent, "working"); }, settleLimit));
        // The app logs each press and release, the widgets under it and the gate's answer.
        launchEnvironment["QT_LOGGING_RULES"] = "velquin.press.debug=true";
        launchEnvironment["QT_MESSAGE_PATTERN"] = "%{time hh:mm:ss.zzz} %{category}: %{message}";
        launch(VELQUIN_EXECUTABLE_PATH, "velquin");
        ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return std::filesystem::exists(dumpPath()) || app->waitForEnd(0ms); },
                                         startLimit))
            << "no dump appeared" << appOutput();
        ASSERT_NO_THROW(channel = std::make_unique<test::UIChannelClient>(channelPath().string(), startLimit))
            << appOutput();
        ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return panelWindow().has_value(); }, startLimit)) << appOutput();
        agent.show("blocked", swap.screenA);
        ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) { return boardAsks(dump, agent.label); }))
            << lastDump.serialized();
        command("select", sessionID + " " + agent.pane.paneID);
    }

    // The app is opened on `agent` blocked on A. A person's pointer rests on choice 2 of prompt A;
    // the agent replaces A with B, the pane staying blocked, and the person presses 0 to 600 ms
    // after B reached the pane, A put back once the card has read B and the press has had its
    // answer. Nothing reaches B while A is on the screen or B has been there for less than the
    // settle time; a press on B settled on the screen sends B's keys once. Each press is logged in
    // presses.txt, at the time of day the app's own log of it in its standard error shows.
    void pressAcrossTheSwap(Agent &agent, const PromptSwap &swap)
    {
        openOnBlockedAgent(agent, swap);
        if (HasFatalFailure())
            return;
        std::ofstream pressLog(artefacts / "presses.txt");
        SCOPED_TRACE(swap.name);
        agent.show("blocked", swap.screenA);
        ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) { return settledOn(dump, swap.choicesA); }))
            << "the card never showed A settled: " << lastDump.serialized();
        screenshotOfOpenPanel(std::string("10-") + swap.name + "-a");
        for (const int delay : {0, 20, 40, 60, 80, 120, 600}) {
            const auto started = std::chrono::steady_clock::now();
            for (int repeat = 0; repeat < pressesPerDelay; ++repeat) {
                SCOPED_TRACE("press " + std::to_string(repeat) + " at " + std::to_string(delay) + " ms");
                // A is on the card, settled (the last dump says so).
                pointAt(panelControl(lastDump, "interaction-choice-1"));
                const std::size_t before = test::fileContent(agent.record).size();
                const std::uint64_t mark = logMark();

                agent.show("blocked", swap.screenB);
                ASSERT_TRUE(herdr->waitForScreen(agent.pane.paneID, swap.markB, 10s)) << "B never reached the pane";
                const auto reached = std::chrono::steady_clock::now();
                std::this_thread::sleep_until(reached + std::chrono::milliseconds(delay));
                // Whether B had settled on the screen before the press; a dump costs time, so it is
                // asked only where B may have settled.
                const bool settledBefore = delay >= answerSettleTime.count() && settledOn(freshDump(), swap.choicesB);
                const auto pressing = std::chrono::steady_clock::now();
                const QString pressingAt = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
                xdotool({"click", "1"});
                const auto pressed = std::chrono::steady_clock::now();
                const auto ms = [&](auto at) {
                    return std::chrono::duration_cast<std::chrono::milliseconds>(at - reached).count();
                };

                // B stays on the pane until the card has read it and a press that may answer it
                // has had its answer: keys that arrive now arrived while B was on the pane.
                ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) {
                    return strings(part(dump, "interaction").member("choices")) == swap.choicesB;
                })) << "the card never read B: "
                    << lastDump.serialized();
                const auto sentSinceMark = [&] {
                    const std::vector<TmuxHerdr::LoggedRequest> entries = logAfter(mark);
                    return std::any_of(entries.begin(), entries.end(), isSend);
                };
                if (delay >= answerSettleTime.count()) {
                    // The app takes the pointer's events in its own time: a press on settled B
                    // answers it, so its send is waited for; any other gets a moment to arrive.
                    // Then until no answer is on its way and what was sent has arrived.
                    if (settledBefore)
                        TmuxHerdr::waitUntil(sentSinceMark, settleLimit);
                    else
                        std::this_thread::sleep_for(250ms);
                    ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) { return text(dump, "phase") == "idle"; }))
                        << "the answer never finished: " << lastDump.serialized();
                    std::vector<TmuxHerdr::LoggedRequest> sent = logAfter(mark);
                    std::erase_if(sent, [](const auto &entry) { return !isSend(entry); });
                    if (!sent.empty()) {
                        TmuxHerdr::waitUntil(
                            [&] {
                                return test::fileContent(agent.record).size() >=
                                       before + terminalBytes(sent.front()).size();
                            },
                            settleLimit);
                    }
                }
                const std::string received = test::fileContent(agent.record).substr(before);
                agent.show("blocked", swap.screenA);
                ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) { return settledOn(dump, swap.choicesA); }))
                    << "A did not come back settled: " << lastDump.serialized();
                pressLog << pressingAt.toStdString() << " " << swap.name << ", " << delay << " ms asked, pressed "
                         << ms(pressing) << "-" << ms(pressed) << " ms after B reached the pane, B "
                         << (settledBefore ? "settled" : "not settled")
                         << " before: " << (received.empty() ? "nothing sent" : "sent " + test::printable(received))
                         << '\n';

                std::vector<TmuxHerdr::LoggedRequest> sends = logAfter(mark);
                std::erase_if(sends, [](const auto &entry) { return !isSend(entry); });
                if (settledBefore) {
                    // B had settled on the screen: the press answers it, once.
                    ASSERT_EQ(sends.size(), 1u) << "the press on settled B went unanswered" << describe(sends);
                } else if (sends.empty()) {
                    EXPECT_EQ(test::printable(received), "") << "keys reached B that the app never sent";
                    continue;
                }
                // Only a press that may have come after B had settled on the screen sends, and then
                // once.
                EXPECT_GE(ms(pressed), answerSettleTime.count()) << "B was answered before it could have settled";
                ASSERT_EQ(sends.size(), 1u) << describe(sends);
                EXPECT_EQ(test::printable(received), test::printable(terminalBytes(sends.front())));
            }
            pressLog << swap.name << ", " << delay << " ms: " << pressesPerDelay << " presses took "
                     << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              started)
                            .count()
                     << " ms\n";
        }

        // B settled on the screen: the press sends B's choice 2 once.
        agent.show("blocked", swap.screenB);
        ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) { return settledOn(dump, swap.choicesB); }))
            << "B never settled on the card: " << lastDump.serialized();
        screenshotOfOpenPanel(std::string("10-") + swap.name + "-b");
        pointAt(panelControl(lastDump, "interaction-choice-1"));
        const std::uint64_t mark = logMark();
        const std::size_t before = test::fileContent(agent.record).size();
        pressLog << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toStdString() << " " << swap.name
                 << ", the press on B settled on the screen" << std::endl;
        xdotool({"click", "1"});
        const std::optional<TmuxHerdr::LoggedRequest> send = theOneSend(mark, agent);
        ASSERT_TRUE(send);
        ASSERT_TRUE(TmuxHerdr::waitUntil(
            [&] { return test::fileContent(agent.record).size() >= before + terminalBytes(*send).size(); },
            settleLimit));
        EXPECT_EQ(test::printable(test::fileContent(agent.record).substr(before)),
                  test::printable(terminalBytes(*send)))
            << "B's keys, once";
    }
};

class PaintedPressEndToEnd : public PaintedPress {};
class PaintedStepPressEndToEnd : public PaintedPress {};

// An approval swapped for another.
TEST_F(PaintedPressEndToEnd, APressLandsOnlyOnAPromptThatHasSettledOnTheScreen)
{
    const PromptSwap swap = approvalSwap();
    Agent agent = startAgent("orders-db");
    pressAcrossTheSwap(agent, swap);
    if (HasFatalFailure())
        return;

    // A refusal speaks of its prompt and leaves with it.
    agent.show("blocked", swap.screenA);
    ASSERT_TRUE(dumpReaches([&](const JSONValue &dump) { return settledOn(dump, swap.choicesA); }))
        << lastDump.serialized();
    EXPECT_FALSE(text(command("choose", "99"), "refusal").empty()) << lastDump.serialized();
    agent.show("blocked", swap.screenB);
    EXPECT_TRUE(dumpReaches([&](const JSONValue &dump) {
        return strings(part(dump, "interaction").member("choices")) == swap.choicesB && part(dump, "refusal").isNull();
    })) << "the refusal stayed over the next prompt: "
        << lastDump.serialized();
}

// A question wizard moving on to its next step: the step change meets the same gate. Its own
// suite, so that it runs beside the approval's.
TEST_F(PaintedStepPressEndToEnd, AWizardsNextStepIsAnsweredOnlyOnceItHasSettledOnTheScreen)
{
    const PromptSwap swap = wizardStepSwap();
    Agent agent = startAgent("search-index");
    pressAcrossTheSwap(agent, swap);
}

} // namespace
} // namespace velquin
