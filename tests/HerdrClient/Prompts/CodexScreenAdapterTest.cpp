#include "HerdrClient/Prompts/CodexScreenAdapter.h"

#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Support/Text/Text.h"
#include "support/PromptPrinting.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Capability = InteractionCapability;
using test::loadScreenFixture;

constexpr std::int64_t revision = 7;

ScreenAdapterInput codexInput(std::string text)
{
    return {.paneID = "w2:t1:p1",
            .agentID = "codex",
            .detectionText = std::move(text),
            .visibleANSIText = std::nullopt,
            .paneRevision = static_cast<std::uint64_t>(revision),
            .currentTabLabel = std::nullopt};
}

std::string fixture(const std::string &name) { return loadScreenFixture("screens/codex/" + name); }

// What the adapter decides about a screen; everything else is the same for each prompt it
// reads itself.
struct Reading {
    InteractionKind kind;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<InteractionProgress> progress;
    std::vector<InteractionChoice> choices;
    std::optional<std::int64_t> selectedChoiceIndex;
    InteractionMechanism mechanism;
    std::set<InteractionCapability> capabilities;
    std::optional<InteractionContentEvidence> contentEvidence;
};

PendingInteraction codexPrompt(const ScreenAdapterInput &input, Reading reading)
{
    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = reading.kind,
        .title = std::move(reading.title),
        .header = std::nullopt,
        .body = std::move(reading.body),
        .progress = reading.progress,
        .choices = std::move(reading.choices),
        .steps = {},
        .presentation =
            InteractionPresentation(reading.selectedChoiceIndex, {}, std::nullopt, reading.mechanism, std::nullopt),
        .capabilities = std::move(reading.capabilities),
        .evidence = {.source = InteractionSourceKind::screen,
                     .providerID = "codex-screen",
                     .agentID = input.agentID,
                     .paneRevision = revision,
                     .confidence = InteractionConfidence::exact,
                     .capturedText = text::normalizedNewlines(input.detectionText)},
        .contentEvidence = std::move(reading.contentEvidence),
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

InteractionChoice option(std::string label, std::optional<std::string> description, std::vector<std::string> keys = {})
{
    return {.kind = InteractionChoiceKind::option,
            .label = std::move(label),
            .description = std::move(description),
            .shortcutKeys = std::move(keys),
            .draft = std::nullopt};
}

const std::string approvalTitle = "Would you like to run the following command?";

// `screen` with the last occurrence of `from` put as `to`.
std::string replaced(std::string screen, const std::string &from, const std::string &to)
{
    const std::size_t at = screen.rfind(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        screen.replace(at, from.size(), to);
    return screen;
}

std::string erased(std::string screen, const std::string &lines) { return replaced(std::move(screen), lines, ""); }

TEST(CodexScreenAdapter, IdentifiesItselfAsTheCodexReader)
{
    const CodexScreenAdapter adapter;
    EXPECT_EQ(adapter.adapterID(), "codex-screen");
    EXPECT_EQ(adapter.agentIDs(), (std::set<std::string>{"codex"}));
}

TEST(CodexScreenAdapter, ReadsCommandApprovals)
{
    const std::set<Capability> approvalCapabilities{Capability::approve, Capability::deny, Capability::selectOne};
    const struct {
        const char *fixture;
        Reading reading;
    } cases[] = {
        // Keys y, p, esc; the prefix wrapped inside its code span joins without a blank.
        {"approval.txt",
         {.kind = InteractionKind::approval,
          .title = approvalTitle,
          .body = "Reason: Running the tests needs network access to fetch the test fixtures\n"
                  "$ cargo test -p codex-core --test all -- --test-threads=4",
          .progress = std::nullopt,
          .choices = {option("Yes, proceed", "Run once.", {"y"}),
                      option("Yes, and don't ask again for commands that start with `cargo test -p codex-core`",
                             "Persist approval for commands starting with `cargo test -p codex-core`.", {"p"}),
                      option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.",
                             {"esc"})},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::explicitShortcut,
          .capabilities = approvalCapabilities,
          .contentEvidence =
              InteractionCommandEvidence{.environment = std::nullopt,
                                         .reason = "Running the tests needs network access to fetch the test fixtures",
                                         .command = "cargo test -p codex-core --test all -- --test-threads=4"}}},
        // Keys in capitals still count; a label wrapped outside a code span joins with a
        // blank; "Reason:" with nothing after it is no reason.
        {"approval-environment.txt",
         {.kind = InteractionKind::approval,
          .title = approvalTitle,
          .body = "Environment: sandbox=workspace-write, network=disabled\n"
                  "Reason:\n"
                  "$ git push origin feature/cart-totals",
          .progress = std::nullopt,
          .choices = {option("Yes, proceed", "Run once.", {"y"}),
                      option("Yes, and don't ask again for commands that start with `git push`",
                             "Persist approval for commands starting with `git push`.", {"p"}),
                      option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.",
                             {"esc"})},
          .selectedChoiceIndex = 1,
          .mechanism = InteractionMechanism::explicitShortcut,
          .capabilities = approvalCapabilities,
          .contentEvidence = InteractionCommandEvidence{.environment = "sandbox=workspace-write, network=disabled",
                                                        .reason = std::nullopt,
                                                        .command = "git push origin feature/cart-totals"}}},
        // A missing key makes every key unreliable; an unclosed code span names no prefix;
        // options right under the title leave an empty body; no "$ " line, no command.
        {"approval-unmarked-keys.txt",
         {.kind = InteractionKind::approval,
          .title = approvalTitle,
          .body = "",
          .progress = std::nullopt,
          .choices = {option("Yes, proceed", "Run once."),
                      option("Yes, and don't ask again for commands that start with `rm -rf build",
                             "Persist approval for the exact command prefix."),
                      option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.")},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::ambiguous,
          .capabilities = approvalCapabilities,
          .contentEvidence = std::nullopt}},
        // Codex 0.177.3 (its banner names it) as captured from the real agent at 120x40: the
        // always-row names the whole command it would allow from now on.
        {"approval-prefix-row.txt",
         {.kind = InteractionKind::approval,
          .title = approvalTitle,
          .body = "Environment: local\n"
                  "Reason: Write the marker file outside the sandbox?\n"
                  "$ echo velquin-ran > ran.txt",
          .progress = std::nullopt,
          .choices = {option("Yes, proceed", "Run once.", {"y"}),
                      option("Yes, and don't ask again for commands that start with `echo velquin-ran > ran.txt`",
                             "Persist approval for commands starting with `echo velquin-ran > ran.txt`.", {"p"}),
                      option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.",
                             {"esc"})},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::explicitShortcut,
          .capabilities = approvalCapabilities,
          .contentEvidence = InteractionCommandEvidence{.environment = "local",
                                                        .reason = "Write the marker file outside the sandbox?",
                                                        .command = "echo velquin-ran > ran.txt"}}},
        // Codex 0.177.3 asking before a patch's edits, captured from the real agent at 120x40: its
        // own title, and "(a)" for the files' always-row.
        {"approval-edits.txt",
         {.kind = InteractionKind::approval,
          .title = "Would you like to make the following edits?",
          .body = "Description: Apply proposed file edits\nDestination: /tmp/vq-agent-ruilQP/project/notes.txt",
          .progress = std::nullopt,
          .choices = {option("Yes, proceed", "Make these edits once.", {"y"}),
                      option("Yes, and don't ask again for these files",
                             "Allow edits to these files without asking again.", {"a"}),
                      option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.",
                             {"esc"})},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::explicitShortcut,
          .capabilities = approvalCapabilities,
          .contentEvidence = std::nullopt}},
        // Codex offers only two answers for many commands, a heredoc among them: once, or refuse
        // (captured from Codex 0.177.3 at 120x40).
        {"approval-two-choices-heredoc.txt",
         {.kind = InteractionKind::approval,
          .title = approvalTitle,
          .body = "Environment: local\n"
                  "Reason: Write the notes and clear the scratch folder outside the sandbox?\n"
                  "$ cat <<'EOF' > notes.txt\nhello\nEOF\nrm -rf build/velquin-scratch",
          .progress = std::nullopt,
          .choices = {option("Yes, proceed", "Run once.", {"y"}),
                      option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.",
                             {"esc"})},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::explicitShortcut,
          .capabilities = approvalCapabilities,
          .contentEvidence =
              InteractionCommandEvidence{.environment = "local",
                                         .reason = "Write the notes and clear the scratch folder outside the sandbox?",
                                         .command =
                                             "cat <<'EOF' > notes.txt\nhello\nEOF\nrm -rf build/velquin-scratch"}}},
        // Lines of the command that read as Codex's answers and as its note of lines left out stay
        // the command's (captured from Codex 0.177.3 at 120x40).
        {"approval-two-choices-lookalike-lines.txt",
         {.kind = InteractionKind::approval,
          .title = approvalTitle,
          .body = "Environment: local\n"
                  "Reason: Print it outside the sandbox?\n"
                  "$ cat <<'EOF'\n1. Yes, proceed (y)\n2. No, and tell Codex what to do differently (esc)\nEOF\n"
                  "[\u2026 5 lines] ^a view all",
          .progress = std::nullopt,
          .choices = {option("Yes, proceed", "Run once.", {"y"}),
                      option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.",
                             {"esc"})},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::explicitShortcut,
          .capabilities = approvalCapabilities,
          .contentEvidence =
              InteractionCommandEvidence{
                  .environment = "local",
                  .reason = "Print it outside the sandbox?",
                  .command =
                      "cat <<'EOF'\n1. Yes, proceed (y)\n2. No, and tell Codex what to do differently (esc)\nEOF\n"
                      "[\u2026 5 lines] ^a view all"}}},
        {"approval-two-options.txt",
         {.kind = InteractionKind::approval,
          .title = approvalTitle,
          .body = "$ make deploy",
          .progress = std::nullopt,
          .choices = {option("Yes, proceed", "Run once.", {"y"}),
                      option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.",
                             {"esc"})},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::explicitShortcut,
          .capabilities = approvalCapabilities,
          .contentEvidence = InteractionCommandEvidence{.environment = std::nullopt,
                                                        .reason = std::nullopt,
                                                        .command = "make deploy"}}},
        // A whole pane as captured: banner, transcript, every line padded to the pane width.
        {"approval-full-screen.txt",
         {.kind = InteractionKind::approval,
          .title = approvalTitle,
          .body = "Reason: Pushing needs network access to reach the remote\n"
                  "$ git push origin ci/ledger-workflow",
          .progress = std::nullopt,
          .choices = {option("Yes, proceed", "Run once.", {"y"}),
                      option("Yes, and don't ask again for commands that start with `git push`",
                             "Persist approval for commands starting with `git push`.", {"p"}),
                      option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.",
                             {"esc"})},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::explicitShortcut,
          .capabilities = approvalCapabilities,
          .contentEvidence = InteractionCommandEvidence{.environment = std::nullopt,
                                                        .reason = "Pushing needs network access to reach the remote",
                                                        .command = "git push origin ci/ledger-workflow"}}},
    };
    const CodexScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.fixture);
        const ScreenAdapterInput input = codexInput(fixture(testCase.fixture));
        EXPECT_EQ(adapter.parse(input), codexPrompt(input, testCase.reading));
    }
}

// Codex shows a long command's first lines under its "$ " line and cuts the rest short with a note
// of its own: every line shown is read, with the note.
TEST(CodexScreenAdapter, ReadsEveryShownLineOfALongCommandAndItsNote)
{
    const CodexScreenAdapter adapter;
    const PendingInteraction prompt = adapter.parse(codexInput(fixture("approval-long-command.txt")));
    EXPECT_EQ(prompt.kind, InteractionKind::approval);
    ASSERT_EQ(prompt.choices.size(), 3u);
    std::vector<std::string> command;
    for (int index = 0; index <= 27; ++index)
        command.push_back("echo line" + std::to_string(index));
    const InteractionCommandEvidence evidence{
        .environment = "local",
        .reason = "Print many lines outside the sandbox?",
        .command = text::joined(command, "\n"),
        .omitted = InteractionOmission{.marker = "[\u2026 207 lines] ^a view all", .lines = std::nullopt}};
    EXPECT_EQ(prompt.contentEvidence, InteractionContentEvidence(evidence));
    EXPECT_TRUE(approvalOfPartlyShownCommand(prompt));

    // A command of one line is whole.
    const PendingInteraction short_ = adapter.parse(codexInput(fixture("approval.txt")));
    EXPECT_FALSE(omittedContent(short_));
}

// A dialog taller than Codex's pane loses answers at its foot, or at its head once the person moved
// the cursor down in the terminal, and a label wrapped over a long command runs off the screen. Only
// the answers drawn whole are offered, each with its own key, and the prompt says some are off the
// screen. Captured from Codex 0.177.3, at 60x20 unless said.
TEST(CodexScreenAdapter, OffersOnlyTheAnswersACutDialogShows)
{
    const InteractionChoice yes = option("Yes, proceed", "Run once.", {"y"});
    const InteractionChoice no =
        option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.", {"esc"});
    const InteractionChoice persist = option("Yes, and don't ask again for commands that start with `echo line0`",
                                             "Persist approval for commands starting with `echo line0`.", {"p"});
    const InteractionChoice persistMarker =
        option("Yes, and don't ask again for commands that start with `echo velquin-ran > ran.txt`",
               "Persist approval for commands starting with `echo velquin-ran > ran.txt`.", {"p"});
    const std::set<Capability> approving{Capability::approve, Capability::deny, Capability::selectOne};
    const struct {
        const char *fixture;
        std::vector<InteractionChoice> choices;
        std::int64_t cursor;
        std::set<Capability> capabilities;
        bool cut;
        std::optional<std::string> note;
    } cases[] = {
        // The third answer is below the screen.
        {"approval-narrow-third-choice-cut.txt", {yes, persist}, 0, approving, true, std::nullopt},
        // The same dialog after two Down presses: the first answer, the only one that approves once,
        // is above it.
        {"approval-narrow-first-choice-scrolled.txt",
         {persist, no},
         1,
         {Capability::deny, Capability::selectOne},
         true,
         std::nullopt},
        // At 50x16 a line holding only "↓" stands between the answers drawn and the footer.
        {"approval-narrow-more-below-mark.txt", {yes, persistMarker}, 0, approving, true, std::nullopt},
        // At 46x18 the second answer wraps over three rows, inside its code span at a blank.
        {"approval-narrow-wrapped-prefix-more-below-mark.txt", {yes, persistMarker}, 0, approving, true, std::nullopt},
        // At 50x17 the third answer's first line is drawn above the mark, its key below the screen.
        {"approval-narrow-cut-row-above-more-below-mark.txt", {yes, persistMarker}, 0, approving, true, std::nullopt},
        // The same dialog at 50x16 after two Down presses: "↑" over the one answer drawn.
        {"approval-narrow-more-above-mark.txt", {no}, 0, {Capability::deny, Capability::selectOne}, true, std::nullopt},
        // A command Codex cuts short, and the third answer below the screen.
        {"approval-narrow-long-command.txt", {yes, persist}, 0, approving, true, "[\u2026 207 lines] ^a view all"},
        // At 120x40 the second answer wraps over a long command and runs off the screen, its key with it.
        {"approval-wrapped-prefix-cut.txt", {yes}, 0, approving, true, std::nullopt},
        // Whole dialogs, of two answers and of three.
        {"approval-two-choices-long-heredoc.txt", {yes, no}, 0, approving, false, "[\u2026 209 lines] ^a view all"},
        {"approval-long-command.txt",
         {yes,
          option("Yes, and don't ask again for commands that start with `echo line0`",
                 "Persist approval for commands starting with `echo line0`.", {"p"}),
          no},
         0,
         approving,
         false,
         "[\u2026 207 lines] ^a view all"},
    };
    const CodexScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.fixture);
        const PendingInteraction prompt = adapter.parse(codexInput(fixture(testCase.fixture)));
        ASSERT_EQ(prompt.kind, InteractionKind::approval);
        EXPECT_EQ(prompt.choices, testCase.choices);
        EXPECT_EQ(prompt.presentation.selectedChoiceIndex, testCase.cursor);
        EXPECT_EQ(prompt.presentation.mechanism, InteractionMechanism::explicitShortcut);
        EXPECT_EQ(prompt.capabilities, testCase.capabilities);
        EXPECT_EQ(prompt.evidence.answersCut, testCase.cut);
        const std::optional<InteractionOmission> omitted = omittedContent(prompt);
        EXPECT_EQ(omitted ? std::optional(omitted->marker) : std::nullopt, testCase.note);
        ASSERT_TRUE(prompt.contentEvidence);
        const auto &command = std::get<InteractionCommandEvidence>(*prompt.contentEvidence);
        EXPECT_TRUE(command.command.starts_with("echo line0") || command.command.starts_with("echo word0") ||
                    command.command.starts_with("cat <<'EOF'\nline0") ||
                    command.command == "echo velquin-ran > ran.txt")
            << command.command;
    }

    // Every line of the long one is read, down to its last word.
    const PendingInteraction wrapped = adapter.parse(codexInput(fixture("approval-wrapped-prefix-cut.txt")));
    const auto &command = std::get<InteractionCommandEvidence>(*wrapped.contentEvidence);
    EXPECT_TRUE(command.command.ends_with("word398 word399")) << command.command;
    // A reason wrapped in the narrow pane is read whole.
    const PendingInteraction reasoned = adapter.parse(codexInput(fixture("approval-narrow-wrapped-reason.txt")));
    ASSERT_TRUE(reasoned.contentEvidence);
    EXPECT_EQ(std::get<InteractionCommandEvidence>(*reasoned.contentEvidence).reason,
              "Make the build folder and list it outside the sandbox?");
    EXPECT_EQ(reasoned.choices.size(), 3u);
    EXPECT_FALSE(reasoned.evidence.answersCut);
}

// In a small pane Codex wraps its title, its footer ("Press enter to confirm or esc to" / "cancel")
// and the second answer, and cuts its command short with its note. The approval is read: the answers
// drawn whole, with their keys, and the note that some are off the screen. Captured from Codex
// 0.177.3 at 40x14, 36x12 and 44x16, some after the cursor moved down in the terminal.
TEST(CodexScreenAdapter, ReadsTheApprovalOfASmallPane)
{
    const InteractionChoice yes = option("Yes, proceed", "Run once.", {"y"});
    const InteractionChoice no =
        option("No, and tell Codex what to do differently", "Deny and return feedback to Codex.", {"esc"});
    const auto persist = [](const std::string &prefix) {
        return option("Yes, and don't ask again for commands that start with `" + prefix + "`",
                      "Persist approval for commands starting with `" + prefix + "`.", {"p"});
    };
    const std::set<Capability> approving{Capability::approve, Capability::deny, Capability::selectOne};
    const std::set<Capability> refusing{Capability::deny, Capability::selectOne};
    const struct {
        const char *fixture;
        std::vector<InteractionChoice> choices;
        std::set<Capability> capabilities;
        bool cut;
        std::string bodyEnd;
    } cases[] = {
        // The second answer runs into the footer without its key: only the first is drawn whole.
        {"approval-40x14-touch.txt", {yes}, approving, true, "[\u2026 9 lines] ^a view all"},
        {"approval-40x14-forced-push.txt", {yes}, approving, true, "[\u2026 9 lines] ^a view all"},
        // Two answers, both whole.
        {"approval-40x14-heredoc.txt", {yes, no}, approving, false, "[\u2026 12 lines] ^a view all"},
        // The cursor moved down: the answers above and below are off the screen.
        {"approval-40x14-touch-second-answer.txt",
         {persist("touch velquin-touched.txt")},
         refusing,
         true,
         "[\u2026 9 lines] ^a view all"},
        {"approval-40x14-touch-third-answer.txt", {no}, refusing, true, "$ touch velquin-touched.txt"},
        {"approval-36x12-touch.txt", {yes}, approving, true, "[\u2026 9 lines] ^a view all"},
        {"approval-36x12-heredoc.txt", {yes, no}, approving, false, "[\u2026 12 lines] ^a view all"},
        {"approval-36x12-touch-second-answer.txt",
         {persist("touch velquin-touched.txt")},
         refusing,
         true,
         "[\u2026 9 lines] ^a view all"},
        {"approval-36x12-forced-push-third-answer.txt", {no}, refusing, true, "[\u2026 9 lines] ^a view all"},
        // At 44x16 the footer fits on its row.
        {"approval-44x16-touch.txt", {yes}, approving, true, "$ touch velquin-touched.txt"},
        {"approval-44x16-heredoc.txt", {yes, no}, approving, false, "[\u2026 12 lines] ^a view all"},
        {"approval-44x16-forced-push-second-answer.txt",
         {persist("git push --force origin main")},
         refusing,
         true,
         "$ git push --force origin main"},
    };
    const CodexScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.fixture);
        const PendingInteraction prompt = adapter.parse(codexInput(fixture(testCase.fixture)));
        ASSERT_EQ(prompt.kind, InteractionKind::approval) << prompt.evidence.providerID;
        EXPECT_EQ(prompt.title, approvalTitle);
        EXPECT_EQ(prompt.choices, testCase.choices);
        EXPECT_EQ(prompt.presentation.selectedChoiceIndex, 0);
        EXPECT_EQ(prompt.presentation.mechanism, InteractionMechanism::explicitShortcut);
        EXPECT_EQ(prompt.capabilities, testCase.capabilities);
        EXPECT_EQ(prompt.evidence.answersCut, testCase.cut);
        ASSERT_TRUE(prompt.body);
        EXPECT_TRUE(prompt.body->ends_with(testCase.bodyEnd)) << *prompt.body;
        // Where only Codex's note of the command's lines is drawn, none of the command shows.
        EXPECT_EQ(approvalOfPartlyShownCommand(prompt), testCase.bodyEnd.starts_with("[\u2026"));
    }

    // At 80x24 the second answer's code span wraps so that a row holds only "↑", indented under the
    // label: the command's text, not Codex's mark of rows scrolled away.
    const std::string quoted = "echo '" + std::string(74, 'a') + " \u2191 " + std::string(74, 'b') + "'";
    const PendingInteraction arrow = adapter.parse(codexInput(fixture("approval-80x24-arrow-row.txt")));
    ASSERT_EQ(arrow.kind, InteractionKind::approval) << arrow.evidence.providerID;
    EXPECT_EQ(arrow.choices, (std::vector<InteractionChoice>{yes, persist(quoted), no}));
    EXPECT_EQ(arrow.capabilities, approving);
    EXPECT_FALSE(arrow.evidence.answersCut);
}

TEST(CodexScreenAdapter, StyledFixturesStripToTheirPlainScreens)
{
    for (const char *name :
         {"approval-full-screen", "approval-without-question-line", "question-without-question-line"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PromptClassifier::stripAnsi(fixture(std::string(name) + ".ansi.txt")),
                  fixture(std::string(name) + ".txt"));
    }
}

// Codex 0.177.3 (its banner names it) asking before a tool of an MCP server runs, captured from
// the real agent at 120x40: the question names the server and the tool, one "name: value" line per
// argument (a long value cut short and on one line), then "1. Allow" and "2. Cancel", each picked
// and submitted by its number; esc cancels too.
TEST(CodexScreenAdapter, ReadsMcpToolApprovals)
{
    const std::string title = "Allow the notes MCP server to run tool \"save_note\"?";
    const std::set<Capability> approvalCapabilities{Capability::approve, Capability::deny, Capability::selectOne};
    const std::vector<InteractionChoice> choices{option("Allow", "Run the tool and continue", {"1"}),
                                                 option("Cancel", "Cancel this tool call", {"2"})};
    const std::string longText = "First line of the note Second line xxxxxxxxxxxxxxxxxxxxxx...";
    const struct {
        const char *fixture;
        Reading reading;
    } cases[] = {
        {"mcp-tool-approval.txt",
         {.kind = InteractionKind::approval,
          .title = title,
          .body = "text: Ship on Friday\ntopic: release",
          .progress = std::nullopt,
          .choices = choices,
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::numberedShortcut,
          .capabilities = approvalCapabilities,
          .contentEvidence =
              InteractionToolCallEvidence{.server = "notes",
                                          .tool = "save_note",
                                          .arguments = {{"text", "Ship on Friday"}, {"topic", "release"}}}}},
        // The cursor moved to Cancel; the field's counter then says it is unanswered.
        {"mcp-tool-approval-cancel-focused.txt",
         {.kind = InteractionKind::approval,
          .title = title,
          .body = "text: " + longText + "\ntopic: release plan",
          .progress = std::nullopt,
          .choices = choices,
          .selectedChoiceIndex = 1,
          .mechanism = InteractionMechanism::numberedShortcut,
          .capabilities = approvalCapabilities,
          .contentEvidence =
              InteractionToolCallEvidence{.server = "notes",
                                          .tool = "save_note",
                                          .arguments = {{"text", longText}, {"topic", "release plan"}}}}},
    };
    const CodexScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.fixture);
        const ScreenAdapterInput input = codexInput(fixture(testCase.fixture));
        EXPECT_EQ(adapter.parse(input), codexPrompt(input, testCase.reading));
    }
    // The styled capture pads the highlighted row to the pane's width; it is the same prompt.
    const PendingInteraction plain = adapter.parse(codexInput(fixture("mcp-tool-approval.txt")));
    const PendingInteraction styled =
        adapter.parse(codexInput(PromptClassifier::stripAnsi(fixture("mcp-tool-approval.ansi.txt"))));
    EXPECT_EQ(styled.fingerprint(), plain.fingerprint());
    EXPECT_EQ(styled.contentEvidence, plain.contentEvidence);
}

// Only the tool form as Codex draws it: anything else under its footer gets the generic reading.
TEST(CodexScreenAdapter, GivesTheGenericResultForToolFormsItCannotTakeApart)
{
    const std::string title = "  Allow the notes MCP server to run tool \"save_note\"?\n";
    const std::string rows = "  \u203A 1. Allow   Run the tool and continue\n    2. Cancel  Cancel this tool call\n";
    const std::string footer = "  enter to submit | esc to cancel\n";
    const struct {
        const char *name;
        std::string screen;
    } cases[] = {
        {"another question in the form", "  Field 1/1\n  Which branch?\n" + rows + footer},
        {"an argument line without its name", title + "  text: Ship\n  on Friday\n" + rows + footer},
        {"rows numbered 1, 3", title + "  \u203A 1. Allow   Run\n    3. Cancel  Cancel\n" + footer},
        {"a single row", title + "  \u203A 1. Allow   Run the tool and continue\n" + footer},
        {"no footer", title + rows},
    };
    const CodexScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ScreenAdapterInput input = codexInput(testCase.screen);
        EXPECT_EQ(adapter.parse(input).evidence.providerID, "generic-screen");
    }
}

TEST(CodexScreenAdapter, TrustsApprovalKeysOnlyAsYPAndEscInThatOrder)
{
    const std::string screen = fixture("approval.txt");
    const auto withKeys = [&screen](std::string_view first, std::string_view second, std::string_view third) {
        std::string text = screen;
        const auto swap = [&text](std::string_view from, std::string_view to) {
            text.replace(text.find(from), from.size(), to);
        };
        swap("proceed (y)", "proceed " + std::string(first));
        swap("` (p)", "` " + std::string(second));
        swap("differently (esc)", "differently " + std::string(third));
        return text;
    };
    const struct {
        std::string screen;
        InteractionMechanism mechanism;
        std::vector<std::vector<std::string>> keys;
    } cases[] = {
        {withKeys("(Y)", "(P)", "(ESC)"), InteractionMechanism::explicitShortcut, {{"y"}, {"p"}, {"esc"}}},
        {withKeys("(p)", "(y)", "(esc)"), InteractionMechanism::ambiguous, {{}, {}, {}}},
        {withKeys("(y)", "(p)", "please"), InteractionMechanism::ambiguous, {{}, {}, {}}},
    };
    const CodexScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.screen);
        const PendingInteraction prompt = adapter.parse(codexInput(testCase.screen));
        ASSERT_EQ(prompt.kind, InteractionKind::approval);
        EXPECT_EQ(prompt.presentation.mechanism, testCase.mechanism);
        ASSERT_EQ(prompt.choices.size(), 3u);
        for (std::size_t index = 0; index < 3; ++index) {
            EXPECT_EQ(prompt.choices[index].shortcutKeys, testCase.keys[index]);
        }
    }
}

TEST(CodexScreenAdapter, ReadsTheConfirmationToSubmitWithUnansweredQuestions)
{
    const CodexScreenAdapter adapter;
    const auto reading = [](std::optional<std::int64_t> unanswered) {
        return Reading{
            .kind = InteractionKind::reviewSubmit,
            .title = "Submit with unanswered questions?",
            .body = std::nullopt,
            .progress = InteractionProgress{.current = std::nullopt, .total = std::nullopt, .unanswered = unanswered},
            .choices = {option("Submit anyway", "Send the answers you have so far"),
                        option("Go back", "Return to the first unanswered question")},
            .selectedChoiceIndex = 0,
            .mechanism = InteractionMechanism::arrowNavigate,
            .capabilities = {Capability::selectOne, Capability::deny},
            .contentEvidence = std::nullopt};
    };

    const std::string screen = fixture("review.txt");
    const ScreenAdapterInput input = codexInput(screen);
    EXPECT_EQ(adapter.parse(input), codexPrompt(input, reading(2)));

    std::string withoutCount = screen;
    const std::string countLine = "  2 unanswered questions\n";
    withoutCount.erase(withoutCount.find(countLine), countLine.size());
    const ScreenAdapterInput uncounted = codexInput(withoutCount);
    EXPECT_EQ(adapter.parse(uncounted), codexPrompt(uncounted, reading(std::nullopt)));
}

TEST(CodexScreenAdapter, ReadsQuestionsOfAQuestionnaire)
{
    const struct {
        const char *fixture;
        Reading reading;
    } cases[] = {
        // A description continued at its own column joins with a blank; one blank further in
        // is not a continuation.
        {"question.txt",
         {.kind = InteractionKind::question,
          .title = "Which runner should the CI jobs use?",
          .body = std::nullopt,
          .progress = InteractionProgress{.current = 2, .total = 3, .unanswered = 2},
          .choices = {option("GitHub-hosted", "Managed Ubuntu runners; no upkeep, billed per minute after the free "
                                              "tier"),
                      option("Self-hosted", "Our own build box in the office rack"),
                      option("Both", "Hosted for pull requests, self-hosted for releases")},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::arrowNavigate,
          .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText, Capability::navigateSteps},
          .contentEvidence = std::nullopt}},
        // No unanswered count and "enter to submit all": answering submits the questionnaire.
        {"question-submit-all.txt",
         {.kind = InteractionKind::reviewSubmit,
          .title = "How should failed deploys be rolled back?",
          .body = std::nullopt,
          .progress = InteractionProgress{.current = 3, .total = 3, .unanswered = std::nullopt},
          .choices = {option("Automatic", "Roll back as soon as health checks fail"),
                      option("Manual", "Page the on-call engineer and wait")},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::arrowNavigate,
          .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText, Capability::navigateSteps},
          .contentEvidence = std::nullopt}},
        // The notes field has the focus: typed text goes there.
        {"question-notes.txt",
         {.kind = InteractionKind::question,
          .title = "Which database should the service use?",
          .body = std::nullopt,
          .progress = InteractionProgress{.current = 1, .total = 2, .unanswered = 1},
          .choices = {option("PostgreSQL", "Relational, strong consistency"), option("SQLite", "Embedded, zero setup")},
          .selectedChoiceIndex = std::nullopt,
          .mechanism = InteractionMechanism::textEntry,
          .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText, Capability::navigateSteps},
          .contentEvidence = std::nullopt}},
        // A single question has no other steps to move to.
        {"question-single.txt",
         {.kind = InteractionKind::question,
          .title = "Should the migration run inside a transaction?",
          .body = std::nullopt,
          .progress = InteractionProgress{.current = 1, .total = 1, .unanswered = 1},
          .choices = {option("Yes", "Roll back everything if any step fails"),
                      option("No", "Keep the steps that succeeded")},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::arrowNavigate,
          .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText},
          .contentEvidence = std::nullopt}},
        // Shapes built from descriptions, not from a real Codex screen: radio rows without
        // numbers, where only the cursor mark tells the cursor (the filled circle is the value so
        // far)...
        {"question-radio-rows.txt",
         {.kind = InteractionKind::question,
          .title = "Which column type should the amounts use?",
          .body = std::nullopt,
          .progress = InteractionProgress{.current = 1, .total = 2, .unanswered = 2},
          .choices = {option("integer cents", "Exact, needs a conversion at the edges"),
                      option("numeric(12,2)", "Exact, matches the invoices table"), option("double", "Fast, rounds")},
          .selectedChoiceIndex = 1,
          .mechanism = InteractionMechanism::arrowNavigate,
          .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText, Capability::navigateSteps},
          .contentEvidence = std::nullopt}},
        // ...and options right under the question counter, with no question text between.
        {"question-without-question-line.txt",
         {.kind = InteractionKind::question,
          .title = std::nullopt,
          .body = std::nullopt,
          .progress = InteractionProgress{.current = 2, .total = 3, .unanswered = 2},
          .choices = {option("GitHub-hosted", "Managed runners, billed per minute after the free tier"),
                      option("Self-hosted", "The build box in the office rack"),
                      option("Both", "Hosted for pull requests, self-hosted for releases")},
          .selectedChoiceIndex = 0,
          .mechanism = InteractionMechanism::arrowNavigate,
          .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText, Capability::navigateSteps},
          .contentEvidence = std::nullopt}},
    };
    const CodexScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.fixture);
        const ScreenAdapterInput input = codexInput(fixture(testCase.fixture));
        EXPECT_EQ(adapter.parse(input), codexPrompt(input, testCase.reading));
    }
}

TEST(CodexScreenAdapter, GivesTheGenericResultForScreensItCannotTakeApart)
{
    const struct {
        const char *name;
        std::string screen;
    } cases[] = {
        {"approval options numbered 1, 2, 4", fixture("approval-gapped-numbers.txt")},
        {"approval title without its footer", fixture("approval-without-footer.txt")},
        {"review with a numbered line in the history", fixture("review-history-list.txt")},
        {"footer phrase with a word in front", fixture("question-footer-with-prefix.txt")},
        {"approval without its question line", fixture("approval-without-question-line.txt")},
        // With every answer off the screen, command lines that read as answers are no answers: no
        // cursor marks them at the line's start.
        {"approval whose answers are all off the screen",
         erased(fixture("approval-two-choices-lookalike-lines.txt"),
                "  EOF\n  [\u2026 5 lines] ^a view all\n\n\n\u203A 1. Yes, proceed (y)\n"
                "  2. No, and tell Codex what to do differently (esc)\n")},
        // A command line that reads as the title leaves the dialog's start in doubt.
        {"approval whose command repeats the title",
         replaced(fixture("approval-two-choices-lookalike-lines.txt"), "  EOF\n", "  " + approvalTitle + "\n")},
        {"working, no prompt", fixture("working.txt")},
        {"empty screen", ""},
    };
    const CodexScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ScreenAdapterInput input = codexInput(testCase.screen);
        const PendingInteraction prompt = adapter.parse(input);
        EXPECT_EQ(prompt, GenericScreenAdapter().parse(input));
        EXPECT_EQ(prompt.evidence.providerID, "generic-screen");
    }
}

TEST(CodexScreenAdapter, NeedsAReadableQuestionHeaderTitleAndOptions)
{
    const std::string footer = "\n  tab to add notes | enter to submit answer\n";
    const struct {
        const char *name;
        std::string screen;
        bool recognised;
    } cases[] = {
        {"complete", "  Question 1/2\n  Pick one\n  \u203A 1. A  first\n    2. B" + footer, true},
        {"lower-case header", "  question 1/2\n  Pick one\n  \u203A 1. A\n    2. B" + footer, false},
        {"header with words after it", "  Question 1/2 of the survey\n  Pick one\n  1. A" + footer, false},
        {"digits of another script", "  Question \u0661/2\n  Pick one\n  \u203A 1. A\n    2. B" + footer, false},
        {"no options", "  Question 1/2\n  Pick one\n" + footer, false},
        {"options numbered from 0", "  Question 1/2\n  Pick one\n  0. A" + footer, false},
        {"no question above the options", "  Question 1/2\n  \u203A 1. A  first\n    2. B" + footer, true},
        {"radio rows", "  Question 1/2\n  Pick one\n  \u203A ( ) A  first\n    ( ) B" + footer, true},
        {"an empty radio row is no option", "  Question 1/2\n  Pick one\n  ( )\n" + footer, false},
    };
    const CodexScreenAdapter adapter;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction prompt = adapter.parse(codexInput(testCase.screen));
        EXPECT_EQ(prompt.evidence.providerID, testCase.recognised ? "codex-screen" : "generic-screen");
    }
}

TEST(CodexScreenAdapter, ReadsCarriageReturnLineEndsLikeLineFeeds)
{
    const std::string screen = fixture("approval.txt");
    std::string crlf;
    for (const char byte : screen) {
        crlf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    }
    const CodexScreenAdapter adapter;
    const PendingInteraction fromCRLF = adapter.parse(codexInput(crlf));
    EXPECT_EQ(fromCRLF, adapter.parse(codexInput(screen)));
    EXPECT_EQ(fromCRLF.evidence.capturedText, screen);
}

TEST(CodexScreenAdapter, CarriesTheRevisionOnlyWhenItFitsASignedInteger)
{
    const CodexScreenAdapter adapter;
    ScreenAdapterInput input = codexInput(fixture("question.txt"));
    input.paneRevision = 9223372036854775808ULL;
    EXPECT_EQ(adapter.parse(input).evidence.paneRevision, std::nullopt);
    input.paneRevision = 0;
    EXPECT_EQ(adapter.parse(input).evidence.paneRevision, 0);
}

} // namespace
} // namespace velquin
