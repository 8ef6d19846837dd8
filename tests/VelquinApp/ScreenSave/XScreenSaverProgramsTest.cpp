/*
 * Checks how Velquin's entry gets into the programs list of an xscreensaver preferences file,
 * working on text alone, with no xscreensaver running. The edit tests pass whole files to `add`
 * and compare both the reported `Edit` and the resulting text, so a change to any line other than
 * ours fails. Two tables cover the finer rules: which entries count as ours, and which paths can
 * be written as a command at all. The path constants at the top are shared by the edit tests and
 * the list table.
 */
#include "VelquinApp/ScreenSave/XScreenSaverPrograms.h"

#include "support/FileContent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using XScreenSaverPrograms::Edit;

const std::string ours = "/home/alex/.local/lib/velquin/velquin-screensaver";
// The path in single quotes, as an older entry holds it. It is built from `ours`, so it must stay
// defined after it: constants in one file are initialised in order.
const std::string quoted = "'" + ours + "'";

// Uses EXPECT, not ASSERT, because a fatal gtest assertion can only stand in a function returning
// void.
std::string defaultFile()
{
    const std::string file = test::fileContent(VELQUIN_TEST_DATA_DIR "/fixtures/xscreensaver/default.xscreensaver");
    EXPECT_FALSE(file.empty());
    return file;
}

TEST(XScreenSaverProgramsEdit, AddsOneEntryAtTheEndOfTheListAndKeepsEveryOtherLine)
{
    const std::string original = defaultFile();
    const XScreenSaverPrograms::Result result = XScreenSaverPrograms::add(original, "Velquin", ours);
    ASSERT_EQ(result.edit, Edit::added);

    const std::vector<std::string> before = test::linesOf(original);
    const std::vector<std::string> after = test::linesOf(result.file);
    ASSERT_EQ(after.size(), before.size() + 1);
    // The new line sits after the last entry (so `selected:` still counts the same entries) and
    // right before the blank line that ends the list.
    std::size_t inserted = 0;
    // Stops at the first line that differs, which is where the new one went in. `after` is one
    // line longer, so the bound on `before` keeps both indexes in range.
    while (inserted < before.size() && before[inserted] == after[inserted])
        ++inserted;
    EXPECT_EQ(before[inserted - 1], "\t\t\t\t  'xscreensaver-text --cols 40'\t\t    \\n\\");
    EXPECT_EQ(after[inserted], "\t\t\t\t\"Velquin\"  " + ours + "\t\t\t    \\n\\");
    // From the insertion on, every old line must reappear one place later: old line i is new line
    // i + 1.
    for (std::size_t i = inserted; i < before.size(); ++i)
        EXPECT_EQ(before[i], after[i + 1]) << "line " << i;
    EXPECT_EQ(result.file.back(), '\n');
    EXPECT_TRUE(XScreenSaverPrograms::lists(result.file, ours));
}

TEST(XScreenSaverProgramsEdit, ASecondAddFindsTheEntryAndChangesNothing)
{
    const XScreenSaverPrograms::Result first = XScreenSaverPrograms::add(defaultFile(), "Velquin", ours);
    const XScreenSaverPrograms::Result second = XScreenSaverPrograms::add(first.file, "Velquin", ours);
    EXPECT_EQ(second.edit, Edit::alreadyListed);
    // With nothing to change the result carries no text, so a caller has to look at `edit` before
    // writing `file`, or it would empty the preferences.
    EXPECT_TRUE(second.file.empty());
}

struct ListCase {
    const char *name;
    std::string file;
    bool listed;
    Edit edit;
};

class XScreenSaverProgramsLists : public testing::TestWithParam<ListCase> {};

// `add` gets no older command here, so the quoted entry counts as a stranger and a second entry is
// added. `lists` and `add` must agree: true goes with alreadyListed, false with added or noList.
TEST_P(XScreenSaverProgramsLists, FindOurEntryWhateverItsMarks)
{
    EXPECT_EQ(XScreenSaverPrograms::lists(GetParam().file, ours), GetParam().listed);
    EXPECT_EQ(XScreenSaverPrograms::add(GetParam().file, "Velquin", ours).edit, GetParam().edit);
}

INSTANTIATE_TEST_SUITE_P(
    Table, XScreenSaverProgramsLists,
    testing::Values(
        ListCase{"Plain", "programs:\t\\\n\t\t" + ours + " \\n\\\n\n", true, Edit::alreadyListed},
        ListCase{"SwitchedOffWithTitle", "programs:\t\\\n- GL:\t\"Velquin\" " + ours + " -root \\n\\\n\n", true,
                 Edit::alreadyListed},
        // A longer path that starts with ours is another program.
        ListCase{"LongerPath", "programs:\t\\\n\t/home/alex/.local/lib/velquin/velquin-screensaver2 \\n\\\n\n", false,
                 Edit::added},
        // The quoted form an older version wrote is another command for xscreensaver's settings.
        ListCase{"Quoted", "programs:\t\\\n\t\"Velquin\"  " + quoted + " \\n\\\n\n", false, Edit::added},
        // Outside the list it does not count.
        ListCase{"Elsewhere", "textProgram:\t" + ours + "\nprograms:\t\\\n\tmaze -root \\n\\\n\n", false, Edit::added},
        ListCase{"NoList", "timeout:\t0:10:00\nmode:\trandom\n", false, Edit::noList},
        ListCase{"Empty", "", false, Edit::noList}),
    [](const testing::TestParamInfo<ListCase> &info) { return info.param.name; });

// Given the older command as fourth argument, `add` swaps only the command: the leading "-", the
// "GL:" mark, the title, the spacing and "-root" all survive. Running it again with the same
// arguments finds the bare path and reports alreadyListed.
TEST(XScreenSaverProgramsEdit, AnOlderQuotedEntryIsRewrittenInItsPlace)
{
    const std::string file = "programs:\t\\\n- GL:\t\"Velquin\"  " + quoted + " -root\t\\n\\\n\tmaze -root \\n\\\n\n";
    const XScreenSaverPrograms::Result result = XScreenSaverPrograms::add(file, "Velquin", ours, quoted);
    ASSERT_EQ(result.edit, Edit::replaced);
    EXPECT_EQ(result.file, "programs:\t\\\n- GL:\t\"Velquin\"  " + ours + " -root\t\\n\\\n\tmaze -root \\n\\\n\n");
    EXPECT_EQ(XScreenSaverPrograms::add(result.file, "Velquin", ours, quoted).edit, Edit::alreadyListed);
}

// The bsod line lacks the closing backslash, so the list's value ends there and a line put after
// it would fall outside. Ours goes before it and ends in a backslash itself, giving the order
// maze, ours, bsod.
TEST(XScreenSaverProgramsEdit, AListEndingWithoutABlankLineGetsOursBeforeItsLastLine)
{
    const std::string file = "programs:\t\\\n\tmaze -root \\n\\\n\tbsod -root\nfade:\tTrue\n";
    const XScreenSaverPrograms::Result result = XScreenSaverPrograms::add(file, "Velquin", ours);
    ASSERT_EQ(result.edit, Edit::added);
    EXPECT_EQ(result.file, "programs:\t\\\n\tmaze -root \\n\\\n\t\t\t\t\"Velquin\"  " + ours +
                               "\t\t\t    \\n\\\n\tbsod -root\nfade:\tTrue\n");
}

struct CommandCase {
    const char *name;
    std::string path;
    // Empty when the path cannot be written as a command; otherwise the path unchanged, since
    // nothing is quoted or escaped.
    std::optional<std::string> command;
};

class XScreenSaverProgramsCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(XScreenSaverProgramsCommand, IsTheBarePathOrNothingWhenXScreenSaverWouldReadItDifferently)
{
    EXPECT_EQ(XScreenSaverPrograms::command(GetParam().path), GetParam().command);
}

// "Backslash" holds a backslash followed by the letter n, "LineFeed" a real line break; both are
// refused. "Relative" consists of accepted characters only, so it is refused for not starting at
// the root.
INSTANTIATE_TEST_SUITE_P(
    Table, XScreenSaverProgramsCommand,
    testing::Values(
        CommandCase{"Plain", "/home/a/x", "/home/a/x"},
        CommandCase{"Unicode", "/home/zoë/x-1.2_3+4,5@6%7~", "/home/zoë/x-1.2_3+4,5@6%7~"},
        CommandCase{"Space", "/home/a b/x", std::nullopt}, CommandCase{"Tab", "/home/a\tb/x", std::nullopt},
        CommandCase{"Dollar", "/home/$USER/x", std::nullopt}, CommandCase{"Semicolon", "/home/a;b/x", std::nullopt},
        CommandCase{"Backquote", "/home/`a`/x", std::nullopt}, CommandCase{"Equals", "/home/a=b/x", std::nullopt},
        CommandCase{"Glob", "/home/a*/x", std::nullopt}, CommandCase{"SingleQuote", "/home/o'brien/x", std::nullopt},
        CommandCase{"DoubleQuote", "/home/\"a\"/x", std::nullopt},
        CommandCase{"Backslash", "/home/a\\nb/x", std::nullopt}, CommandCase{"LineFeed", "/home/a\nb/x", std::nullopt},
        CommandCase{"Relative", "velquin-screensaver", std::nullopt}),
    [](const testing::TestParamInfo<CommandCase> &info) { return info.param.name; });

} // namespace
} // namespace velquin
