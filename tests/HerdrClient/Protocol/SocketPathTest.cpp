/*
 * Pins down how the herdr socket path is chosen: the default path, the path of a named session,
 * and the order in which an explicit path, two environment variables and the default are tried.
 * Session names that could step out of the sessions folder are refused, by an empty optional in
 * forSession and by an exception in resolve. The remaining tests cover tilde expansion, the home
 * folder it relies on and the reading of the process environment. Tests that depend on HOME change
 * it through EnvironmentScope, while resolve gets its variables as a map.
 */
#include "HerdrClient/Protocol/SocketPath.h"

#include "ProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velquin {
namespace {

using test::EnvironmentScope;

// Expected paths are built from the same lookup as the real ones, so the tests hold for whichever
// user runs them.
std::string home() { return SocketPath::homeFolder(); }

TEST(SocketPathTest, DefaultPathIsUnderTheHomeFolder)
{
    EXPECT_EQ(SocketPath::defaultPath(), home() + "/.config/herdr/herdr.sock");
    // Equal addresses mean that both calls refer to one stored string and not to a fresh one each
    // time.
    EXPECT_EQ(&SocketPath::defaultPath(), &SocketPath::defaultPath());
}

TEST(SocketPathTest, SessionNamesGiveTheirFolderOrTheDefault)
{
    // The default applies to the empty name and to exactly "default"; "Default" gets a folder of
    // its own. "..." is an ordinary name, unlike "." and "..". The explicit length 3 keeps the NUL
    // inside "a\0b", which a plain literal would cut to "a".
    const struct {
        std::string name;
        std::optional<std::string> path;
    } cases[] = {
        {"", SocketPath::defaultPath()},
        {"default", SocketPath::defaultPath()},
        {"work", home() + "/.config/herdr/sessions/work/herdr.sock"},
        {"Default", home() + "/.config/herdr/sessions/Default/herdr.sock"},
        {"...", home() + "/.config/herdr/sessions/.../herdr.sock"},
        {"a b~", home() + "/.config/herdr/sessions/a b~/herdr.sock"},
        // Names that would leave the sessions folder or cut the path short give nothing.
        {".", std::nullopt},
        {"..", std::nullopt},
        {"../other", std::nullopt},
        {"a/b", std::nullopt},
        {"/", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(SocketPath::forSession(testCase.name), testCase.path);
    }
}

TEST(SocketPathTest, ResolveTakesTheFirstNonEmptySource)
{
    const std::string sessions = home() + "/.config/herdr/sessions/";
    // An empty value counts as not set at each level, so the search goes on to the next source. In
    // the last case HOME is in the map and yet has no effect: the default path still comes from
    // homeFolder().
    const struct {
        const char *name;
        std::optional<std::string> explicitPath;
        SocketPath::Environment environment;
        std::string expected;
    } cases[] = {
        {"explicit wins", "/run/h.sock", {{"HERDR_SOCKET_PATH", "/x"}, {"HERDR_SESSION", "s"}}, "/run/h.sock"},
        {"explicit is tilde-expanded", "~/h.sock", {}, home() + "/h.sock"},
        {"empty explicit falls through", "", {{"HERDR_SOCKET_PATH", "/x"}}, "/x"},
        {"socket path variable is tilde-expanded", std::nullopt, {{"HERDR_SOCKET_PATH", "~"}}, home()},
        {"empty explicit and empty socket variable reach the session",
         "",
         {{"HERDR_SOCKET_PATH", ""}, {"HERDR_SESSION", "work"}},
         sessions + "work/herdr.sock"},
        {"default session", std::nullopt, {{"HERDR_SESSION", "default"}}, SocketPath::defaultPath()},
        {"empty session", std::nullopt, {{"HERDR_SESSION", ""}}, SocketPath::defaultPath()},
        {"nothing set", std::nullopt, {{"HOME", "/elsewhere"}}, SocketPath::defaultPath()},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(SocketPath::resolve(testCase.explicitPath, testCase.environment), testCase.expected);
    }
}

TEST(SocketPathTest, ResolveRefusesASessionNameThatLeavesTheSessionsFolder)
{
    for (const char *name : {"..", "../../tmp/evil", "a/b"}) {
        SCOPED_TRACE(name);
        try {
            SocketPath::resolve(std::nullopt, {{"HERDR_SESSION", name}});
            ADD_FAILURE() << "no error";
        } catch (const SocketPathError &error) {
            // The error carries the name as given, so a caller can show which session was refused.
            EXPECT_EQ(error.sessionName, name);
        }
    }
    // A usable source ahead of it still wins.
    EXPECT_EQ(SocketPath::resolve(std::nullopt, {{"HERDR_SOCKET_PATH", "/x"}, {"HERDR_SESSION", ".."}}), "/x");
}

TEST(SocketPathTest, ExpandsOnlyALeadingTildeAloneOrBeforeASlash)
{
    // expandTilde takes no environment map, so the process's own HOME is set here to make the
    // results predictable.
    const EnvironmentScope scope("HOME", "/home/someone");
    const struct {
        const char *path;
        std::string expected;
    } cases[] = {
        {"~", "/home/someone"},
        {"~/", "/home/someone/"},
        {"~/a/b.sock", "/home/someone/a/b.sock"},
        {"~other/a", "~other/a"},
        {"/a/~/b", "/a/~/b"},
        {"a~", "a~"},
        {"", ""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.path);
        EXPECT_EQ(SocketPath::expandTilde(testCase.path), testCase.expected);
    }
}

TEST(SocketPathTest, HomeFallsBackToTheUserDatabase)
{
    const passwd *entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // Copied at once, because getpwuid() returns static storage that a later lookup may overwrite.
    const std::string databaseHome = entry->pw_dir;
    // The cast gives both list elements the type const char *; a bare nullptr next to "" would not
    // let the loop's list type be deduced. An unset and an empty HOME must give the same fallback.
    for (const char *value : {static_cast<const char *>(nullptr), ""}) {
        SCOPED_TRACE(value ? "empty HOME" : "no HOME");
        const EnvironmentScope scope("HOME", value);
        EXPECT_EQ(SocketPath::homeFolder(), databaseHome);
        EXPECT_EQ(SocketPath::expandTilde("~/x"), databaseHome + "/x");
    }
}

TEST(SocketPathTest, ProcessEnvironmentIsReadWhole)
{
    // The value contains "=" itself, so an entry has to be split at its first "=" for the whole
    // value to survive.
    const EnvironmentScope scope("VELQUIN_SOCKET_PATH_TEST", "a=b");
    const SocketPath::Environment environment = SocketPath::processEnvironment();
    ASSERT_TRUE(environment.contains("VELQUIN_SOCKET_PATH_TEST"));
    EXPECT_EQ(environment.at("VELQUIN_SOCKET_PATH_TEST"), "a=b");
}

} // namespace
} // namespace velquin
