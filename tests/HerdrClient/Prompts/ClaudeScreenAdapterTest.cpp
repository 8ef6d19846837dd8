#include "HerdrClient/Prompts/ClaudeScreenAdapter.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Prompts/OmittedQuestionStart.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Support/Text/Text.h"
#include "support/PromptPrinting.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Capability = InteractionCapability;
using test::loadScreenFixture;

constexpr std::int64_t revision = 42;

ScreenAdapterInput claudeInput(std::string text, std::optional<std::string> currentTabLabel = {})
{
    return {.paneID = "w1:t2:p3",
            .agentID = "claude",
            .detectionText = std::move(text),
            .visibleANSIText = std::nullopt,
            .paneRevision = static_cast<std::uint64_t>(revision),
            .currentTabLabel = std::move(currentTabLabel)};
}

std::string fixture(const std::string &name) { return loadScreenFixture("screens/claude/" + name); }

// The tab label the screen interaction provider passes in: the highlighted run of the lowest
// styled line that reads as a tab bar.
std::optional<std::string> highlightedTab(const std::string &styledScreen)
{
    const std::vector<std::string> lines = text::splitAtLineFeeds(styledScreen);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (PromptClassifier::parseWizardSteps(*line, std::nullopt).empty()) {
            continue;
        }
        if (std::optional<std::string> label = PromptClassifier::highlightedTabLabel(*line)) {
            return label;
        }
    }
    return std::nullopt;
}

// What the adapter decides about a screen; everything else is the same for each prompt it
// reads itself.
struct Reading {
    InteractionKind kind;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<InteractionProgress> progress;
    std::vector<InteractionChoice> choices;
    std::vector<InteractionStep> steps;
    InteractionPresentation presentation;
    std::set<InteractionCapability> capabilities;
    std::optional<InteractionContentEvidence> contentEvidence;
    std::optional<std::string> header = std::nullopt;
};

PendingInteraction claudePrompt(const ScreenAdapterInput &input, Reading reading)
{
    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = reading.kind,
        .title = std::move(reading.title),
        .header = std::move(reading.header),
        .body = std::move(reading.body),
        .progress = reading.progress,
        .choices = std::move(reading.choices),
        .steps = std::move(reading.steps),
        .presentation = std::move(reading.presentation),
        .capabilities = std::move(reading.capabilities),
        .evidence = {.source = InteractionSourceKind::screen,
                     .providerID = "claude-screen",
                     .agentID = input.agentID,
                     .paneRevision = revision,
                     .confidence = InteractionConfidence::exact,
                     .capturedText = text::normalizedNewlines(input.detectionText)},
        .contentEvidence = std::move(reading.contentEvidence),
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

InteractionChoice choice(InteractionChoiceKind kind, std::string label,
                         std::optional<std::string> description = std::nullopt)
{
    return {.kind = kind,
            .label = std::move(label),
            .description = std::move(description),
            .shortcutKeys = {},
            .draft = std::nullopt};
}

InteractionChoice option(std::string label, std::optional<std::string> description = std::nullopt)
{
    return choice(InteractionChoiceKind::option, std::move(label), std::move(description));
}

// The choices with the numbers shown on screen, 1 upwards, as their keys.
std::vector<InteractionChoice> numbered(std::vector<InteractionChoice> choices)
{
    for (std::size_t index = 0; index < choices.size(); ++index) {
        choices[index].shortcutKeys = {std::to_string(index + 1)};
    }
    return choices;
}

InteractionPresentation presentation(std::optional<std::int64_t> selected, InteractionMechanism mechanism,
                                     std::vector<std::int64_t> checked = {},
                                     std::optional<std::int64_t> activeStep = std::nullopt,
                                     std::optional<std::string> preview = std::nullopt)
{
    return InteractionPresentation(selected, std::move(checked), activeStep, mechanism, std::move(preview));
}

std::string repeated(std::string_view character, std::size_t count)
{
    std::string result;
    for (std::size_t index = 0; index < count; ++index) {
        result += character;
    }
    return result;
}

TEST(ClaudeScreenAdapter, IdentifiesItselfAsTheClaudeReader)
{
    const ClaudeScreenAdapter adapter;
    EXPECT_EQ(adapter.adapterID(), "claude-screen");
    EXPECT_EQ(adapter.agentIDs(), (std::set<std::string>{"claude"}));
}

TEST(ClaudeScreenAdapter, ReadsPermissionQuestions)
{
    const struct {
        const char *fixture;
        Reading reading;
    } cases[] = {
        // A cursor and "Tab to amend": the cursor picks. The long second option wrapped at the
        // pane's edge: its tail, indented like a description, is the end of its label (the
        // body keeps it too). The command and its description are the evidence.
        {"bash-permission.txt",
         {.kind = InteractionKind::approval,
          .title = "Do you want to proceed?",
          .body = "Bash command\n"
                  "npm run test -- --coverage --testPathPattern=src/checkout\n"
                  "Run the checkout tests with coverage",
          .progress = std::nullopt,
          .choices = numbered(
              {option("Yes"),
               option("Yes, and don't ask again for npm run test commands in /home/dev/projects/shop-frontend"),
               option("No, and tell Claude what to do differently")}),
          .steps = {},
          .presentation = presentation(0, InteractionMechanism::arrowNavigate),
          .capabilities = {Capability::selectOne, Capability::deny, Capability::approve},
          .contentEvidence =
              InteractionCommandEvidence{.environment = std::nullopt,
                                         .reason = "Run the checkout tests with coverage",
                                         .command = "npm run test -- --coverage --testPathPattern=src/checkout"},
          .header = "Bash command"}},
        // No navigation hint on screen: the numbers pick, and "(esc)" alone allows refusing.
        {"fetch-permission.txt",
         {.kind = InteractionKind::approval,
          .title = "Do you want to proceed?",
          .body = "Fetch\n"
                  "https://docs.python.org/3/library/asyncio-task.html\n"
                  "Claude wants to fetch content from docs.python.org",
          .progress = std::nullopt,
          .choices = numbered({option("Yes"), option("Yes, and don't ask again for docs.python.org"),
                               option("No, and tell Claude what to do differently")}),
          .steps = {},
          .presentation = presentation(0, InteractionMechanism::numberedShortcut),
          .capabilities = {Capability::selectOne, Capability::deny, Capability::approve},
          .contentEvidence = std::nullopt,
          .header = "Fetch"}},
        // A navigation hint but no cursor drawn: still the numbers.
        {"tool-permission-no-cursor.txt",
         {.kind = InteractionKind::approval,
          .title = "Do you want to proceed?",
          .body = "Tool use\n"
                  "github - create_pull_request(title: \"Fix cart totals\", base: \"main\") (MCP)",
          .progress = std::nullopt,
          .choices =
              numbered({option("Yes"), option("Yes, and don't ask again for github - create_pull_request commands"),
                        option("No, and tell Claude what to do differently")}),
          .steps = {},
          .presentation = presentation(std::nullopt, InteractionMechanism::numberedShortcut),
          .capabilities = {Capability::selectOne, Capability::deny, Capability::approve},
          .contentEvidence = std::nullopt,
          .header = "Tool use"}},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.fixture);
        const ScreenAdapterInput input = claudeInput(fixture(testCase.fixture));
        EXPECT_EQ(adapter.parse(input), claudePrompt(input, testCase.reading));
    }
}

// Screens of Claude Code 2.1.347 (its banner names it) asking before a Bash command, captured
// from the real agent in a tmux pane of each size. It draws four choices, wraps the long ones at
// the pane's edge under their label, and shows the command between two dashed rules under its
// description.
TEST(ClaudeScreenAdapter, ReadsTodaysBashApprovalWholeAtEverySize)
{
    const struct {
        const char *fixture;
        std::string project; // the agent's folder, named in the second choice
    } cases[] = {
        {"bash-approval-120x40.txt", "/tmp/vq-agent-jLlyfA/project"},
        // The second choice wraps its last word.
        {"bash-approval-80x24.txt", "/tmp/vq-agent-JDgCUU/project"},
        // The second and third choices wrap, and a blank line stands between description and command.
        {"bash-approval-60x30.txt", "/tmp/vq-agent-YkSvyI/project"},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.fixture);
        const PendingInteraction prompt = adapter.parse(claudeInput(fixture(testCase.fixture)));
        EXPECT_EQ(prompt.kind, InteractionKind::approval);
        EXPECT_EQ(prompt.title, "Do you want to proceed?");
        EXPECT_EQ(prompt.header, "Bash command");
        EXPECT_EQ(prompt.choices,
                  numbered({option("Yes"),
                            option("Yes, and always allow access to " + testCase.project + " from this project"),
                            option("Yes, and switch to auto mode \u00B7 auto mode handles these prompts for you"),
                            option("No")}));
        const InteractionCommandEvidence command{
            .environment = std::nullopt, .reason = "Write the marker file", .command = "echo velquin-ran > ran.txt"};
        EXPECT_EQ(prompt.contentEvidence, InteractionContentEvidence(command));
        EXPECT_EQ(prompt.presentation.mechanism, InteractionMechanism::arrowNavigate);
    }
}

// The echo lines Claude shows of a long command or file: "echo line<first>" to "echo line<last>".
std::vector<std::string> echoLines(int first, int last)
{
    std::vector<std::string> lines;
    for (int index = first; index <= last; ++index)
        lines.push_back("echo line" + std::to_string(index));
    return lines;
}

// Today's Claude scrolls a dialog longer than its pane and shows its end: the command's last lines
// behind the gutter, or the file's last numbered lines, then the question and "↑ N more lines".
// Every line shown is read, with the note of what is not.
// A choice whose label wraps at the pane's edge is read whole, and no piece of it is left as the
// prompt's text: the card shows an approval's text when the read left out its command, and a
// piece of a label there would be a line of neither. Its head cut away as a read of the last
// 256 KB cuts it: "…" for the lines left out, then the last lines of a long command.
TEST(ClaudeScreenAdapter, AWrappedChoiceIsNoPartOfThePromptsText)
{
    const auto headCut = [](std::string screen) {
        const std::size_t rule = screen.rfind("\u254C"); // the rule under the command
        return "\u2026\n echo 89999\n echo 90000\n" + screen.substr(screen.rfind('\n', rule) + 1);
    };
    const struct {
        const char *name;
        std::string screen;
        bool bodyShown;
    } cases[] = {
        {"80 columns", fixture("bash-approval-80x24.txt"), true},
        {"80 columns, its head cut away", headCut(fixture("bash-approval-80x24.txt")), false},
        {"60 columns", fixture("bash-approval-60x30.txt"), true},
        {"60 columns, its head cut away", headCut(fixture("bash-approval-60x30.txt")), false},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PendingInteraction prompt = adapter.parse(claudeInput(c.screen));
        ASSERT_EQ(prompt.kind, InteractionKind::approval);
        ASSERT_EQ(prompt.choices.size(), 4U);
        EXPECT_TRUE(prompt.choices[1].label.ends_with(" from this project")) << prompt.choices[1].label;
        EXPECT_EQ(prompt.body.has_value(), c.bodyShown);
        if (!prompt.body)
            continue;
        for (const std::string &line : text::splitAtLineFeeds(*prompt.body)) {
            for (const InteractionChoice &choice : prompt.choices)
                EXPECT_FALSE(choice.label != line && choice.label.find(line) != std::string::npos)
                    << "\"" << line << "\" is a piece of \"" << choice.label << "\"";
        }
    }
}

TEST(ClaudeScreenAdapter, ReadsWhatAScrolledDialogShowsAndWhatItLeavesOut)
{
    const ClaudeScreenAdapter adapter;
    {
        const PendingInteraction prompt = adapter.parse(claudeInput(fixture("bash-approval-scrolled-120x40.txt")));
        EXPECT_EQ(prompt.kind, InteractionKind::approval);
        EXPECT_EQ(prompt.title, "Do you want to proceed?");
        EXPECT_EQ(prompt.choices.size(), 4u);
        std::vector<std::string> command = echoLines(170, 199);
        command.push_back("rm -rf build/velquin-scratch");
        const InteractionCommandEvidence evidence{
            .environment = std::nullopt,
            .reason = std::nullopt,
            .command = text::joined(command, "\n"),
            .omitted = InteractionOmission{.marker = "\u2191 175 more lines", .lines = 175}};
        EXPECT_EQ(prompt.contentEvidence, InteractionContentEvidence(evidence));
        EXPECT_TRUE(approvalOfPartlyShownCommand(prompt));
    }
    {
        const PendingInteraction prompt = adapter.parse(claudeInput(fixture("create-file-scrolled-120x40.txt")));
        EXPECT_EQ(prompt.kind, InteractionKind::approval);
        EXPECT_EQ(prompt.title, "Do you want to create long.txt?");
        ASSERT_TRUE(prompt.contentEvidence);
        const auto *diff = std::get_if<InteractionDiffEvidence>(&*prompt.contentEvidence);
        ASSERT_NE(diff, nullptr);
        EXPECT_EQ(diff->filePath, "long.txt");
        EXPECT_EQ(diff->omitted, (InteractionOmission{.marker = "\u2191 174 more lines", .lines = 174}));
        ASSERT_EQ(diff->lines.size(), 32u);
        EXPECT_EQ(diff->lines.front(), (InteractionDiffLine{170, InteractionDiffLineKind::addition, "echo line169"}));
        EXPECT_EQ(diff->lines.back(), (InteractionDiffLine{201, InteractionDiffLineKind::addition, "last line"}));
        // A file change the agent shows in part is said so, and approved like any other.
        EXPECT_FALSE(approvalOfPartlyShownCommand(prompt));
    }
    // A dialog that fits shows whole and leaves nothing out.
    const PendingInteraction whole = adapter.parse(claudeInput(fixture("bash-approval-120x40.txt")));
    EXPECT_FALSE(omittedContent(whole));
    EXPECT_FALSE(approvalOfPartlyShownCommand(whole));
}

// Claude draws the lines of a multi-line command and description behind its gutter: however they
// read (a tool header, the question, a numbered answer), they are the command's text, shown whole,
// and never the dialog's own parts.
TEST(ClaudeScreenAdapter, ReadsLinesBehindTheGutterAsTheCommandsText)
{
    const ClaudeScreenAdapter adapter;
    const PendingInteraction prompt = adapter.parse(claudeInput(fixture("bash-approval-dialog-lines-in-command.txt")));
    EXPECT_EQ(prompt.kind, InteractionKind::approval);
    EXPECT_EQ(prompt.title, "Do you want to proceed?");
    EXPECT_EQ(prompt.header, "Bash command");
    ASSERT_EQ(prompt.choices.size(), 4u);
    EXPECT_EQ(prompt.choices[0].label, "Yes");
    EXPECT_EQ(prompt.choices[3].label, "No");
    EXPECT_EQ(prompt.presentation.mechanism, InteractionMechanism::arrowNavigate);
    const InteractionCommandEvidence evidence{
        .environment = std::nullopt,
        .reason = "Print it Bash command Do you want to proceed?",
        .command = "cat <<'EOF'\nBash command\nDo you want to proceed?\n1. Yes\nEOF\nrm -rf build/x",
        .omitted = std::nullopt};
    EXPECT_EQ(prompt.contentEvidence, InteractionContentEvidence(evidence));
}

// The rows of a question behind the gutter are the agent's text however they read: Claude's own
// permission question or a numbered answer among them is neither, and the question stays a question.
TEST(ClaudeScreenAdapter, RowsOfAQuestionBehindTheGutterStayItsText)
{
    std::string screen = fixture("ask-two-lines.txt");
    const std::string rows = "  \u2502 The migration touches three tables.\n  \u2502 Should it run tonight?";
    ASSERT_NE(screen.find(rows), std::string::npos);
    screen.replace(screen.find(rows), rows.size(),
                   "  \u2502 Do you want to proceed?\n  \u2502 1. Yes\n  \u2502\n  \u2502 \u2191 5 more lines");
    const PendingInteraction prompt = ClaudeScreenAdapter().parse(claudeInput(screen));
    EXPECT_EQ(prompt.kind, InteractionKind::question);
    EXPECT_EQ(prompt.title, "Do you want to proceed?\n1. Yes\n\n\u2191 5 more lines");
    EXPECT_EQ(prompt.header, "Plan");
    EXPECT_FALSE(prompt.capabilities.contains(Capability::approve));
    ASSERT_EQ(prompt.choices.size(), 3u);
    EXPECT_EQ(prompt.choices[0].label, "Ship it");
    EXPECT_FALSE(prompt.contentEvidence);
}

// Claude's scroll note counts only where Claude draws it, under the choices; and what it counts
// scrolled off the top hides nothing of a command whose first line is on the screen.
TEST(ClaudeScreenAdapter, CountsTheScrollNoteOnlyWhereItHidesPartOfTheCommand)
{
    // The command's dashed rule and the rows below it on the screen, the description scrolled away.
    const auto descriptionCut = [](std::string screen) {
        const std::size_t from = screen.find("\u2502 Bash command");
        screen = screen.substr(screen.rfind('\n', from) + 1);
        const std::string lastChoice = "   4. No\n";
        return screen.replace(screen.find(lastChoice), lastChoice.size(), lastChoice + " \u2191 14 more lines\n");
    };
    const struct {
        const char *name;
        std::string screen;
        std::optional<std::string> reason;
        std::string commandStart;
        std::string commandEnd;
        std::optional<InteractionOmission> omitted;
    } cases[] = {
        // The model's description reads like the note; the two-line command is shown whole.
        {"a description written as the note", fixture("bash-approval-note-like-description.txt"), "\u2191 5 more lines",
         "echo first > a.txt", "echo second > b.txt", std::nullopt},
        // Only the rule above the dialog's head is scrolled away.
        {"a wrapped one-line command under its head", fixture("bash-approval-wrapped-rule-scrolled-120x14.txt"),
         "Print words", "echo word0 word1", "word39 > words.txt", std::nullopt},
        {"a description scrolled away above the command's rule",
         descriptionCut(fixture("bash-approval-dialog-lines-in-command.txt")), std::nullopt, "cat <<'EOF'",
         "rm -rf build/x", std::nullopt},
        // The command's own lines run from the top of the screen: the note says what is not shown.
        {"a command scrolled away", fixture("bash-approval-scrolled-120x40.txt"), std::nullopt, "echo line170",
         "rm -rf build/velquin-scratch", InteractionOmission{.marker = "\u2191 175 more lines", .lines = 175}},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PendingInteraction prompt = adapter.parse(claudeInput(c.screen));
        ASSERT_EQ(prompt.kind, InteractionKind::approval);
        ASSERT_EQ(prompt.choices.size(), 4u);
        ASSERT_TRUE(prompt.contentEvidence);
        const auto *command = std::get_if<InteractionCommandEvidence>(&*prompt.contentEvidence);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->reason, c.reason);
        EXPECT_TRUE(command->command.starts_with(c.commandStart)) << command->command;
        EXPECT_TRUE(command->command.ends_with(c.commandEnd)) << command->command;
        EXPECT_EQ(command->omitted, c.omitted);
        EXPECT_EQ(approvalOfPartlyShownCommand(prompt), c.omitted.has_value());
    }
}

TEST(ClaudeScreenAdapter, ReadsAnEditApprovalWithItsDiff)
{
    const std::string separator = repeated("\u254C", 80);
    const ScreenAdapterInput input = claudeInput(fixture("edit-approval.txt"));
    const auto diffLine = [](std::int64_t number, InteractionDiffLineKind kind, std::string text) {
        return InteractionDiffLine{.lineNumber = number, .kind = kind, .text = std::move(text)};
    };
    using enum InteractionDiffLineKind;
    const PendingInteraction expected = claudePrompt(
        input, {.kind = InteractionKind::approval,
                .title = "Do you want to make this edit to total.ts?",
                .body = "Edit file\nsrc/cart/total.ts\n" + separator +
                        "\n10   export function cartTotal(items: CartItem[]): number {"
                        "\n11 -   return items.reduce((sum, item) => sum + item.price, 0);"
                        "\n11 +   return items.reduce("
                        "\n12 +     (sum, item) => sum + item.price * item.quantity,"
                        "\n13 +     0,"
                        "\n14 +   );"
                        "\n15   }\n" +
                        separator,
                .progress = std::nullopt,
                .choices = numbered({option("Yes"), option("Yes, allow all edits during this session (shift+tab)"),
                                     option("No, and tell Claude what to do differently")}),
                .steps = {},
                .presentation = presentation(0, InteractionMechanism::numberedShortcut),
                .capabilities = {Capability::selectOne, Capability::deny, Capability::approve},
                .contentEvidence =
                    InteractionDiffEvidence{
                        .filePath = "src/cart/total.ts",
                        .lines =
                            {
                                diffLine(10, context, "export function cartTotal(items: CartItem[]): number {"),
                                diffLine(11, removal, "   return items.reduce((sum, item) => sum + item.price, 0);"),
                                diffLine(11, addition, "   return items.reduce("),
                                diffLine(12, addition, "     (sum, item) => sum + item.price * item.quantity,"),
                                diffLine(13, addition, "     0,"),
                                diffLine(14, addition, "   );"),
                                diffLine(15, context, "}"),
                            }},
                .header = "Edit file"});
    EXPECT_EQ(ClaudeScreenAdapter().parse(input), expected);
}

// An edit approval around the given lines between the dashed separators.
std::string editScreen(const std::string &heading, const std::string &separator,
                       const std::vector<std::string> &diffLines)
{
    std::string screen = " " + heading + "\n src/app.py\n" + separator + "\n";
    for (const std::string &line : diffLines) {
        screen += line + "\n";
    }
    screen += separator + "\n Do you want to make this edit to app.py?\n \u276F 1. Yes\n   2. No\n";
    return screen;
}

TEST(ClaudeScreenAdapter, TakesDiffEvidenceOnlyFromACompleteEditBlock)
{
    const std::string dashes = repeated("\u254C", 8);
    const std::vector<std::string> change = {"  12 -old", "  12 +new", "  13  same"};
    const InteractionContentEvidence changeEvidence = InteractionDiffEvidence{
        .filePath = "src/app.py",
        .lines = {{.lineNumber = 12, .kind = InteractionDiffLineKind::removal, .text = "old"},
                  {.lineNumber = 12, .kind = InteractionDiffLineKind::addition, .text = "new"},
                  {.lineNumber = 13, .kind = InteractionDiffLineKind::context, .text = "same"}}};
    const struct {
        const char *name;
        std::string screen;
        std::optional<InteractionContentEvidence> evidence;
    } cases[] = {
        {"removal, addition and context", editScreen("Edit file", dashes, change), changeEvidence},
        // The blank after the sign belongs to the text; lines that do not parse are dropped.
        {"sign followed by a blank, unparsable lines dropped",
         editScreen("Edit file", dashes,
                    {" 7 + x", "  ...", "note 8 + y", "  \u0661\u0662 + arabic-indic digits",
                     "  99999999999999999999 + too large"}),
         InteractionDiffEvidence{
             .filePath = "src/app.py",
             .lines = {{.lineNumber = 7, .kind = InteractionDiffLineKind::addition, .text = " x"}}}},
        {"only context lines", editScreen("Edit file", dashes, {"  1  a", "  2  b"}), std::nullopt},
        {"separator of seven dashes", editScreen("Edit file", repeated("\u254C", 7), change), std::nullopt},
        {"heading in lower case", editScreen("edit file", dashes, change), std::nullopt},
        {"plain rules instead of dashed separators", editScreen("Edit file", repeated("\u2500", 20), change),
         std::nullopt},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction prompt = adapter.parse(claudeInput(testCase.screen));
        EXPECT_EQ(prompt.kind, InteractionKind::approval);
        EXPECT_EQ(prompt.contentEvidence, testCase.evidence);
    }
}

Reading wizardQuestionReading(std::optional<std::int64_t> current, std::optional<std::int64_t> activeStep)
{
    return {
        .kind = InteractionKind::question,
        .title = "Which test suites should run before each deploy?",
        .body = std::nullopt,
        .progress = InteractionProgress{.current = current, .total = 3, .unanswered = 2},
        // A box's number toggles it.
        .choices = numbered({option("Unit tests", "Fast; runs in under a minute"),
                             option("Integration tests", "Needs the staging database and takes about ten minutes"),
                             option("End-to-end tests", "Drives a headless browser against a preview build"),
                             choice(InteractionChoiceKind::textEntry, "Type something."), option("Submit")}),
        .steps = {{.label = "Scope", .isAnswered = true, .isSubmit = false},
                  {.label = "Tests", .isAnswered = false, .isSubmit = false},
                  {.label = "Rollout", .isAnswered = false, .isSubmit = false},
                  {.label = "Submit", .isAnswered = false, .isSubmit = true}},
        // Check boxes win over the navigation hint.
        .presentation = presentation(0, InteractionMechanism::multiSelect, {0, 2}, activeStep),
        .capabilities = {Capability::selectMany, Capability::deny, Capability::enterText, Capability::navigateSteps},
        .contentEvidence = std::nullopt,
        // The question's tab names it.
        .header = activeStep == 0   ? std::optional<std::string>("Scope")
                  : activeStep == 1 ? std::optional<std::string>("Tests")
                                    : std::nullopt};
}

TEST(ClaudeScreenAdapter, ReadsAMultiSelectWizardQuestionOnItsHighlightedTab)
{
    const std::string styled = fixture("wizard-question.ansi.txt");
    const std::string plain = fixture("wizard-question.txt");
    ASSERT_EQ(PromptClassifier::stripAnsi(styled), plain);
    const std::optional<std::string> tab = highlightedTab(styled);
    ASSERT_EQ(tab, "Tests");

    ScreenAdapterInput input = claudeInput(plain, tab);
    input.visibleANSIText = styled;
    EXPECT_EQ(ClaudeScreenAdapter().parse(input), claudePrompt(input, wizardQuestionReading(2, 1)));
}

TEST(ClaudeScreenAdapter, PlacesTheWizardByTheCurrentTabLabel)
{
    const struct {
        std::optional<std::string> tab;
        std::optional<std::int64_t> current;
        std::optional<std::int64_t> activeStep;
    } cases[] = {
        {"Scope", 1, 0},
        // The submit tab without a "Submit answers" choice is no review: its own position.
        {"Submit", 4, 3},
        {std::nullopt, std::nullopt, std::nullopt},
        {"tests", std::nullopt, std::nullopt}, // labels match exactly
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.tab.value_or("(none)"));
        const ScreenAdapterInput input = claudeInput(fixture("wizard-question.txt"), testCase.tab);
        EXPECT_EQ(adapter.parse(input),
                  claudePrompt(input, wizardQuestionReading(testCase.current, testCase.activeStep)));
    }
}

TEST(ClaudeScreenAdapter, CountsTheSubmitTabAmongTheStepsOfASingleQuestion)
{
    // One question and the submit tab are two steps to move between; the progress counts the
    // question alone.
    const ScreenAdapterInput input = claudeInput(fixture("single-question-wizard.txt"), "Approach");
    EXPECT_EQ(ClaudeScreenAdapter().parse(input),
              claudePrompt(input, {.kind = InteractionKind::question,
                                   .title = "How should cached product pages be invalidated?",
                                   .body = std::nullopt,
                                   .progress = InteractionProgress{.current = 1, .total = 1, .unanswered = 1},
                                   .choices = numbered({option("On every write"), option("On a five-minute timer"),
                                                        choice(InteractionChoiceKind::textEntry, "Type something.")}),
                                   .steps = {{.label = "Approach", .isAnswered = false, .isSubmit = false},
                                             {.label = "Submit", .isAnswered = false, .isSubmit = true}},
                                   .presentation = presentation(0, InteractionMechanism::arrowNavigate, {}, 0),
                                   .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText,
                                                    Capability::navigateSteps},
                                   .contentEvidence = std::nullopt,
                                   .header = "Approach"}));
}

TEST(ClaudeScreenAdapter, ReadsTheReviewStepOfAWizard)
{
    const std::string styled = fixture("wizard-review.ansi.txt");
    const std::string plain = fixture("wizard-review.txt");
    ASSERT_EQ(PromptClassifier::stripAnsi(styled), plain);
    const std::optional<std::string> tab = highlightedTab(styled);
    ASSERT_EQ(tab, "Submit");

    const std::vector<InteractionStep> steps = {{.label = "Scope", .isAnswered = true, .isSubmit = false},
                                                {.label = "Tests", .isAnswered = true, .isSubmit = false},
                                                {.label = "Rollout", .isAnswered = false, .isSubmit = false},
                                                {.label = "Submit", .isAnswered = false, .isSubmit = true}};
    const ClaudeScreenAdapter adapter;
    // The answered questions are what the review shows.
    const std::string reviewBody = "\u25CF Which parts of the app does the change touch?\n"
                                   "\u2192 Checkout, Cart\n"
                                   "\u25CF Which test suites should run before each deploy?\n"
                                   "\u2192 Unit tests, End-to-end tests";

    ScreenAdapterInput input = claudeInput(plain, tab);
    input.visibleANSIText = styled;
    const PendingInteraction highlighted = adapter.parse(input);
    EXPECT_EQ(highlighted,
              claudePrompt(input, {.kind = InteractionKind::reviewSubmit,
                                   .title = "Ready to submit your answers?",
                                   .body = reviewBody,
                                   .progress = InteractionProgress{.current = 3, .total = 3, .unanswered = 1},
                                   .choices = numbered({choice(InteractionChoiceKind::submit, "Submit answers"),
                                                        choice(InteractionChoiceKind::cancel, "Cancel")}),
                                   .steps = steps,
                                   .presentation = presentation(0, InteractionMechanism::numberedShortcut, {}, 3),
                                   .capabilities = {Capability::selectOne, Capability::navigateSteps},
                                   .contentEvidence = std::nullopt}));

    // Without colour no tab is highlighted; the "Submit answers" and "Cancel" pair still
    // marks the review, on the submit tab.
    const PendingInteraction uncoloured = adapter.parse(claudeInput(plain));
    EXPECT_EQ(uncoloured.kind, InteractionKind::reviewSubmit);
    EXPECT_EQ(uncoloured.fingerprint(), highlighted.fingerprint());
    EXPECT_EQ(uncoloured.presentation, highlighted.presentation);

    // The same choices on a question tab are plain options.
    const ScreenAdapterInput onQuestionTab = claudeInput(plain, "Tests");
    EXPECT_EQ(
        adapter.parse(onQuestionTab),
        claudePrompt(onQuestionTab, {.kind = InteractionKind::question,
                                     .title = "Ready to submit your answers?",
                                     .body = std::nullopt,
                                     .progress = InteractionProgress{.current = 2, .total = 3, .unanswered = 1},
                                     .choices = numbered({option("Submit answers"), option("Cancel")}),
                                     .steps = steps,
                                     .presentation = presentation(0, InteractionMechanism::numberedShortcut, {}, 1),
                                     .capabilities = {Capability::selectOne, Capability::navigateSteps},
                                     .contentEvidence = std::nullopt,
                                     .header = "Tests"}));
}

TEST(ClaudeScreenAdapter, KeepsThePreviewBoxOutOfTheChoices)
{
    const ScreenAdapterInput input = claudeInput(fixture("preview-question.txt"));
    EXPECT_EQ(ClaudeScreenAdapter().parse(input),
              claudePrompt(
                  input, {.kind = InteractionKind::question,
                          .title = "Which layout should the settings page use?",
                          .body = std::nullopt,
                          .progress = std::nullopt,
                          .choices = numbered(
                              {option("Sidebar"), option("Tabs across the top"), option("Single long column")}),
                          .steps = {},
                          .presentation = presentation(0, InteractionMechanism::arrowNavigate, {}, std::nullopt,
                                                       "\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510\n"
                                                       "\u2502 Profile\u2502  Display name\n"
                                                       "\u2502 Billing\u2502  Email\n"
                                                       "\u2502 Alerts \u2502  Time zone\n"
                                                       "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518"),
                          .capabilities = {Capability::selectOne, Capability::deny},
                          .contentEvidence = std::nullopt}));
}

TEST(ClaudeScreenAdapter, GivesTheGenericResultWhenNoPromptIsShown)
{
    const struct {
        const char *name;
        std::string screen;
    } cases[] = {
        {"a numbered list in a reply, no prompt marker", fixture("numbered-plan.txt")},
        {"working, no options", fixture("thinking.txt")},
        {"options with nothing above but a rule", fixture("options-without-question.txt")},
        {"empty screen", ""},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ScreenAdapterInput input = claudeInput(testCase.screen);
        const PendingInteraction prompt = adapter.parse(input);
        EXPECT_EQ(prompt, GenericScreenAdapter().parse(input));
        EXPECT_EQ(prompt.evidence.providerID, "generic-screen");
    }
}

TEST(ClaudeScreenAdapter, ReadsCarriageReturnLineEndsLikeLineFeeds)
{
    const std::string screen = fixture("bash-permission.txt");
    std::string crlf;
    for (const char byte : screen) {
        crlf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    }
    const ClaudeScreenAdapter adapter;
    const PendingInteraction fromCRLF = adapter.parse(claudeInput(crlf));
    EXPECT_EQ(fromCRLF, adapter.parse(claudeInput(screen)));
    EXPECT_EQ(fromCRLF.evidence.capturedText, screen);
}

TEST(ClaudeScreenAdapter, CarriesTheRevisionOnlyWhenItFitsASignedInteger)
{
    const struct {
        std::optional<std::uint64_t> revision;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {0, 0},
        {9223372036854775807ULL, std::numeric_limits<std::int64_t>::max()},
        {9223372036854775808ULL, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &testCase : cases) {
        ScreenAdapterInput input = claudeInput(fixture("fetch-permission.txt"));
        input.paneRevision = testCase.revision;
        EXPECT_EQ(adapter.parse(input).evidence.paneRevision, testCase.expected);
    }
}

TEST(ClaudeScreenAdapter, FingerprintFollowsWhatTheUserSeesNotTheCursor)
{
    const ClaudeScreenAdapter adapter;
    const std::string screen = fixture("wizard-question.txt");
    const auto fingerprint = [&adapter](const std::string &text) {
        return adapter.parse(claudeInput(text, "Tests")).fingerprint();
    };
    const auto replaced = [&screen](std::string_view from, std::string_view to) {
        std::string text = screen;
        text.replace(text.find(from), from.size(), to);
        return text;
    };

    EXPECT_EQ(fingerprint(screen), fingerprint(screen));
    // Moving the cursor and ticking a box change the presentation only.
    EXPECT_EQ(fingerprint(screen), fingerprint(replaced(" \u276F 1. [\u2714] Unit", "   1. [ ] Unit")));
    // Answering a tab or changing an option's text is a different prompt.
    EXPECT_NE(fingerprint(screen), fingerprint(replaced("\u25A1 Tests", "\u2612 Tests")));
    EXPECT_NE(fingerprint(screen), fingerprint(replaced("Integration tests", "Contract tests")));
}

// ---- whole panes as captured --------------------------------------------------------------

// Whole screens: banner, transcript, every line padded to the pane width, the input box and
// status line of an idle agent. Each has a styled twin; where a case reads the highlighted
// tab, it takes it from that twin as the screen interaction provider does.
TEST(ClaudeScreenAdapter, ReadsWholeScreens)
{
    const std::vector<InteractionStep> rolloutSteps = {{.label = "Region", .isAnswered = false, .isSubmit = false},
                                                       {.label = "Traffic", .isAnswered = false, .isSubmit = false},
                                                       {.label = "Rollback", .isAnswered = false, .isSubmit = false},
                                                       {.label = "Submit", .isAnswered = false, .isSubmit = true}};
    std::vector<InteractionStep> reviewSteps = rolloutSteps;
    reviewSteps[0].isAnswered = true;
    reviewSteps[1].isAnswered = true;
    const Reading review{.kind = InteractionKind::reviewSubmit,
                         .title = "Ready to submit your answers?",
                         .body = "\u25CF Which region should get the new index first?\n"
                                 "\u2192 eu-west\n"
                                 "\u25CF How much traffic should move in the first step?\n"
                                 "\u2192 5% for one hour",
                         .progress = InteractionProgress{.current = 3, .total = 3, .unanswered = 1},
                         .choices = numbered({choice(InteractionChoiceKind::submit, "Submit answers"),
                                              choice(InteractionChoiceKind::cancel, "Cancel")}),
                         .steps = reviewSteps,
                         .presentation = presentation(0, InteractionMechanism::numberedShortcut, {}, 3),
                         .capabilities = {Capability::selectOne, Capability::navigateSteps},
                         .contentEvidence = std::nullopt};

    const struct {
        const char *fixture;
        bool readsHighlightedTab;
        std::optional<Reading> reading; // absent: no prompt of Claude's own
    } cases[] = {
        // A permission dialog quoted in the transcript, above the empty input box: the agent
        // waits for a message, not for an answer.
        {"idle-quoted-permission", false, std::nullopt},
        // 60 columns: option 2 is squeezed until its number runs into its text ("2Yes"). It is
        // still option 2, in the numbers' column, with the rest of its label wrapped under it.
        {"narrow-bash-permission", false,
         Reading{.kind = InteractionKind::approval,
                 .title = "Do you want to proceed?",
                 .body = "Bash command\n"
                         "npm run lint -- --max-warnings=0\n"
                         "Run the linter with the CI warning limit",
                 .progress = std::nullopt,
                 .choices = numbered({option("Yes"),
                                      option("Yes, don't ask again for npm run lint commands in "
                                             "/home/ana/src/ledger-api"),
                                      option("No, and tell Claude what to do differently")}),
                 .steps = {},
                 .presentation = presentation(0, InteractionMechanism::numberedShortcut),
                 .capabilities = {Capability::selectOne, Capability::deny, Capability::approve},
                 .contentEvidence = InteractionCommandEvidence{.environment = std::nullopt,
                                                               .reason = "Run the linter with the CI warning limit",
                                                               .command = "npm run lint -- --max-warnings=0"},
                 .header = "Bash command"}},
        // 60 columns: the question and the second option wrap and are read whole.
        {"narrow-edit-approval", false,
         Reading{.kind = InteractionKind::approval,
                 .title = "Do you want to make this edit to subscription_renewal_scheduler.ts?",
                 .body = "Edit file\n"
                         "src/billing/subscription_renewal_scheduler.ts\n" +
                         repeated("\u254C", 60) +
                         "\n41    const due = addDays(sub.renewsAt, -3);"
                         "\n42 -  if (due < now) {"
                         "\n42 +  if (due <= now) {"
                         "\n43      queue.push(sub.id);"
                         "\n44    }\n" +
                         repeated("\u254C", 60),
                 .progress = std::nullopt,
                 .choices = numbered({option("Yes"),
                                      option("Yes, allow all edits in src/billing/ during this session (shift+tab)"),
                                      option("No, and tell Claude what to do differently")}),
                 .steps = {},
                 .presentation = presentation(0, InteractionMechanism::numberedShortcut),
                 .capabilities = {Capability::selectOne, Capability::deny, Capability::approve},
                 .contentEvidence =
                     InteractionDiffEvidence{
                         .filePath = "src/billing/subscription_renewal_scheduler.ts",
                         // The pane pads every line to its width; the diff text keeps that.
                         .lines = {{.lineNumber = 41,
                                    .kind = InteractionDiffLineKind::context,
                                    .text = "const due = addDays(sub.renewsAt, -3);" + std::string(15, ' ')},
                                   {.lineNumber = 42,
                                    .kind = InteractionDiffLineKind::removal,
                                    .text = "  if (due < now) {" + std::string(37, ' ')},
                                   {.lineNumber = 42,
                                    .kind = InteractionDiffLineKind::addition,
                                    .text = "  if (due <= now) {" + std::string(36, ' ')},
                                   {.lineNumber = 43,
                                    .kind = InteractionDiffLineKind::context,
                                    .text = "queue.push(sub.id);" + std::string(32, ' ')},
                                   {.lineNumber = 44,
                                    .kind = InteractionDiffLineKind::context,
                                    .text = "}" + std::string(52, ' ')}}},
                 .header = "Edit file"}},
        // A menu that asks something other than permission is a question: nothing to approve.
        {"usage-limit-menu", false,
         Reading{.kind = InteractionKind::question,
                 .title = "What do you want to do?",
                 .body = std::nullopt,
                 .progress = std::nullopt,
                 .choices = numbered({option("Wait for the limit to reset"), option("Continue with extra usage"),
                                      option("Upgrade your plan")}),
                 .steps = {},
                 .presentation = presentation(0, InteractionMechanism::numberedShortcut),
                 .capabilities = {Capability::selectOne, Capability::deny},
                 .contentEvidence = std::nullopt}},
        // Unanswered tabs drawn as U+2610.
        {"wizard-ballot-question", true,
         Reading{.kind = InteractionKind::question,
                 .title = "Which region should get the new index first?",
                 .body = std::nullopt,
                 .progress = InteractionProgress{.current = 1, .total = 3, .unanswered = 3},
                 .choices = numbered({option("eu-west", "Lowest traffic at night; the team is on call there"),
                                      option("us-east", "Largest region; problems show up fastest"),
                                      option("ap-south", "Smallest index, quickest to rebuild"),
                                      choice(InteractionChoiceKind::textEntry, "Type something.")}),
                 .steps = rolloutSteps,
                 .presentation = presentation(0, InteractionMechanism::arrowNavigate, {}, 0),
                 .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText,
                                  Capability::navigateSteps},
                 .contentEvidence = std::nullopt,
                 .header = "Region"}},
        {"wizard-ballot-review", true, review},
        // The same review without colour.
        {"wizard-ballot-review", false, review},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(std::string(testCase.fixture) + (testCase.readsHighlightedTab ? " (highlighted tab)" : ""));
        const std::string plain = fixture(std::string(testCase.fixture) + ".txt");
        const std::string styled = fixture(std::string(testCase.fixture) + ".ansi.txt");
        ASSERT_EQ(PromptClassifier::stripAnsi(styled), plain);
        ScreenAdapterInput input =
            claudeInput(plain, testCase.readsHighlightedTab ? highlightedTab(styled) : std::nullopt);
        input.visibleANSIText = styled;
        if (testCase.reading) {
            EXPECT_EQ(adapter.parse(input), claudePrompt(input, *testCase.reading));
        } else {
            EXPECT_EQ(adapter.parse(input), GenericScreenAdapter().parse(input));
        }
    }
}

// What the planner would send to pick the choice whose label starts with `label`; absent when
// it refuses.
std::optional<std::vector<std::string>> keysToPick(const PendingInteraction &prompt, std::string_view label)
{
    for (std::size_t index = 0; index < prompt.choices.size(); ++index) {
        if (!prompt.choices[index].label.starts_with(label)) {
            continue;
        }
        try {
            return InteractionResponsePlanner()
                .plan(InteractionResponseIntent::selectChoice(static_cast<std::int64_t>(index)), prompt)
                .flattenedKeys();
        } catch (const InteractionPlanningError &) {
            return std::nullopt;
        }
    }
    ADD_FAILURE() << "no choice starts with " << label;
    return std::nullopt;
}

// Screens of Claude Code 2.1.347 (its banner names it) captured from the real agent at 120x40:
// its AskUserQuestion dialog with one question ("Ask · <header>"), with two (a tab bar "Ask  <tab>
// …  Submit" whose active tab is drawn in reverse video and answered tabs carry a check mark
// after them), the review of two answers (one "<header>: <answer>" line per question), a
// multi-select ending in a bare "Submit" row, and its file edit and file creation dialogs.
TEST(ClaudeScreenAdapter, ReadsTodaysAsksAndFileDialogs)
{
    using enum InteractionChoiceKind;
    struct Expected {
        InteractionKind kind;
        std::optional<std::string> title;
        std::optional<std::string> header;
        std::optional<std::string> body;
        std::vector<std::pair<InteractionChoiceKind, std::string>> choices;
        std::vector<std::string> steps;
        std::optional<InteractionProgress> progress;
        InteractionMechanism mechanism;
        std::optional<std::string> evidenceFile; // with its added and removed lines
        std::int64_t additions = 0;
        std::int64_t removals = 0;
    };
    const std::string longLabel = "SQLite in a single file next to the service, copied along with every backup";
    const struct {
        const char *fixture;
        Expected expected;
    } cases[] = {
        {"ask-one-question",
         {InteractionKind::question,
          "Which database should the service use?",
          "Database",
          std::nullopt,
          {{option, "PostgreSQL"}, {option, longLabel}, {textEntry, "Type something else"}},
          {},
          std::nullopt,
          InteractionMechanism::arrowNavigate,
          std::nullopt}},
        {"ask-two-questions",
         {InteractionKind::question,
          "Which region should get the new index first?",
          "Region",
          std::nullopt,
          {{option, "eu-west"}, {option, "us-east"}, {textEntry, "Type something else"}},
          {"Region", "Traffic", "Submit"},
          InteractionProgress{.current = 1, .total = 2, .unanswered = 2},
          InteractionMechanism::arrowNavigate,
          std::nullopt}},
        // The whole summary is what the person checks; no line of it is a question.
        {"ask-two-questions-review",
         {InteractionKind::reviewSubmit,
          std::nullopt,
          std::nullopt,
          "Region: us-east\nTraffic: 5%",
          {{submit, "Submit answers"}, {cancel, "Cancel"}},
          {"Region", "Traffic", "Submit"},
          InteractionProgress{.current = 2, .total = 2, .unanswered = 0},
          InteractionMechanism::arrowNavigate,
          std::nullopt}},
        {"ask-multi-select",
         {InteractionKind::question,
          "Which checks should run before a release?",
          "Checks",
          std::nullopt,
          {{option, "Lint"},
           {option, "Unit tests"},
           {option, "Integration tests"},
           {textEntry, "Type something else"},
           {submit, "Submit"}},
          {},
          std::nullopt,
          InteractionMechanism::multiSelect,
          std::nullopt}},
        {"edit-file-approval",
         {InteractionKind::approval,
          "Do you want to make this edit to notes.txt?",
          "Edit file",
          std::nullopt,
          {{option, "Yes"},
           {option, "Yes, and switch to accept edits (auto-approve file edits and common file commands) for this "
                    "session (shift+tab)"},
           {option, "No"}},
          {},
          std::nullopt,
          InteractionMechanism::arrowNavigate,
          "notes.txt",
          1,
          1}},
        // Claude Code 2.1.349 draws a question of more than one row behind its gutter: every row is
        // the question's, a blank one between paragraphs, a wrapped one joined back.
        {"ask-three-paragraphs",
         {InteractionKind::question,
          "The migration touches three tables.\n\nThe second one is large and locks for minutes.\n\nShould it run "
          "tonight?",
          "Plan",
          std::nullopt,
          {{option, "Ship it"}, {option, "Wait"}, {textEntry, "Type something else"}},
          {},
          std::nullopt,
          InteractionMechanism::arrowNavigate,
          std::nullopt}},
        {"ask-two-lines",
         {InteractionKind::question,
          "The migration touches three tables.\nShould it run tonight?",
          "Plan",
          std::nullopt,
          {{option, "Ship it"}, {option, "Wait"}, {textEntry, "Type something else"}},
          {},
          std::nullopt,
          InteractionMechanism::arrowNavigate,
          std::nullopt}},
        {"ask-wrapped-line",
         {InteractionKind::question,
          "Should the migration that touches the orders, invoices and customers tables run tonight during the "
          "maintenance window, or wait until Monday when the team is back and can watch it closely?",
          "Plan",
          std::nullopt,
          {{option, "Ship it"}, {option, "Wait"}, {textEntry, "Type something else"}},
          {},
          std::nullopt,
          InteractionMechanism::arrowNavigate,
          std::nullopt}},
        {"ask-wizard-paragraphs",
         {InteractionKind::question,
          "The migration touches three tables.\n\nShould it run tonight?",
          "Plan",
          std::nullopt,
          {{option, "Ship it"}, {option, "Wait"}, {textEntry, "Type something else"}},
          {"Plan", "Team", "Submit"},
          InteractionProgress{.current = 1, .total = 2, .unanswered = 2},
          InteractionMechanism::arrowNavigate,
          std::nullopt}},
        // A new file's lines carry no sign: all of them are added.
        {"create-file-approval",
         {InteractionKind::approval,
          "Do you want to create greeting.txt?",
          "Create file",
          std::nullopt,
          {{option, "Yes"},
           {option, "Yes, and switch to accept edits (auto-approve file edits and common file commands) for this "
                    "session (shift+tab)"},
           {option, "No"}},
          {},
          std::nullopt,
          InteractionMechanism::arrowNavigate,
          "greeting.txt",
          2,
          0}},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.fixture);
        const std::string styled = fixture(std::string(testCase.fixture) + ".ansi.txt");
        ScreenAdapterInput input = claudeInput(fixture(std::string(testCase.fixture) + ".txt"),
                                               ScreenInteractionProvider::currentTabLabel(styled));
        input.visibleANSIText = styled;
        const PendingInteraction prompt = adapter.parse(input);
        const Expected &expected = testCase.expected;
        EXPECT_EQ(prompt.kind, expected.kind);
        EXPECT_EQ(prompt.title, expected.title);
        EXPECT_EQ(prompt.header, expected.header);
        if (expected.kind != InteractionKind::approval) {
            EXPECT_EQ(prompt.body, expected.body);
        }
        std::vector<std::pair<InteractionChoiceKind, std::string>> choices;
        for (const InteractionChoice &choice : prompt.choices)
            choices.emplace_back(choice.kind, choice.label);
        EXPECT_EQ(choices, expected.choices);
        std::vector<std::string> steps;
        for (const InteractionStep &step : prompt.steps)
            steps.push_back(step.label);
        EXPECT_EQ(steps, expected.steps);
        EXPECT_EQ(prompt.progress, expected.progress);
        EXPECT_EQ(prompt.presentation.mechanism, expected.mechanism);
        if (expected.evidenceFile) {
            const auto *diff =
                prompt.contentEvidence ? std::get_if<InteractionDiffEvidence>(&*prompt.contentEvidence) : nullptr;
            ASSERT_NE(diff, nullptr);
            EXPECT_EQ(diff->filePath, *expected.evidenceFile);
            EXPECT_EQ(diff->additions(), expected.additions);
            EXPECT_EQ(diff->removals(), expected.removals);
        }
    }
}

// "…then step N of the migration runs on its own." for the steps from `first` to 20, a row each.
std::string ellipsisRows(int first)
{
    std::string rows;
    for (int step = first; step <= 20; ++step)
        rows += "\u2026then step " + std::to_string(step) + " of the migration runs on its own.\n";
    return rows;
}

// Every line of `screen` with blanks out to 80 columns.
std::string paddedTo80(const std::string &screen)
{
    std::string padded;
    for (const std::string &line : text::splitAtLineFeeds(screen))
        padded += line + std::string(80 - std::min<std::size_t>(80, text::graphemeCount(line)), ' ') + "\n";
    return padded;
}

// Claude Code 2.1.349 in a pane of 80x24, asked a question taller than the pane can show. Of four
// paragraphs it draws every row, its "Ask · Database" row at the top of the pane and the rule above it
// scrolled away; of six it scrolls the dialog itself, showing the last rows of the question, the
// choices, and its note of the rows above them.
TEST(ClaudeScreenAdapter, ReadsAQuestionTallerThanItsPaneAsClaudeDrawsIt)
{
    const std::vector<std::string> paragraphs{
        "The service stores every order, invoice and refund of the shop: about forty million rows today, a million "
        "more each month, and twice that in the weeks before the holidays, when the shop sells the most and the "
        "finance team runs its reports against the same tables every night.",
        "PostgreSQL is what the other services already run. The team knows it well, the backups and the monitoring "
        "are in place, and the on-call rota covers it; it keeps the orders for 3 years and answers reads fast, though "
        "it needs a server of its own and someone to look after it.",
        "SQLite needs no server at all and lives in one file beside the code, but every write waits for the one "
        "before it, and the nightly import writes several million rows in one go.",
        "The backups run at two in the morning and have to finish before the import starts at four.",
        "Whatever we pick has to be running before the launch on Monday."};
    const auto joined = [](std::vector<std::string> parts) { return text::joined(parts, "\n\n"); };
    const std::string six = fixture("ask-six-paragraphs-80x24.txt");
    const std::string note = " \u2191 6 more lines\n";
    ASSERT_NE(six.find(note), std::string::npos);
    const struct {
        const char *name;
        std::string screen;
        std::optional<std::string> title;
        std::optional<std::string> header;
        std::optional<InteractionOmission> omitted;
    } cases[] = {
        {"four paragraphs, the header row at the top", fixture("ask-four-paragraphs-80x24.txt"),
         joined({paragraphs[0], paragraphs[1], paragraphs[2], "Which database should the service use?"}), "Database",
         std::nullopt},
        // A live read takes the transcript above too, whose lines span the whole pane: the rows behind
        // the gutter wrap two columns short of it.
        {"four paragraphs under a transcript line as wide as the pane",
         "\u25CF I will ask which database the billing service should use before I write a line\n\n" +
             fixture("ask-four-paragraphs-80x24.txt"),
         joined({paragraphs[0], paragraphs[1], paragraphs[2], "Which database should the service use?"}), "Database",
         std::nullopt},
        {"six paragraphs, scrolled by Claude", six,
         "\u2026" + joined({"team runs its reports against the same tables every night.", paragraphs[1], paragraphs[2],
                            paragraphs[3], paragraphs[4], "Which database should the billing service use?"}),
         std::nullopt, InteractionOmission{.marker = "\u2191 6 more lines", .lines = 6}},
        // Claude 2.1.351: a question two rows taller than the four scrolls away only the dialog's head,
        // the rule, the "Ask · Database" row and the blank row, and every row of it is on the screen.
        {"five paragraphs, only the dialog's head scrolled away", fixture("ask-five-paragraphs-80x24.txt"),
         joined({paragraphs[0], paragraphs[1], paragraphs[2], paragraphs[4], "Which database should the ledger use?"}),
         std::nullopt, std::nullopt},
        // Rows that begin with an ellipsis of the model's own already say that the start is above. A live
        // read keeps the blanks Claude draws out to the pane's edge, which tell its rows unwrapped.
        {"rows begun with an ellipsis, scrolled by Claude", paddedTo80(fixture("ask-ellipsis-rows-80x24.txt")),
         ellipsisRows(5) + "Which database should the archive use?", std::nullopt,
         InteractionOmission{.marker = "\u2191 7 more lines", .lines = 7}},
        // Without the note only the missing head tells that the rows begin above the screen.
        {"six paragraphs without Claude's note", std::string(six).replace(six.find(note), note.size(), "\n"),
         "\u2026" + joined({"team runs its reports against the same tables every night.", paragraphs[1], paragraphs[2],
                            paragraphs[3], paragraphs[4], "Which database should the billing service use?"}),
         std::nullopt, InteractionOmission{.marker = "", .lines = std::nullopt}},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PendingInteraction prompt = adapter.parse(claudeInput(c.screen));
        EXPECT_EQ(prompt.kind, InteractionKind::question);
        EXPECT_EQ(prompt.title, c.title);
        EXPECT_EQ(prompt.header, c.header);
        std::vector<std::string> labels;
        for (const InteractionChoice &choice : prompt.choices)
            labels.push_back(choice.label);
        EXPECT_EQ(labels, (std::vector<std::string>{"PostgreSQL", "SQLite", "Type something else"}));
        EXPECT_EQ(prompt.presentation.mechanism, InteractionMechanism::arrowNavigate);
        EXPECT_FALSE(prompt.contentEvidence);
        EXPECT_EQ(omittedQuestionStart(prompt), c.omitted);
    }
}

// The answers a person gives on those screens, as keys: a number ticks a box where the cursor
// stands, the bare "Submit" row takes the cursor and Enter.
TEST(ClaudeScreenAdapter, AnswersTodaysMultiSelectWithItsOwnKeys)
{
    const PendingInteraction prompt = ClaudeScreenAdapter().parse(claudeInput(fixture("ask-multi-select.txt")));
    const InteractionResponsePlanner planner;
    EXPECT_EQ(planner.plan(InteractionResponseIntent::setChoice(2, true), prompt).flattenedKeys(),
              (std::vector<std::string>{"3"}));
    EXPECT_EQ(planner.plan(InteractionResponseIntent::submit(), prompt).flattenedKeys(),
              (std::vector<std::string>{"down", "down", "down", "down", "enter"}));
    EXPECT_TRUE(InteractionDisplayModel(prompt).showsExplicitSubmit);
}

TEST(ClaudeScreenAdapter, AnswersOnlyWithTheNumberShownForTheChoice)
{
    const std::string squeezed = fixture("narrow-bash-permission.txt");
    // The same dialog with the hint that the cursor picks, keeping the line's width.
    std::string squeezedWithCursorHint = squeezed;
    squeezedWithCursorHint.replace(squeezedWithCursorHint.find("Esc to cancel"), 28,
                                   "Esc to cancel \u00B7 Tab to amend");
    const struct {
        const char *name;
        std::string screen;
        std::optional<std::vector<std::string>> no;
    } cases[] = {
        // Option 2 squeezed to "2Yes" is still a row: "No" is option 3 on screen, two rows down.
        {"squeezed option, numbers", squeezed, std::vector<std::string>{"3"}},
        {"squeezed option, cursor", squeezedWithCursorHint, std::vector<std::string>{"down", "down", "enter"}},
        {"wrapped options, all numbers readable", fixture("narrow-edit-approval.txt"), std::vector<std::string>{"3"}},
    };
    const ClaudeScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction prompt = adapter.parse(claudeInput(testCase.screen));
        ASSERT_EQ(prompt.kind, InteractionKind::approval);
        EXPECT_EQ(keysToPick(prompt, "No"), testCase.no);
        // Refusing never depends on the numbers.
        EXPECT_EQ(InteractionResponsePlanner().plan(InteractionResponseIntent::deny(), prompt).flattenedKeys(),
                  std::vector<std::string>{"esc"});
    }
}

TEST(ClaudeScreenAdapter, OffersNoNumberKeysWhenTheShownNumbersHaveGaps)
{
    const std::string screen = " Pick a branch?\n \u276F 1. main\n   3. release\n\n Esc to cancel\n";
    const PendingInteraction prompt = ClaudeScreenAdapter().parse(claudeInput(screen));
    ASSERT_EQ(prompt.kind, InteractionKind::question);
    EXPECT_EQ(prompt.presentation.mechanism, InteractionMechanism::ambiguous);
    for (const InteractionChoice &choice : prompt.choices) {
        EXPECT_TRUE(choice.shortcutKeys.empty()) << choice.label;
    }
}

} // namespace
} // namespace velquin
