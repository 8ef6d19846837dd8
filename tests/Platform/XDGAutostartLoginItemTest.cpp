/*
 * Checks how a launch-at-login entry is written to a desktop file and read back. The quoting tests
 * pass paths through execArgument and execProgram; others create an XDGAutostartLoginItem in a
 * temporary folder, switch it with setEnabled, and compare the file, the status and the logged
 * lines. One test decodes the Exec line with a separate reader and runs the result, so the writer
 * isn't judged only by its own parser. The last tests cover how the environment decides which
 * program is started and where the entry lives.
 */
#include "Platform/Desktop/XDGAutostartLoginItem.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velquin {
namespace {

// The path is the plain file name, and execValue is the exact text after "Exec=" in the file. The
// name becomes part of the test's name, so it must be unique and made of letters and digits.
struct ExecCase {
    const char *name;
    std::string path;
    std::string execValue;
};

class XDGAutostartExecTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(XDGAutostartExecTest, QuotesTheProgramAsDesktopEntriesRequire)
{
    EXPECT_EQ(XDGAutostartLoginItem::execArgument(GetParam().path), GetParam().execValue);
    // And the status check reads the program back from it.
    EXPECT_EQ(XDGAutostartLoginItem::execProgram(GetParam().execValue), GetParam().path);
}

// Two layers of escaping add up. A backslash in the path is doubled by the quoting and again by
// the key file's string escapes, so one becomes four in the file. A dollar sign gets one backslash
// from the quoting, which the second layer doubles to two. A newline needs only the string escape,
// and a percent sign is doubled without needing quotes. The C++ literals double each backslash
// once more.
INSTANTIATE_TEST_SUITE_P(Paths, XDGAutostartExecTest,
                         ::testing::Values(ExecCase{"Plain", "/usr/bin/velquin", "/usr/bin/velquin"},
                                           ExecCase{"Space", "/opt/My Apps/velquin", "\"/opt/My Apps/velquin\""},
                                           ExecCase{"Percent", "/opt/100%/velquin", "/opt/100%%/velquin"},
                                           ExecCase{"PercentAndSpace", "/opt/a %f/v", "\"/opt/a %%f/v\""},
                                           ExecCase{"DoubleQuote", "/opt/a\"b/v", "\"/opt/a\\\\\"b/v\""},
                                           ExecCase{"Backslash", "/opt/a\\b/v", "\"/opt/a\\\\\\\\b/v\""},
                                           ExecCase{"Dollar", "/opt/$HOME/v", "\"/opt/\\\\$HOME/v\""},
                                           ExecCase{"Backtick", "/opt/`x`/v", "\"/opt/\\\\`x\\\\`/v\""},
                                           ExecCase{"SingleQuote", "/opt/it's/v", "\"/opt/it's/v\""},
                                           ExecCase{"Newline", "/opt/a\nb/v", "\"/opt/a\\nb/v\""}),
                         [](const auto &info) { return std::string(info.param.name); });

// How a desktop reads Exec back: the key file's string escapes first, then the quoting, then "%%".
std::vector<std::string> readExec(const std::string &value)
{
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is by the else
        // branch.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            unescaped += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next == 's' ? ' ' : next;
            // An escape the key file format doesn't know keeps its backslash, put back in front of
            // the character just added. The quoting pass below can then still see it.
            if (next != 'n' && next != 't' && next != 'r' && next != 's' && next != '\\')
                unescaped.insert(unescaped.size() - 1, 1, '\\');
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> arguments;
    // Empty means no argument has begun, which differs from an argument that is an empty string:
    // "" in quotes yields one argument, while extra spaces yield none.
    std::optional<std::string> current;
    bool quoted = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted) {
            // Within quotes a backslash makes the next character literal, so an escaped quote
            // doesn't end the argument.
            if (c == '\\' && i + 1 < unescaped.size()) {
                current->push_back(unescaped[++i]);
            } else if (c == '"') {
                quoted = false;
            } else {
                current->push_back(c);
            }
        } else if (c == ' ') {
            if (current)
                arguments.push_back(*current);
            // Clearing it makes a run of spaces count as one separator.
            current.reset();
        } else if (c == '"') {
            quoted = true;
            current.emplace();
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current = current.value_or(std::string()) + '%';
            ++i;
        } else {
            current = current.value_or(std::string()) + c;
        }
    }
    if (current)
        arguments.push_back(*current);
    // Quoted text was copied with both percent signs, so pairs are reduced here. Moving on by one
    // after each replacement keeps the remaining sign from pairing with the next: four signs
    // become two.
    for (std::string &argument : arguments) {
        std::string::size_type at = 0;
        while ((at = argument.find("%%", at)) != std::string::npos)
            argument.replace(at++, 2, "%");
    }
    return arguments;
}

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string fileText(const std::filesystem::path &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string execLine(const std::string &entry)
{
    // Searching with the leading newline keeps a key such as TryExec from matching. The 6 is the
    // length of the newline plus "Exec=". The entry must contain that line, and not as its first,
    // because a failed search isn't caught here.
    const std::string::size_type start = entry.find("\nExec=") + 6;
    return entry.substr(start, entry.find('\n', start) - start);
}

TEST(XDGAutostartLoginItemTest, TheEntryStartsTheRightProgramFromAnAwkwardPath)
{
    test::TemporaryFolder folder;
    // One folder name combines a space, a percent sign, a double quote, a dollar sign and a
    // backslash, so the quoting rules have to work together.
    const std::filesystem::path programFolder = folder.path() / "My 100% \"odd\" $dir\\x";
    std::filesystem::create_directories(programFolder);
    const std::filesystem::path program = programFolder / "velquin";
    const std::filesystem::path marker = folder.path() / "started";
    // The temporary stream closes at the end of the statement. That matters because Linux refuses
    // to run a file that is still open for writing.
    std::ofstream(program) << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    std::vector<std::string> logged;
    XDGAutostartLoginItem item(folder.path() / "config/autostart/velquin.desktop", program.string(),
                               [&](const std::string &line) { logged.push_back(line); });
    item.setEnabled(true);
    // No failure; only the warning about "%" and "\\".
    ASSERT_TRUE(item.problem().has_value());
    // Exactly one line is logged, and it is the same text that problem() keeps.
    EXPECT_EQ(logged, std::vector<std::string>{*item.problem()});
    EXPECT_EQ(item.status(), XDGAutostartLoginItem::Status::on);
    const std::string entry = fileText(item.entryPath());
    // Looking for the text backwards from position 0 can only match at the very start, so this
    // checks that the entry begins with these two lines.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
    const std::vector<std::string> argv = readExec(execLine(entry));
    // A space that escaped the quotes would split the path into several arguments and fail here,
    // before anything is run.
    ASSERT_EQ(argv, std::vector<std::string>{program.string()});

    const pid_t child = ::fork();
    // The path goes to execl directly, without a shell that could interpret it again. If that
    // fails, the child leaves through _exit, so it never goes on running the tests as a second
    // copy.
    if (child == 0) {
        ::execl(argv[0].c_str(), argv[0].c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The exit status alone doesn't tell which program ran; the marker is written by the script
    // created above.
    EXPECT_EQ(fileText(marker), "started\n");
}

TEST(XDGAutostartLoginItemTest, WritesAReadableEntryInANewPrivateFolderAndRemovesIt)
{
    test::TemporaryFolder folder;
    const std::filesystem::path entryPath = folder.path() / "config/autostart/velquin.desktop";
    std::vector<std::string> logged;
    XDGAutostartLoginItem item(entryPath, "/usr/bin/velquin", [&](const std::string &line) { logged.push_back(line); });
    EXPECT_EQ(item.status(), XDGAutostartLoginItem::Status::off);

    item.setEnabled(true);
    struct stat info {};
    ASSERT_EQ(::stat(entryPath.c_str(), &info), 0);
    // The mask removes the file type bits that stat stores in the same field, leaving only the
    // permissions.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(entryPath.parent_path().c_str(), &info), 0);
    // The autostart folder did not exist before, so its mode comes from setEnabled: open to the
    // owner alone.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(item.status(), XDGAutostartLoginItem::Status::on);
    EXPECT_EQ(execLine(fileText(entryPath)), "/usr/bin/velquin");

    item.setEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(entryPath));
    EXPECT_EQ(item.status(), XDGAutostartLoginItem::Status::off);
    // Switching off when there is no entry is not a failure, so the log must still be empty
    // afterwards.
    item.setEnabled(false);
    EXPECT_TRUE(logged.empty());
}

TEST(XDGAutostartLoginItemTest, AFailureIsOneLogLineAndNothingElse)
{
    test::TemporaryFolder folder;
    // A plain file where the autostart folder should be.
    std::ofstream(folder.path() / "autostart") << "in the way";
    // The obstacle is a file where a folder is needed, not a missing permission, so the write
    // fails even when the tests run as root.
    std::vector<std::string> logged;
    XDGAutostartLoginItem item(folder.path() / "autostart/velquin.desktop", "/usr/bin/velquin",
                               [&](const std::string &line) { logged.push_back(line); });
    item.setEnabled(true);
    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Couldn't update launch-at-login: ", 0), 0u);
    EXPECT_EQ(item.status(), XDGAutostartLoginItem::Status::off);
}

// The entry as the user, the desktop or another copy of the program may leave it.
struct EntryEditCase {
    const char *name;
    // Called with the entry's path after the entry has been written and found to be on.
    std::function<void(const std::filesystem::path &entry)> edit;
    XDGAutostartLoginItem::Status status;
};

class XDGAutostartStatusTest : public ::testing::TestWithParam<EntryEditCase> {};

TEST_P(XDGAutostartStatusTest, IsReadFromTheFileAsItIsNow)
{
    test::TemporaryFolder folder;
    XDGAutostartLoginItem item(folder.path() / "autostart/velquin.desktop", "/opt/My Apps/velquin",
                               [](const std::string &) {});
    item.setEnabled(true);
    ASSERT_EQ(item.status(), XDGAutostartLoginItem::Status::on);
    // The item isn't told about the edit, so a status remembered from setEnabled would fail the
    // next check.
    GetParam().edit(item.entryPath());
    EXPECT_EQ(item.status(), GetParam().status);
    // isEnabled must be true for the status on and false for the others.
    EXPECT_EQ(item.isEnabled(), GetParam().status == XDGAutostartLoginItem::Status::on);
}

// The line joins whichever group comes last in the file. The text may hold a newline of its own,
// which is how one case opens a new group and sets Hidden inside it.
void appendLine(const std::filesystem::path &entry, const std::string &line)
{
    std::ofstream(entry, std::ios::app) << line << "\n";
}

// Takes the value exactly as it should stand in the file, quotes included; nothing is escaped
// here. The text must be read before the file is opened again, since that empties it.
void replaceExec(const std::filesystem::path &entry, const std::string &exec)
{
    std::string text = fileText(entry);
    const std::string::size_type start = text.find("\nExec=") + 6;
    text.replace(start, text.find('\n', start) - start, exec);
    std::ofstream(entry, std::ios::trunc) << text;
}

// The entry counts as on when it isn't hidden and its Exec starts our program. Hidden counts only
// in the main group, and spaces around the equals sign are allowed. Arguments after the program
// are ignored, but a different program or an unclosed quote means off.
INSTANTIATE_TEST_SUITE_P(
    Edits, XDGAutostartStatusTest,
    ::testing::Values(EntryEditCase{"Untouched", [](const auto &) {}, XDGAutostartLoginItem::Status::on},
                      EntryEditCase{"Removed", [](const auto &entry) { std::filesystem::remove(entry); },
                                    XDGAutostartLoginItem::Status::off},
                      EntryEditCase{"Hidden", [](const auto &entry) { appendLine(entry, "Hidden=true"); },
                                    XDGAutostartLoginItem::Status::off},
                      EntryEditCase{"HiddenFalse", [](const auto &entry) { appendLine(entry, "Hidden = false"); },
                                    XDGAutostartLoginItem::Status::on},
                      EntryEditCase{"HiddenInAnotherGroup",
                                    [](const auto &entry) { appendLine(entry, "[Desktop Action quiet]\nHidden=true"); },
                                    XDGAutostartLoginItem::Status::on},
                      EntryEditCase{"AnotherProgram", [](const auto &entry) { replaceExec(entry, "/usr/bin/velquin"); },
                                    XDGAutostartLoginItem::Status::off},
                      EntryEditCase{"OurProgramWithArguments",
                                    [](const auto &entry) { replaceExec(entry, "\"/opt/My Apps/velquin\" --quiet"); },
                                    XDGAutostartLoginItem::Status::on},
                      EntryEditCase{"UnfinishedQuote",
                                    [](const auto &entry) { replaceExec(entry, "\"/opt/My Apps/velquin"); },
                                    XDGAutostartLoginItem::Status::off},
                      EntryEditCase{"AFolderInItsPlace",
                                    [](const auto &entry) {
                                        // The file has to go first, because a folder can't be
                                        // created under a name that is already taken.
                                        std::filesystem::remove(entry);
                                        std::filesystem::create_directory(entry);
                                    },
                                    XDGAutostartLoginItem::Status::off}),
    [](const auto &info) { return std::string(info.param.name); });

struct AwkwardPathCase {
    const char *name;
    std::string program;
    // Whether switching on should log a line and set problem(). The entry is expected to be
    // written either way.
    bool warned;
};

class XDGAutostartWarningTest : public ::testing::TestWithParam<AwkwardPathCase> {};

TEST_P(XDGAutostartWarningTest, APercentOrBackslashIsSaidOnceAndKeptForTheSettingsWindow)
{
    test::TemporaryFolder folder;
    std::vector<std::string> logged;
    XDGAutostartLoginItem item(folder.path() / "autostart/velquin.desktop", GetParam().program,
                               [&](const std::string &line) { logged.push_back(line); });
    item.setEnabled(true);
    // Written all the same: many launchers take it.
    EXPECT_EQ(item.status(), XDGAutostartLoginItem::Status::on);
    if (GetParam().warned) {
        ASSERT_TRUE(item.problem().has_value());
        // One log line with the same text as problem(), so the log and the settings window can't
        // disagree.
        EXPECT_EQ(logged, std::vector<std::string>{*item.problem()});
        // The message shows the path as the user knows it, not in its escaped form.
        EXPECT_NE(item.problem()->find(GetParam().program), std::string::npos);
    } else {
        EXPECT_EQ(item.problem(), std::nullopt);
        EXPECT_TRUE(logged.empty());
    }
}

// The plain case has a space, which needs quotes in the entry but is no reason for a warning.
INSTANTIATE_TEST_SUITE_P(Programs, XDGAutostartWarningTest,
                         ::testing::Values(AwkwardPathCase{"Plain", "/opt/My Apps/velquin", false},
                                           AwkwardPathCase{"Percent", "/opt/100%/velquin", true},
                                           AwkwardPathCase{"Backslash", "/opt/a\\b/velquin", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The expected program depends on the environment alone, as the test passes the same running
// program path for each case.
struct ProgramCase {
    const char *name;
    SocketPath::Environment environment;
    std::string expected;
};

class XDGAutostartProgramTest : public ::testing::TestWithParam<ProgramCase> {};

// An AppImage runs from a temporary mount that is gone after it exits, so an entry naming the
// mounted program would not work at the next login. APPIMAGE holds the path of the image file
// itself.
TEST_P(XDGAutostartProgramTest, AnAppImageIsStartedByItsOwnPath)
{
    EXPECT_EQ(XDGAutostartLoginItem::programPath(GetParam().environment, "/tmp/.mount_VelqXY/usr/bin/velquin"),
              GetParam().expected);
}

// APPIMAGE is used only when it holds an absolute path. "Velquin.AppImage" depends on the current
// folder, so it is passed over like an empty or missing value, and the running program's path is
// the answer.
INSTANTIATE_TEST_SUITE_P(
    Environments, XDGAutostartProgramTest,
    ::testing::Values(ProgramCase{"AppImage", {{"APPIMAGE", "/home/u/Velquin.AppImage"}}, "/home/u/Velquin.AppImage"},
                      ProgramCase{
                          "RelativeAppImage", {{"APPIMAGE", "Velquin.AppImage"}}, "/tmp/.mount_VelqXY/usr/bin/velquin"},
                      ProgramCase{"EmptyAppImage", {{"APPIMAGE", ""}}, "/tmp/.mount_VelqXY/usr/bin/velquin"},
                      ProgramCase{"NoAppImage", {}, "/tmp/.mount_VelqXY/usr/bin/velquin"}),
    [](const auto &info) { return std::string(info.param.name); });

// As above, the environment is passed in as data, so the cases don't depend on the variables of
// the process running the tests.
struct PathCase {
    const char *name;
    SocketPath::Environment environment;
    std::string expected;
};

class XDGAutostartPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(XDGAutostartPathTest, FollowsXDGConfigHome)
{
    EXPECT_EQ(XDGAutostartLoginItem::defaultEntryPath(GetParam().environment).string(), GetParam().expected);
}

// An absolute XDG_CONFIG_HOME wins over HOME: "/c" gives /c/autostart. The relative "c" is
// ignored, as the XDG base directory rules ask, and the result is the same as with HOME alone,
// under /h/.config.
INSTANTIATE_TEST_SUITE_P(
    Environments, XDGAutostartPathTest,
    ::testing::Values(
        PathCase{"ConfigHome", {{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, "/c/autostart/velquin.desktop"},
        PathCase{
            "RelativeConfigHome", {{"XDG_CONFIG_HOME", "c"}, {"HOME", "/h"}}, "/h/.config/autostart/velquin.desktop"},
        PathCase{"HomeOnly", {{"HOME", "/h"}}, "/h/.config/autostart/velquin.desktop"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace velquin
