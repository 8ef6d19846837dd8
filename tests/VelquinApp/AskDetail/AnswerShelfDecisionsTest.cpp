// The answer shelf's decisions as tables: which group a prompt gets, what each group shows, which
// of its controls are live, and the key names of the terminal fallback.
#include "VelquinApp/AskDetail/AnswerShelfLayout.h"
#include "VelquinApp/AskDetail/AskDetailTestValues.h"
#include "VelquinApp/AskDetail/ShelfControlsState.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

using AnswerShelfLayout::Group;
using test::detailPrompt;
using test::option;
using Phase = PaneInteractionPhase;
using Mechanism = InteractionMechanism;
using Capability = InteractionCapability;

PendingInteraction prompt(InteractionKind kind, Mechanism mechanism, std::set<Capability> capabilities,
                          std::vector<InteractionChoice> choices = {option("One"), option("Two")})
{
    PendingInteraction result = detailPrompt(kind, "Which?", std::move(choices));
    result.presentation.mechanism = mechanism;
    result.capabilities = std::move(capabilities);
    return result;
}

// An approval as a screen shows it: "y" once, "p" always, "n" deny.
PendingInteraction screenApproval(std::set<Capability> capabilities = {Capability::approve, Capability::deny})
{
    PendingInteraction result = prompt(InteractionKind::approval, Mechanism::explicitShortcut, std::move(capabilities),
                                       {option("Yes"), option("Yes, and don't ask again"), option("No")});
    result.choices[0].shortcutKeys = {"y"};
    result.choices[1].shortcutKeys = {"p"};
    result.choices[2].shortcutKeys = {"n"};
    return result;
}

TEST(AnswerShelfLayoutTest, GroupDecisionTable)
{
    struct Case {
        const char *name;
        PendingInteraction interaction;
        bool hasFloor;
        bool isPi;
        Group group;
        bool floorRow;
    };
    const auto question = [](Mechanism mechanism, std::set<Capability> capabilities) {
        return prompt(InteractionKind::question, mechanism, std::move(capabilities));
    };
    const std::vector<Case> cases{
        {"approval with floor: the floor row alone", screenApproval(), true, false, Group::none, true},
        {"pi approval with floor: still the floor row alone", screenApproval(), true, true, Group::none, true},
        {"pi question with floor: floor row then pi", question(Mechanism::numberedShortcut, {Capability::selectOne}),
         true, true, Group::pi, true},
        {"pi question", question(Mechanism::numberedShortcut, {Capability::selectOne}), false, true, Group::pi, false},
        {"plain approval", screenApproval(), false, false, Group::approval, false},
        {"text entry open: composer", question(Mechanism::textEntry, {Capability::selectOne, Capability::enterText}),
         false, false, Group::contextComposer, false},
        {"question with structured submit", question(Mechanism::numberedShortcut, {Capability::selectOne}), false,
         false, Group::question, false},
        {"ambiguous question with steps", question(Mechanism::ambiguous, {Capability::navigateSteps}), false, false,
         Group::question, false},
        {"ambiguous question with deny", question(Mechanism::ambiguous, {Capability::deny}), false, false,
         Group::question, false},
        {"ambiguous question, nothing structured", question(Mechanism::ambiguous, {Capability::selectOne}), false,
         false, Group::none, false},
        {"unknown prompt with floor: no floor row, falls through",
         prompt(InteractionKind::unknown, Mechanism::manual, {Capability::manualTerminal}), true, false, Group::none,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AnswerShelfLayout::Input input{c.interaction, Phase::idle, c.hasFloor, c.isPi};
        EXPECT_EQ(AnswerShelfLayout::group(input), c.group);
        EXPECT_EQ(AnswerShelfLayout::showsHardFloorRow(input), c.floorRow);
    }
}

TEST(AnswerShelfLayoutTest, OnlyTheApprovalAndQuestionRowsFollowThePhase)
{
    for (Phase phase : {Phase::idle, Phase::reading, Phase::responding, Phase::settling}) {
        const bool idle = phase == Phase::idle;
        EXPECT_EQ(AnswerShelfLayout::groupEnabled(Group::approval, phase), idle);
        EXPECT_EQ(AnswerShelfLayout::groupEnabled(Group::question, phase), idle);
        EXPECT_TRUE(AnswerShelfLayout::groupEnabled(Group::pi, phase));
        EXPECT_TRUE(AnswerShelfLayout::groupEnabled(Group::contextComposer, phase));
    }
    EXPECT_EQ(AnswerShelfLayout::phaseStatusText(Phase::idle), std::nullopt);
    EXPECT_EQ(AnswerShelfLayout::phaseStatusText(Phase::reading), "Reading live prompt…");
    EXPECT_EQ(AnswerShelfLayout::phaseStatusText(Phase::responding), "Revalidating and sending…");
    EXPECT_EQ(AnswerShelfLayout::phaseStatusText(Phase::settling), "Waiting for terminal redraw…");
}

TEST(AnswerShelfLayoutTest, TerminalRowTitleWarningAndNote)
{
    struct Case {
        const char *name;
        PendingInteraction interaction;
        bool hasFloor;
        bool isPi;
        std::string title;
        std::optional<std::string> warning;
        bool noteWhileClosed;
    };
    const std::vector<Case> cases{
        {"plain question", prompt(InteractionKind::question, Mechanism::numberedShortcut, {Capability::selectOne}),
         false, false, "Terminal fallback", std::nullopt, false},
        {"pi question", prompt(InteractionKind::question, Mechanism::numberedShortcut, {Capability::selectOne}), false,
         true, "Answer in terminal", std::nullopt, true},
        {"under a floor", screenApproval(), true, false, "Answer in terminal", std::nullopt, false},
        {"ambiguous", prompt(InteractionKind::question, Mechanism::ambiguous, {}), false, false, "Terminal fallback",
         "Response mechanism is ambiguous — use manual controls.", false},
        {"manual", prompt(InteractionKind::approval, Mechanism::manual, {}), false, false, "Terminal fallback",
         "Responses are revalidated against the live prompt before sending.", false},
        {"unknown", prompt(InteractionKind::unknown, Mechanism::numberedShortcut, {}), false, false,
         "Terminal fallback", "Unrecognized prompt — use manual controls.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AnswerShelfLayout::Input input{c.interaction, Phase::idle, c.hasFloor, c.isPi};
        EXPECT_EQ(AnswerShelfLayout::terminalTitle(input), c.title);
        EXPECT_EQ(AnswerShelfLayout::terminalWarning(c.interaction), c.warning);
        EXPECT_EQ(AnswerShelfLayout::needsTerminalFallback(c.interaction), c.warning.has_value());
        EXPECT_EQ(AnswerShelfLayout::showsLiveCheckedNote(input, false), c.noteWhileClosed);
        EXPECT_FALSE(AnswerShelfLayout::showsLiveCheckedNote(input, true));
    }
}

TEST(ShelfControlsStateTest, ApprovalRowTable)
{
    struct Case {
        const char *name;
        PendingInteraction interaction;
        bool hasFloor;
        Phase phase;
        ShelfControlsState::ApprovalRow row;
    };
    PendingInteraction native = screenApproval();
    native.evidence.source = InteractionSourceKind::native;
    PendingInteraction bare = screenApproval({Capability::approve});
    bare.choices = {option("Proceed")};
    const std::vector<Case> cases{
        {"screen approval", screenApproval(), false, Phase::idle, {true, 1, "Allow Prefix", true, true}},
        {"read from the agent's server", native, false, Phase::idle, {true, 1, "Allow Always", true, true}},
        {"not idle: Return does nothing here",
         screenApproval(),
         false,
         Phase::responding,
         {true, 1, "Allow Prefix", true, false}},
        {"under a floor: no Return default",
         screenApproval(),
         true,
         Phase::idle,
         {true, 1, "Allow Prefix", true, false}},
        {"no deny, no answers", bare, false, Phase::idle, {false, std::nullopt, "", false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShelfControlsState::approvalRow(c.interaction, c.hasFloor, c.phase), c.row);
    }
}

TEST(ShelfControlsStateTest, QuestionRowTable)
{
    PendingInteraction review = prompt(InteractionKind::reviewSubmit, Mechanism::numberedShortcut,
                                       {Capability::selectOne, Capability::navigateSteps, Capability::deny});
    PendingInteraction preview =
        prompt(InteractionKind::question, Mechanism::arrowNavigate, {Capability::selectOne, Capability::enterText});
    preview.presentation.selectedChoiceIndex = 1;
    preview.presentation.selectedChoicePreview = "A preview";
    PendingInteraction noPreview = preview;
    noPreview.presentation.selectedChoicePreview = std::nullopt;
    PendingInteraction outOfRange = preview;
    outOfRange.presentation.selectedChoiceIndex = 2;
    PendingInteraction negative = preview;
    negative.presentation.selectedChoiceIndex = -1;
    struct Case {
        const char *name;
        PendingInteraction interaction;
        ShelfControlsState::QuestionRow row;
    };
    const std::string reviewHelp = "Submit these answers";
    const std::string otherHelp = "Review and submit the selected answers";
    const std::vector<Case> cases{
        {"review with steps and cancel", review, {false, true, std::nullopt, "", true, reviewHelp, true}},
        {"preview of the highlighted choice",
         preview,
         {true, false, 1, "Submit \u201CTwo\u201D", false, otherHelp, false}},
        {"no preview text", noPreview, {true, false, std::nullopt, "", false, otherHelp, false}},
        {"index past the choices", outOfRange, {true, false, std::nullopt, "", false, otherHelp, false}},
        {"negative index", negative, {true, false, std::nullopt, "", false, otherHelp, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShelfControlsState::questionRow(c.interaction), c.row);
    }
}

TEST(ShelfControlsStateTest, NavigatorTextAndMenus)
{
    PendingInteraction flow = prompt(InteractionKind::question, Mechanism::numberedShortcut, {Capability::deny});
    struct Case {
        std::optional<InteractionProgress> progress;
        std::string text;
        std::string accessibleName;
    };
    const std::vector<Case> cases{
        {InteractionProgress{2, 5, std::nullopt}, "2 / 5", "Question 2/5"},
        {InteractionProgress{2, 5, 1}, "2 / 5", "Question 2/5 (1 unanswered)"},
        {InteractionProgress{2, std::nullopt, std::nullopt}, "Steps", "Question navigation"},
        {std::nullopt, "Steps", "Question navigation"},
    };
    for (const Case &c : cases) {
        flow.progress = c.progress;
        EXPECT_EQ(ShelfControlsState::compactProgress(flow), c.text);
        EXPECT_EQ(ShelfControlsState::navigatorAccessibleName(flow), c.accessibleName);
    }
    using Item = ShelfControlsState::MenuItem;
    PendingInteraction noCancel = prompt(InteractionKind::question, Mechanism::numberedShortcut, {});
    EXPECT_EQ(ShelfControlsState::interactionMenu(flow, false), std::vector<Item>{Item::cancelQuestionFlow});
    EXPECT_EQ(ShelfControlsState::interactionMenu(flow, true),
              (std::vector<Item>{Item::backToChoices, Item::divider, Item::cancelQuestionFlow}));
    EXPECT_EQ(ShelfControlsState::interactionMenu(noCancel, true), std::vector<Item>{Item::backToChoices});
    EXPECT_TRUE(ShelfControlsState::interactionMenu(noCancel, false).empty());
}

TEST(ShelfControlsStateTest, TypedAnswersAreTrimmedAndEmptyOnesSendNothing)
{
    struct Case {
        std::string reply;
        std::optional<std::string> sent;
    };
    const std::vector<Case> cases{
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
        {"  keep  inner  spaces\n", "keep  inner  spaces"},
        {"\u00A0done\u2028", "done"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShelfControlsState::submittableText(c.reply), c.sent) << c.reply;
        for (Phase phase : {Phase::idle, Phase::reading}) {
            const ShelfControlsState::Composer composer = ShelfControlsState::composer(phase, c.reply);
            EXPECT_EQ(composer.fieldEnabled, phase == Phase::idle);
            EXPECT_EQ(composer.sendEnabled, phase == Phase::idle && c.sent.has_value());
        }
    }
}

PendingInteraction piFlow(InteractionKind kind, std::vector<InteractionStep> steps,
                          std::optional<std::int64_t> activeStep = std::nullopt)
{
    PendingInteraction result =
        prompt(kind, Mechanism::numberedShortcut, {Capability::selectOne, Capability::enterText},
               {option("Staging"), option("Production"),
                option("Type something", std::nullopt, InteractionChoiceKind::textEntry),
                option("Submit", std::nullopt, InteractionChoiceKind::submit)});
    result.steps = std::move(steps);
    result.presentation.activeStepIndex = activeStep;
    return result;
}

TEST(ShelfControlsStateTest, PiCountsTable)
{
    const InteractionStep answered{"Env", true, false};
    const InteractionStep open{"Region", false, false};
    const InteractionStep submit{"Submit", false, true};
    struct Case {
        const char *name;
        PendingInteraction interaction;
        ShelfControlsState::PiCounts counts;
    };
    PendingInteraction plain = prompt(InteractionKind::question, Mechanism::numberedShortcut, {});
    const std::vector<Case> cases{
        {"option, option, text entry, submit",
         piFlow(InteractionKind::question, {open, open, open, submit}),
         {2, 3, 3, 0}},
        {"review with one of three answered",
         piFlow(InteractionKind::reviewSubmit, {answered, open, open, submit}),
         {2, 3, 3, 2}},
        {"a question never counts unanswered",
         piFlow(InteractionKind::question, {answered, open, submit}),
         {2, 3, 2, 0}},
        {"no such choices", plain, {std::nullopt, std::nullopt, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShelfControlsState::piCounts(c.interaction), c.counts);
    }
}

TEST(ShelfControlsStateTest, PiRowsTable)
{
    const InteractionStep answered{"Env", true, false};
    const InteractionStep open{"Region", false, false};
    const InteractionStep submit{"Submit", false, true};
    using TextRow = ShelfControlsState::PiTextRow;
    using SubmitRow = ShelfControlsState::PiSubmitRow;
    struct Case {
        const char *name;
        ShelfControlsState::PiInput input;
        TextRow text;
        SubmitRow submitRow;
    };
    const PendingInteraction three = piFlow(InteractionKind::question, {open, open, open, submit});
    const PendingInteraction first = piFlow(InteractionKind::question, {open, open, open, submit}, 0);
    const PendingInteraction reviewOpen = piFlow(InteractionKind::reviewSubmit, {answered, open, open, submit});
    const PendingInteraction reviewDone = piFlow(InteractionKind::reviewSubmit, {answered, answered, answered, submit});
    const PendingInteraction single = piFlow(InteractionKind::question, {open, submit});
    const std::vector<Case> cases{
        {"empty answer",
         {three, Phase::idle, false, true, ""},
         {true, 2, true, false, false},
         {true, true, "Submit 3 answers", true, true}},
        {"typed answer",
         {three, Phase::idle, false, true, "  eu-west \n"},
         {true, 2, true, true, true},
         {true, true, "Submit 3 answers", true, true}},
        {"spaces only",
         {three, Phase::idle, false, true, "  \n"},
         {true, 2, true, false, false},
         {true, true, "Submit 3 answers", true, true}},
        {"sending",
         {three, Phase::responding, false, true, "x"},
         {true, 2, false, true, false},
         {true, false, "Submit 3 answers", false, false}},
        {"first question",
         {first, Phase::idle, false, true, ""},
         {true, 2, true, false, false},
         {true, false, "Submit 3 answers", true, true}},
        {"floor not armed: no text row, no Return",
         {three, Phase::idle, true, false, "x"},
         {},
         {true, true, "Submit 3 answers", true, false}},
        {"floor armed",
         {three, Phase::idle, true, true, "x"},
         {true, 2, true, true, true},
         {true, true, "Submit 3 answers", true, false}},
        {"review with unanswered: no text row",
         {reviewOpen, Phase::idle, false, true, ""},
         {},
         {true, true, "Submit anyway (2 unanswered)", true, false}},
        {"review complete",
         {reviewDone, Phase::idle, false, true, ""},
         {},
         {true, true, "Submit 3 answers", true, true}},
        {"one question: no submit row", {single, Phase::idle, false, true, ""}, {true, 2, true, false, false}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShelfControlsState::piTextRow(c.input), c.text);
        EXPECT_EQ(ShelfControlsState::piSubmitRow(c.input), c.submitRow);
    }
}

TEST(ShelfControlsStateTest, TerminalKeyNames)
{
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Arrow Up", "up"},  {"Arrow Down", "down"}, {"Arrow Left", "left"}, {"Arrow Right", "right"},
        {"Return", "enter"}, {"Space", "space"},     {"Escape", "esc"},
    };
    std::vector<std::pair<std::string, std::string>> keys;
    for (const ShelfControlsState::TerminalKey &key : ShelfControlsState::terminalKeys())
        keys.emplace_back(key.title, key.key);
    EXPECT_EQ(keys, expected);
}

} // namespace
} // namespace velquin
