#include "VelquinApp/AskDetail/ChoiceRowState.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

InteractionDisplayChoice displayChoice(std::int64_t index, bool selected = false,
                                       std::optional<bool> checked = std::nullopt,
                                       InteractionChoiceKind kind = InteractionChoiceKind::option)
{
    return InteractionDisplayChoice{.index = index,
                                    .kind = kind,
                                    .label = "Yes",
                                    .description = std::nullopt,
                                    .shortcutKeys = {},
                                    .isSelected = selected,
                                    .isChecked = checked};
}

ChoiceRowContext actionable(std::optional<std::string> preview = std::nullopt)
{
    return {true, std::move(preview), PaneInteractionPhase::idle, false, true};
}

TEST(ChoiceRowState, ClickSendsTickThenPreviewThenSelect)
{
    using Intent = InteractionResponseIntent;
    struct Case {
        const char *name;
        InteractionDisplayChoice choice;
        ChoiceRowContext context;
        Intent intent;
        std::string toolTip;
    };
    const Case cases[] = {
        {"unticked multi-select row", displayChoice(2, false, false), actionable(), Intent::setChoice(2, true),
         "Choose Yes"},
        {"ticked multi-select row, even with a preview", displayChoice(2, true, true), actionable("diff"),
         Intent::setChoice(2, false), "Preview Yes without submitting"},
        {"prompt with a preview", displayChoice(1), actionable("diff"), Intent::previewChoice(1),
         "Preview Yes without submitting"},
        {"plain prompt", displayChoice(0), actionable(), Intent::selectChoice(0), "Choose Yes"},
        {"a cancel choice clicks like an option", displayChoice(3, false, std::nullopt, InteractionChoiceKind::cancel),
         actionable(), Intent::selectChoice(3), "Choose Yes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChoiceRowState row = choiceRowState(c.choice, c.context, std::nullopt);
        EXPECT_EQ(row.kind, ChoiceRowState::Kind::button);
        EXPECT_EQ(row.clickIntent, c.intent);
        EXPECT_EQ(row.toolTip, c.toolTip);
        EXPECT_EQ(row.identifier, "interaction-choice-" + std::to_string(c.choice.index));
    }
}

TEST(ChoiceRowState, KindAndDisabledState)
{
    struct Case {
        const char *name;
        InteractionChoiceKind kind;
        ChoiceRowContext context;
        ChoiceRowState::Kind rowKind;
        bool disabled;
    };
    const Case cases[] = {
        {"actionable, idle",
         InteractionChoiceKind::option,
         {true, std::nullopt, PaneInteractionPhase::idle, false, true},
         ChoiceRowState::Kind::button,
         false},
        {"reading",
         InteractionChoiceKind::option,
         {true, std::nullopt, PaneInteractionPhase::reading, false, true},
         ChoiceRowState::Kind::button,
         true},
        {"unarmed floor",
         InteractionChoiceKind::option,
         {true, std::nullopt, PaneInteractionPhase::idle, true, false},
         ChoiceRowState::Kind::button,
         true},
        {"armed floor",
         InteractionChoiceKind::option,
         {true, std::nullopt, PaneInteractionPhase::idle, true, true},
         ChoiceRowState::Kind::button,
         false},
        {"not actionable",
         InteractionChoiceKind::option,
         {false, std::nullopt, PaneInteractionPhase::idle, false, true},
         ChoiceRowState::Kind::staticRow,
         false},
        {"text entry",
         InteractionChoiceKind::textEntry,
         {true, std::nullopt, PaneInteractionPhase::idle, false, true},
         ChoiceRowState::Kind::textEntry,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChoiceRowState row = choiceRowState(displayChoice(0, false, std::nullopt, c.kind), c.context, "Alt+1");
        EXPECT_EQ(row.kind, c.rowKind);
        EXPECT_EQ(row.isDisabled, c.disabled);
        const bool isButton = c.rowKind == ChoiceRowState::Kind::button;
        EXPECT_EQ(row.identifier.has_value(), isButton);
        EXPECT_EQ(row.toolTip.has_value(), isButton);
        EXPECT_EQ(row.clickIntent.has_value(), isButton);
    }
}

TEST(ChoiceRowState, ARowIsDimmedWhileItsPromptSettlesAndStillTakesThePress)
{
    ChoiceRowContext context{true, std::nullopt, PaneInteractionPhase::idle, false, true};
    EXPECT_FALSE(choiceRowState(displayChoice(0), context, std::nullopt).isDimmed);
    context.settling = true;
    const ChoiceRowState settling = choiceRowState(displayChoice(0), context, std::nullopt);
    EXPECT_TRUE(settling.isDimmed);
    EXPECT_FALSE(settling.isDisabled) << "the press goes on to the gate, which refuses a prompt never shown";
    context = {true, std::nullopt, PaneInteractionPhase::responding, false, true};
    EXPECT_TRUE(choiceRowState(displayChoice(0), context, std::nullopt).isDimmed) << "a disabled row looks it";
}

TEST(ChoiceRowState, ADecliningRowStaysOpenUnderAnUnarmedFloor)
{
    const ChoiceRowContext unarmed{true, std::nullopt, PaneInteractionPhase::idle, true, false};
    InteractionDisplayChoice no = displayChoice(2);
    no.label = "No, and tell Claude what to do differently";
    EXPECT_FALSE(choiceRowState(no, unarmed, std::nullopt).isDisabled);
    EXPECT_TRUE(choiceRowState(displayChoice(0), unarmed, std::nullopt).isDisabled);
}

TEST(ChoiceRowState, TrailingTagAndPreview)
{
    struct Case {
        const char *name;
        InteractionDisplayChoice choice;
        ChoiceRowContext context;
        std::optional<std::string> shortcut;
        std::optional<std::string> tag;
        std::optional<std::string> preview;
    };
    const Case cases[] = {
        {"selected row of a preview prompt", displayChoice(0, true), actionable("+ new line"), "Alt+1", "Selected",
         "+ new line"},
        {"other row of a preview prompt", displayChoice(1), actionable("+ new line"), "Alt+2", "Preview", std::nullopt},
        {"empty preview text shows no preview", displayChoice(0, true), actionable(""), std::nullopt, "Selected",
         std::nullopt},
        {"shortcut of the ninth choice", displayChoice(8), actionable(), "Alt+9", "Alt+9", std::nullopt},
        {"no shortcut tag from the tenth", displayChoice(9), actionable(), "Alt+0", std::nullopt, std::nullopt},
        {"no tag on a static row",
         displayChoice(0),
         {false, "x", PaneInteractionPhase::idle, false, true},
         "Alt+1",
         std::nullopt,
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChoiceRowState row = choiceRowState(c.choice, c.context, c.shortcut);
        EXPECT_EQ(row.tagText, c.tag);
        EXPECT_EQ(row.previewText, c.preview);
    }
}

TEST(ChoiceRowState, LooksAndSpokenLabel)
{
    InteractionDisplayChoice choice = displayChoice(0, true);
    choice.description = "first\nsecond";
    ChoiceRowState row = choiceRowState(choice, actionable(), std::nullopt);
    EXPECT_EQ(row.number, "1.");
    EXPECT_TRUE(row.outlined);
    EXPECT_TRUE(row.descriptionMonospaced);
    EXPECT_FALSE(row.descriptionSelectable);
    EXPECT_EQ(row.accessibleLabel, "Option 1, Yes");

    choice.description = "one line";
    row = choiceRowState(choice, {false, "p", PaneInteractionPhase::idle, false, true}, std::nullopt);
    EXPECT_FALSE(row.descriptionMonospaced);
    EXPECT_TRUE(row.descriptionSelectable);
    EXPECT_EQ(row.accessibleLabel, "Preview option 1, Yes, without submitting");
}

TEST(ChoiceRowState, FillPrefersTickThenSelectionThenHover)
{
    struct Case {
        const char *name;
        InteractionDisplayChoice choice;
        std::optional<std::int64_t> hovered;
        AskDetailTone fill;
    };
    const Case cases[] = {
        {"ticked under the cursor", displayChoice(1, true, true), 1, {AskDetailColour::done, 0.18}},
        {"selected and hovered", displayChoice(1, true), 1, {AskDetailColour::selected}},
        {"hovered", displayChoice(1), 1, {AskDetailColour::hover}},
        {"another row hovered", displayChoice(1), 2, {AskDetailColour::elevated}},
        {"unticked", displayChoice(1, false, false), std::nullopt, {AskDetailColour::elevated}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choiceRowFill(choiceRowState(c.choice, actionable(), std::nullopt), c.hovered), c.fill);
    }
}

TEST(TextEntryState, SubmitJudgesTheRawDraftAndSendsItTrimmed)
{
    struct Case {
        const char *name;
        PaneInteractionPhase phase;
        std::string draft;
        bool field;
        bool submit;
        std::optional<std::string> sent;
        // The prompt has not been on the screen for the settle time yet.
        bool promptSettling = false;
    };
    const Case cases[] = {
        {"padded yes", PaneInteractionPhase::idle, "  yes \n", true, true, "yes"},
        {"only spaces", PaneInteractionPhase::idle, "   ", true, true, std::nullopt},
        {"empty", PaneInteractionPhase::idle, "", true, false, std::nullopt},
        {"reading", PaneInteractionPhase::reading, "yes", false, false, "yes"},
        {"responding", PaneInteractionPhase::responding, "yes", false, false, "yes"},
        {"settling", PaneInteractionPhase::settling, "yes", false, false, "yes"},
        {"a prompt still settling takes a draft, no Submit", PaneInteractionPhase::idle, "yes", true, false, "yes",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textEntryState(c.phase, c.draft, c.promptSettling), (TextEntryState{c.field, c.submit}));
        EXPECT_EQ(submittableText(c.draft), c.sent);
    }
}

} // namespace
} // namespace velquin
