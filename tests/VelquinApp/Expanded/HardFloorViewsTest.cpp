/*
 * Checks the confirmation that asks a person to type a target before a risky command can be
 * approved. The pure texts come first, then the action row, which passes typed text to a fake
 * model, arms on an exact match and sends the chosen intent, and last the view that shows and
 * copies the command. The action row takes its verdict and phase through set(), while the typed
 * text is kept in the model.
 */
#include "Platform/Desktop/ClipboardWriting.h"
#include "VelquinApp/Expanded/ExpandedTestValues.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/WidgetKit/HardFloorActions.h"
#include "VelquinApp/WidgetKit/HardFloorConfirmView.h"
#include "VelquinApp/WidgetKit/HardFloorTexts.h"
#include "VelquinApp/WidgetKit/StyledRunsLabel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace velquin {
namespace {

using namespace test;
using Category = HardFloorVerdict::Category;

// The rule is shorter than the evidence, so a test can tell which of the two a text was built
// from: the context line quotes the rule, and the view shows the evidence.
HardFloorVerdict verdict(Category category, std::string target = "shop-api-prod")
{
    return HardFloorVerdict{
        .category = category, .rule = "vercel --prod", .target = std::move(target), .evidence = "vercel --prod --yes"};
}

// Covers the wording for prompts with and without an approve option, and then the two conditions
// behind the buttons.
TEST(HardFloorTextsTest, HeadingsContextAndRules)
{
    EXPECT_EQ(HardFloorTexts::heading(Category::money), "MONEY · DELIBERATE CONFIRM");
    EXPECT_EQ(HardFloorTexts::heading(Category::production), "PRODUCTION · DELIBERATE CONFIRM");
    EXPECT_EQ(HardFloorTexts::contextLine(verdict(Category::production), std::nullopt),
              "classified production: vercel --prod");
    EXPECT_EQ(HardFloorTexts::contextLine(verdict(Category::security), "/srv/shop"),
              "cwd /srv/shop · classified security: vercel --prod");
    EXPECT_EQ(HardFloorTexts::instructionTail(true), " to arm Approve.");
    EXPECT_EQ(HardFloorTexts::instructionTail(false), " to arm the options.");
    // With an approve option the negative answer is a denial; a choice prompt has nothing to deny,
    // so it is cancelled.
    EXPECT_EQ(HardFloorTexts::denyIntent(true), InteractionResponseIntent::deny());
    EXPECT_EQ(HardFloorTexts::denyIntent(false), InteractionResponseIntent::cancel());

    struct Case {
        bool armed;
        PaneInteractionPhase phase;
        bool actions;
        bool approve;
    };
    // Arming affects only Approve. In the idle phase the other actions work unarmed, and in each
    // of the other phases listed even an armed target enables nothing.
    const std::vector<Case> cases{
        {true, PaneInteractionPhase::idle, true, true},       {false, PaneInteractionPhase::idle, true, false},
        {true, PaneInteractionPhase::reading, false, false},  {true, PaneInteractionPhase::responding, false, false},
        {true, PaneInteractionPhase::settling, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HardFloorTexts::actionsEnabled(c.phase), c.actions);
        EXPECT_EQ(HardFloorTexts::approveEnabled(c.armed, c.phase), c.approve);
    }
}

// Types near misses and then the target, and follows the result into the model and the Approve
// button.
TEST(HardFloorActionsTest, ArmsOnlyOnTheExactTarget)
{
    FakeVadozModel model;
    model.hardFloor = verdict(Category::money, "acct-42");
    HardFloorActions actions(model, model);
    actions.set(*model.hardFloor, true, PaneInteractionPhase::idle);
    actions.show();
    QLineEdit *field = named<QLineEdit>(&actions, "floor-confirm-field");
    QPushButton *approve = named<QPushButton>(&actions, "floor-approve");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Type acct-42"));
    EXPECT_EQ(approve->text(), QStringLiteral("Approve live charge"));

    // Letter case, surrounding spaces and a missing last character all count as a mismatch. The
    // exact target must stay last, because the click after the loop needs the field armed.
    const std::vector<std::pair<QString, bool>> typed{
        {"ACCT-42", false}, {"acct-42 ", false}, {"acct-4", false}, {" acct-42", false}, {"acct-42", true}};
    for (const auto &[text, armed] : typed) {
        // keyClicks adds to what is there, so without clearing the second pass would type onto the
        // first.
        field->clear();
        QTest::keyClicks(field, text);
        EXPECT_EQ(model.floorTyped, text.toStdString());
        EXPECT_EQ(approve->isEnabled(), armed) << text.toStdString();
    }
    named<QPushButton>(&actions, "floor-approve")->click();
    named<QPushButton>(&actions, "floor-clear")->click();
    EXPECT_EQ(model.floorTyped, "");
    EXPECT_FALSE(approve->isEnabled()) << "Clear disarms";
    // Denying needs no arming: the text was just cleared and the intent is still recorded.
    named<QPushButton>(&actions, "floor-deny")->click();
    EXPECT_EQ(model.intents, (std::vector<InteractionResponseIntent>{InteractionResponseIntent::approve(),
                                                                     InteractionResponseIntent::deny()}));
}

// Here the options are outside this row, so Approve is hidden and the status line tells whether
// they are unlocked.
TEST(HardFloorActionsTest, ChoicePromptsCancelAndTheLineTellsTheArmedState)
{
    FakeVadozModel model;
    model.hardFloor = verdict(Category::destructive, "db-main");
    HardFloorActions actions(model, model);
    actions.set(*model.hardFloor, false, PaneInteractionPhase::idle);
    actions.show();
    EXPECT_FALSE(named<QPushButton>(&actions, "floor-approve")->isVisible());
    QLabel *line = named<QLabel>(&actions, "floor-armed-line");
    EXPECT_EQ(line->text(), QStringLiteral("Options stay locked until the target is typed."));
    named<QPushButton>(&actions, "floor-deny")->click();
    EXPECT_EQ(model.intents, (std::vector<InteractionResponseIntent>{InteractionResponseIntent::cancel()}));
    QTest::keyClicks(named<QLineEdit>(&actions, "floor-confirm-field"), QStringLiteral("db-main"));
    EXPECT_EQ(line->text(), QStringLiteral("Armed: pick an option above."));

    // The same verdict is set again with a new phase. The buttons lock while an answer is on its
    // way, but the field stays open for typing.
    actions.set(*model.hardFloor, false, PaneInteractionPhase::responding);
    EXPECT_FALSE(named<QPushButton>(&actions, "floor-deny")->isEnabled()) << "nothing twice while answering";
    EXPECT_TRUE(named<QLineEdit>(&actions, "floor-confirm-field")->isEnabled());
}

// Keeps every write in order, so a test can prove both what was copied and that it was copied
// once.
class RecordingClipboard final : public ClipboardWriting {
public:
    void setText(const std::string &text) override { written.push_back(text); }
    std::vector<std::string> written;
};

TEST(HardFloorConfirmViewTest, ShowsTheEvidenceVerbatimAndCopiesItAlone)
{
    RecordingClipboard clipboard;
    HardFloorConfirmView view(&clipboard);
    HardFloorVerdict floor = verdict(Category::production);
    // Holds tags, a comment and quotes, so that any markup handling or escaping would visibly
    // change the text.
    floor.evidence = "echo '<b>x</b>' <!-- y --> <img src=z>";
    view.set(floor, "pi", std::nullopt, true);
    EXPECT_EQ(view.heading()->text(), QStringLiteral("PRODUCTION · DELIBERATE CONFIRM"));
    EXPECT_EQ(view.evidence()->text(), QString::fromStdString(floor.evidence));
    // Equal text is not enough, since a label set to rich text returns the same string but draws
    // it as markup.
    EXPECT_EQ(view.evidence()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.instruction()->text(),
              QStringLiteral("No one-tap and no Enter shortcut. Type shop-api-prod to arm Approve."));
    named<QPushButton>(&view, "floor-copy-command")->click();
    // One entry with the bare evidence: no heading, context or added line break goes to the
    // clipboard with it.
    EXPECT_EQ(clipboard.written, std::vector<std::string>{floor.evidence});
}

} // namespace
} // namespace velquin
