/*
 * Drives the ask detail view with fake prompts and with recorded agent screens, and checks what it
 * draws and what it sends. A test fills an InteractionDetailInput, places the view in a CardFrame,
 * then clicks, types or hands in a new input with setInput. Answers come out as intents, which the
 * fake model records in the order they arrive, and copied text lands in the fake clipboard. Two
 * layouts are covered: plain rows named "interaction-choice-N", and, when the input carries a
 * recommended order, question flow buttons named "pi-choice-N". N is the choice's index in the
 * prompt, whatever its place on the card. Several tests also save pictures to the output folder
 * for a person to look at.
 */
#include "VelquinApp/AskDetail/InteractionDetailView.h"

#include "HerdrClient/Interaction/PublishedAskInteractionProvider.h"
#include "HerdrClient/Prompts/ClaudeScreenAdapter.h"
#include "HerdrClient/Prompts/CodexScreenAdapter.h"
#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Prompts/PiScreenAdapter.h"
#include "HerdrClient/Support/Text/BoundedLines.h"
#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/AskDetailTestValues.h"
#include "VelquinApp/AskDetail/AskDetailWidgetSupport.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <memory>

namespace velquin {
namespace {

using test::click;
using test::detailPrompt;
using test::named;
using test::option;
using Intent = InteractionResponseIntent;

// Googletest builds a new fixture for each test, so the model and the clipboard start fresh there.
// Inside one test they live on from case to case, which is why the loops below clear the model's
// records themselves.
class InteractionDetailViewTest : public ::testing::Test {
protected:
    // Replaces whatever view the test had on show. The raw pointer goes to the new frame and
    // nothing in this class deletes it, so treat the returned reference, and any widget looked up
    // through it, as good until the next call of show and no longer.
    InteractionDetailView &show(InteractionDetailInput input)
    {
        frame.reset();
        // The model is passed twice: first as the state the view reads, then as the receiver of
        // its commands. With the model in the second place an intent is recorded directly, with no
        // gate between. The settling text entry test needs a gate there and so builds its view by
        // hand.
        auto *view = new InteractionDetailView(model, model, clipboard, std::move(input));
        frame = std::make_unique<test::CardFrame>(view);
        return *view;
    }
    InteractionDetailView &show(PendingInteraction prompt, PaneInteractionPhase phase = PaneInteractionPhase::idle)
    {
        // The defaults describe the simplest card: no recommended order, which gives plain rows,
        // and no floor, so nothing holds the rows back but the phase. A test that needs either one
        // uses the other overload.
        return show(InteractionDetailInput{.interaction = std::move(prompt),
                                           .phase = phase,
                                           .recommended = std::nullopt,
                                           .floor = std::nullopt,
                                           .floorArmed = true});
    }

    // The model and the clipboard are declared before the frame because members are destroyed in
    // reverse order: the frame goes first, while the objects its view refers to still exist.
    // Moving the frame above them would turn that round.
    test::FakeVadozModel model;
    test::FakeClipboard clipboard;
    std::unique_ptr<test::CardFrame> frame;
};

// Gives choices 0, 1 and 2. Most tests answer with index 1, "Self-hosted", since a view that
// mistakenly sent the first or the last choice would then be caught.
PendingInteraction threeChoices(InteractionKind kind = InteractionKind::question)
{
    return detailPrompt(kind, "Which runner?", {option("Hosted"), option("Self-hosted"), option("Both")});
}

// Clicks the same row, choice 1, under four prompt states. The row itself never changes; the
// prompt's capabilities and presentation decide whether the click picks, ticks, unticks or
// previews.
TEST_F(InteractionDetailViewTest, EachRowClickSendsOneIntent)
{
    struct Case {
        const char *name;
        std::function<void(PendingInteraction &)> change;
        Intent expected;
    };
    const std::vector<Case> cases = {
        {"plain prompt picks", [](PendingInteraction &) {}, Intent::selectChoice(1)},
        {"multi-select ticks",
         [](PendingInteraction &p) {
             p.capabilities = {InteractionCapability::selectMany};
             // The second argument is the set of ticked choices. Here it holds 0, so choice 1 is
             // unticked and a click must ask for setChoice(1, true). The next case puts 1 in the
             // set, and the same click must ask for false: the view sends the state wanted, not a
             // bare toggle.
             p.presentation =
                 InteractionPresentation(0, {0}, std::nullopt, InteractionMechanism::multiSelect, std::nullopt);
         },
         Intent::setChoice(1, true)},
        {"multi-select unticks",
         [](PendingInteraction &p) {
             p.capabilities = {InteractionCapability::selectMany};
             p.presentation =
                 InteractionPresentation(0, {1}, std::nullopt, InteractionMechanism::multiSelect, std::nullopt);
         },
         Intent::setChoice(1, false)},
        {"preview moves the highlight",
         [](PendingInteraction &p) {
             // A preview text together with arrow navigation turns a click into previewChoice. The
             // agent's highlight moves to the row and the prompt is not answered yet, unlike the
             // plain case, where the click selects at once.
             p.presentation =
                 InteractionPresentation(0, {}, std::nullopt, InteractionMechanism::arrowNavigate, "a preview");
         },
         Intent::previewChoice(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.intents.clear();
        // Each case changes its own new prompt, so the capabilities set by one case cannot leak
        // into the next.
        PendingInteraction prompt = threeChoices();
        c.change(prompt);
        InteractionDetailView &view = show(prompt);
        QAbstractButton *row = named(&view, "interaction-choice-1");
        ASSERT_NE(row, nullptr);
        // A person clicks on the row's text; the whole row takes the click.
        QLabel *label = nullptr;
        // A row can hold more labels than the one with the choice's text, so the label is found by
        // its text and not taken as the first child.
        for (QLabel *candidate : row->findChildren<QLabel *>()) {
            if (candidate->text() == QStringLiteral("Self-hosted"))
                label = candidate;
        }
        ASSERT_NE(label, nullptr);
        click(label);
        // Comparing the whole list, not just its last entry, also fails the test if one click
        // sends two intents, for instance one from the label and one from the row.
        EXPECT_EQ(model.intents, std::vector<Intent>{c.expected});
    }
}

// Two separate things switch the rows off: a phase in which an answer is already under way, and a
// floor that is present but not armed. The table changes one of them at a time against the idle
// case.
TEST_F(InteractionDetailViewTest, RowsAreDisabledWhileBusyOrUnderAnUnarmedFloor)
{
    struct Case {
        const char *name;
        PaneInteractionPhase phase;
        bool floor;
        bool armed;
        bool enabled;
    };
    // The last two cases differ in the armed flag alone, which shows that a floor by itself does
    // not disable the rows. In the first two there is no floor, so the flag being true has no part
    // in the result.
    const Case cases[] = {
        {"idle", PaneInteractionPhase::idle, false, true, true},
        {"responding", PaneInteractionPhase::responding, false, true, false},
        {"unarmed floor", PaneInteractionPhase::idle, true, false, false},
        {"armed floor", PaneInteractionPhase::idle, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.intents.clear();
        // The fields are given by position: prompt, phase, recommended order, floor, armed. The
        // conditional needs its explicit optional type, since a verdict and nullopt have no common
        // type of their own.
        InteractionDetailView &view =
            show({threeChoices(), c.phase, std::nullopt,
                  c.floor ? std::optional<HardFloorVerdict>(test::productionFloor()) : std::nullopt, c.armed});
        QAbstractButton *row = named(&view, "interaction-choice-0");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->isEnabled(), c.enabled);
        // The click is made in the disabled cases too. Looking disabled is not enough; the press
        // must also leave the list of intents empty.
        click(row);
        EXPECT_EQ(model.intents.size(), c.enabled ? 1U : 0U);
    }
}

// For an approval under a floor the view gives way to a confirm panel that the caller supplies.
// The test goes there and back on one view, to show that the panel, the command card and the rows
// change places by input alone.
TEST_F(InteractionDetailViewTest, ApprovalUnderAFloorShowsTheCallersPanelInsteadOfRows)
{
    PendingInteraction prompt = threeChoices(InteractionKind::approval);
    // The three fields are the environment, the reason and the command. The first two are left out
    // here, so the command is all the evidence the card would have to show.
    prompt.contentEvidence = InteractionCommandEvidence{std::nullopt, std::nullopt, "kubectl apply -f prod.yaml"};
    // The panel's evidence is the whole command: it takes the card's place.
    HardFloorVerdict floor = test::productionFloor();
    // This is set to exactly the command in the prompt's evidence. With both equal, a card beside
    // the panel would show the same text twice, and the test expects it to be gone.
    floor.evidence = "kubectl apply -f prod.yaml";
    InteractionDetailView &view = show({prompt, PaneInteractionPhase::idle, std::nullopt, floor, false});
    auto *panel = new QLabel(QStringLiteral("type deploy prod"));
    panel->setObjectName(QStringLiteral("floor-panel"));
    view.setFloorConfirm(panel);
    // The panel is added after the frame was built, so the frame is fitted again before visibility
    // is checked.
    frame->fit();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(named(&view, "interaction-choice-0"), nullptr);
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("interaction-command-card")), nullptr);

    // The same view, the floor gone: the panel hides, the card and rows come back.
    view.setInput({prompt, PaneInteractionPhase::idle, std::nullopt, std::nullopt, true});
    EXPECT_FALSE(panel->isVisible());
    EXPECT_NE(view.findChild<QWidget *>(QStringLiteral("interaction-command-card")), nullptr);
    EXPECT_NE(named(&view, "interaction-choice-0"), nullptr);
}

TEST_F(InteractionDetailViewTest, TextEntryRowEditsTheDraftAndSubmitsItTrimmed)
{
    PendingInteraction prompt =
        detailPrompt(InteractionKind::question, "Name?",
                     {option("Default"), option("Type something", std::nullopt, InteractionChoiceKind::textEntry)});
    // The row needs both parts: a choice of the textEntry kind, which says where the field stands,
    // and this capability on the prompt, which says that typed text can be sent at all.
    prompt.capabilities.insert(InteractionCapability::enterText);
    InteractionDetailView &view = show(prompt);
    auto *field = named<QLineEdit>(&view, "interaction-text-field");
    auto *submit = named<QPushButton>(&view, "interaction-text-submit");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(submit, nullptr);
    EXPECT_EQ(named(&view, "interaction-choice-1"), nullptr) << "a text entry row is no button";
    // No draft has been typed yet, and an empty draft keeps Submit off. Compare the draft of three
    // spaces further down, which does enable it.
    EXPECT_FALSE(submit->isEnabled());

    QTest::keyClicks(field, QStringLiteral("  yes"));
    // Typing goes through to the model's reply text as it is, leading spaces included. Trimming
    // belongs to the moment of submitting, so the field does not change under the person's hands.
    EXPECT_EQ(model.reply, "  yes");
    // The draft is now changed from the model's side, with a line break that typing into a
    // one-line field would not give. Submit must follow the model's draft and not just the field's
    // own edits.
    model.setReplyText("  yes \n");
    EXPECT_TRUE(submit->isEnabled());
    click(submit);
    // "  yes \n" loses its two leading spaces, the trailing space and the line break, and goes out
    // as "yes". The 1 is the text entry row's index in the prompt.
    EXPECT_EQ(model.intents, std::vector<Intent>{Intent::submitChoiceText(1, "yes")});

    model.intents.clear();
    model.setReplyText("   ");
    EXPECT_TRUE(submit->isEnabled()) << "only spaces still enable Submit";
    // Submit and Return are both tried, because each is a way to send the draft. Three spaces trim
    // to nothing, and neither way may send an empty answer.
    click(submit);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(model.intents.empty());

    model.setReplyText("blue");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(model.intents, std::vector<Intent>{Intent::submitChoiceText(1, "blue")});

    // While the answer is under way the field is read-only and Submit is off.
    InteractionDetailView &busy = show(prompt, PaneInteractionPhase::settling);
    EXPECT_FALSE(named<QLineEdit>(&busy, "interaction-text-field")->isEnabled());
    EXPECT_FALSE(named<QPushButton>(&busy, "interaction-text-submit")->isEnabled());
}

// A typed answer to a prompt that has just reached the screen: the field keeps taking the draft,
// Submit is drawn off where it stands, and Return stops at the gate. Settled, both answer.
TEST_F(InteractionDetailViewTest, ASettlingTextEntryRowTakesADraftButSubmitsNothing)
{
    // The same prompt as in the test above, but now a gate stands between the view and the model,
    // so the test can tell apart what the view draws from what gets through to the model.
    PendingInteraction prompt =
        detailPrompt(InteractionKind::question, "Name?",
                     {option("Default"), option("Type something", std::nullopt, InteractionChoiceKind::textEntry)});
    prompt.capabilities.insert(InteractionCapability::enterText);
    test::SettlingJudge judge(model);
    // The gate takes the view's commands and passes on to the model those it lets through. An
    // intent in model.intents has therefore passed the gate, which makes an empty list meaningful
    // here.
    PressedCardCommands gate(model, model, judge);
    // Settling is held in two places: in the model, and in the input, which tells the view how to
    // draw. The test sets both and later clears both, because changing one alone would leave the
    // drawing and the gate in disagreement.
    model.settling = true;
    InteractionDetailInput input{.interaction = prompt,
                                 .phase = PaneInteractionPhase::idle,
                                 .recommended = std::nullopt,
                                 .floor = std::nullopt,
                                 .settling = true};
    frame.reset();
    // Built by hand and not through show, since show would pass the model as the receiver of
    // commands and the gate would be left out.
    auto *view = new InteractionDetailView(model, gate, clipboard, input);
    frame = std::make_unique<test::CardFrame>(view);
    auto *field = named<QLineEdit>(view, "interaction-text-field");
    auto *submit = named<QPushButton>(view, "interaction-text-submit");
    ASSERT_TRUE(field && submit);
    // Kept to compare after settling. The button may change its look but not its place, or a
    // person aiming at it would miss.
    const QRect place = submit->geometry();

    QTest::keyClicks(field, QStringLiteral("blue"));
    EXPECT_EQ(model.reply, "blue") << "the draft is kept while the prompt settles";
    // Makes the view take up the model's state again, so the checks that follow see what it draws
    // with a draft present. Submit must stay off because of settling, not because the draft is
    // empty.
    model.notify();
    EXPECT_TRUE(field->isEnabled());
    EXPECT_FALSE(submit->isEnabled()) << "Submit is drawn off";
    const QImage settling = frame->picture();
    EXPECT_TRUE(settling.save(test::askDetailOutputFolder() + "/text-entry-settling.png"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(model.intents.empty()) << "Return stops at the gate";
    // The stopped Return is also not noted as a refusal: neither the model nor the judge has
    // anything on record from it.
    EXPECT_TRUE(judge.refused.empty());

    model.settling = false;
    input.settling = false;
    view->setInput(input);
    model.notify();
    // Both widgets are looked up again, because setInput is free to build the rows anew and the
    // old pointers might then lead nowhere.
    field = named<QLineEdit>(view, "interaction-text-field");
    submit = named<QPushButton>(view, "interaction-text-submit");
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(submit->geometry(), place) << "no layout jump";
    EXPECT_NE(frame->picture(), settling) << "Submit looked off while settling";
    QTest::keyClick(field, Qt::Key_Return);
    // "blue" was typed before the prompt settled and is not typed again. Its arrival shows that
    // the draft outlived the change of input.
    EXPECT_EQ(model.intents, std::vector<Intent>{Intent::submitChoiceText(1, "blue")});
}

// Step dots count from 0 in the intent and from 1 in the name read aloud: the third step is
// "interaction-step-2", sends navigateToStep(2) and is announced as "Step 3, Submit".
TEST_F(InteractionDetailViewTest, StepDotsNavigate)
{
    PendingInteraction prompt = threeChoices();
    prompt.steps = {{"Scope", true, false}, {"Tests", false, false}, {"Submit", false, true}};
    // Having steps in the prompt is one thing and being able to move between them another; this
    // capability states the second.
    prompt.capabilities.insert(InteractionCapability::navigateSteps);
    InteractionDetailView &view = show(prompt);
    QAbstractButton *dot = named(&view, "interaction-step-2");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->size(), QSize(14, 14));
    EXPECT_EQ(dot->accessibleName(), QStringLiteral("Step 3, Submit"));
    // A click near the corner of the square still counts.
    QTest::mouseClick(dot, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(model.intents, std::vector<Intent>{Intent::navigateToStep(2)});
}

// When the pointer moves between rows, the old row's Leave may arrive after the new row's Enter.
// The view must clear the hover on a Leave only if that row is still the hovered one; otherwise
// the late event would wipe the new row's tint.
TEST_F(InteractionDetailViewTest, HoverTintFollowsTheLastRowEntered)
{
    InteractionDetailView &view = show(threeChoices());
    auto *first = named(&view, "interaction-choice-0")->findChild<RoundedPanel *>();
    auto *second = named(&view, "interaction-choice-1")->findChild<RoundedPanel *>();
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    // sendEvent delivers at once and straight to the widget, so the test fixes the order of events
    // itself and needs no real pointer.
    QApplication::sendEvent(first, &enter);
    EXPECT_EQ(view.hoveredChoiceIndex(), 0);
    EXPECT_EQ(first->fill(), VadozPalette::hover());
    QApplication::sendEvent(second, &enter);
    QApplication::sendEvent(first, &leave); // reported late
    EXPECT_EQ(view.hoveredChoiceIndex(), 1);
    EXPECT_EQ(first->fill(), VadozPalette::elevated());
    EXPECT_EQ(second->fill(), VadozPalette::hover());
    QApplication::sendEvent(second, &leave);
    // The hovered index is an optional, and empty means no row. Index 0 is a real row, so a plain
    // number with 0 for "none" would not do.
    EXPECT_FALSE(view.hoveredChoiceIndex());
}

// In the question flow the buttons stand in the recommended order, while names and answers keep
// the prompt's own indices. Mixing the two up would send a wrong answer that still looks plausible
// on the screen.
TEST_F(InteractionDetailViewTest, QuestionFlowButtonsAnswerByPromptIndexAndReturnTakesTheRecommended)
{
    // Shortcuts are keyed by prompt index: 0 is shown with 1, and 2 with 3. Choice 1 has none on
    // purpose, so a button without a shortcut is drawn as well.
    model.choiceShortcuts = {{0, "\u2325\u23181"}, {2, "\u2325\u23183"}};
    // orderOf({2, 0, 1}, 2) puts choice 2 first, then 0, then 1, and names 2 as the recommended
    // one.
    InteractionDetailInput input{threeChoices(), PaneInteractionPhase::idle, test::orderOf({2, 0, 1}, 2), std::nullopt,
                                 true};
    InteractionDetailView &view = show(input);
    QAbstractButton *first = named(&view, "pi-choice-2");
    ASSERT_NE(first, nullptr);
    auto *layout = first->parentWidget()->layout();
    EXPECT_LT(layout->indexOf(first), layout->indexOf(named(&view, "pi-choice-0"))) << "recommended first";
    EXPECT_NE(first->findChild<QWidget *>(QStringLiteral("pi-choice-recommended")), nullptr);
    click(named(&view, "pi-choice-1"));
    QTest::keyClick(&view, Qt::Key_Return);
    // Choice 1 is drawn in the third place, yet its click sends 1. Return sends 2, the recommended
    // choice, although that one is drawn first. An answer by place on the card would have given 2
    // and 0.
    EXPECT_EQ(model.intents, (std::vector<Intent>{Intent::selectChoice(1), Intent::selectChoice(2)}));

    // Under a floor that is not armed: nothing recommended, nothing enabled, Return does nothing.
    model.intents.clear();
    input.floor = test::productionFloor();
    input.floorArmed = false;
    // The same view gets the floor through setInput, so marks that were already drawn, the
    // recommended mark and the shortcuts, must be taken away and not merely left out of a new
    // view.
    view.setInput(input);
    EXPECT_FALSE(named(&view, "pi-choice-2")->isEnabled());
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("pi-choice-recommended")), nullptr);
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("pi-choice-shortcut")), nullptr);
    click(named(&view, "pi-choice-2"));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(model.intents.empty());
}

// A prompt new on the screen: its rows are drawn disabled in place, Return takes none, and a press
// still goes on, for the model's gate to judge (it refuses one aimed at a prompt never shown).
TEST_F(InteractionDetailViewTest, ASettlingPromptIsDrawnDimmedInPlaceAndReturnTakesNone)
{
    // Nine choices make the question flow card much taller than the plain one, so a jump in the
    // layout on settling would have many rows in which to show itself.
    std::vector<InteractionChoice> many;
    for (const char *label :
         {"Run the whole suite", "Only the unit tests", "Only the failing tests", "Skip the tests",
          "Run them in the background", "Ask me later", "Use the last run", "Run the linters", "Something else"})
        many.push_back(option(label));
    struct Case {
        const char *file;
        InteractionDetailInput input;
        const char *row;
    };
    const Case cases[] = {
        {"settle-plain",
         {threeChoices(), PaneInteractionPhase::idle, std::nullopt, std::nullopt},
         "interaction-choice-1"},
        {"settle-question-flow",
         {detailPrompt(InteractionKind::question, "Which tests run before the deploy?", many),
          PaneInteractionPhase::idle, test::orderOf({2, 0, 1, 3, 4, 5, 6, 7, 8}, 2), std::nullopt},
         "pi-choice-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        InteractionDetailInput input = c.input;
        // Set here for both cases alike, after the copy. The table holds the settled form, and the
        // two pictures of a case then differ in this flag alone.
        input.settling = true;
        InteractionDetailView &view = show(input);
        QAbstractButton *row = named(&view, c.row);
        ASSERT_NE(row, nullptr);
        const QRect settlingGeometry = row->geometry();
        const QImage settling = frame->picture();
        EXPECT_TRUE(settling.save(test::askDetailOutputFolder() + "/" + c.file + "-settling.png"));
        model.intents.clear();
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_TRUE(model.intents.empty()) << "Return answers no settling prompt";
        click(row);
        // This is where settling differs from a busy phase or an unarmed floor, under which a
        // click sends nothing. Here the rows look disabled but the press is still passed on. The
        // fixture's model stands in the gate's place, so the press shows up as one intent.
        EXPECT_EQ(model.intents.size(), 1u) << "the press goes on to the gate";

        input.settling = false;
        view.setInput(input);
        const QImage settled = frame->picture();
        EXPECT_TRUE(settled.save(test::askDetailOutputFolder() + "/" + c.file + "-settled.png"));
        // The row is looked up anew by name and must have the same rectangle. Together with the
        // equal picture size below, this shows that dimming changes colours and not measurements.
        EXPECT_EQ(named(&view, c.row)->geometry(), settlingGeometry) << "no layout jump";
        EXPECT_EQ(settled.size(), settling.size());
        EXPECT_NE(settled, settling) << "the settling rows look disabled";
    }
}

// The pane is read again while a person holds the mouse button on a row: the prompt is the same,
// read at a later pane revision with other screen text around it. The rows stay, so the release
// ends the click the press began; and a prompt that settles meanwhile keeps its rows too.
TEST_F(InteractionDetailViewTest, APressUnderWayLandsWhileTheSamePromptIsReadAgain)
{
    struct Case {
        const char *name;
        InteractionDetailInput input;
        const char *row;
    };
    const Case cases[] = {
        {"plain",
         {threeChoices(InteractionKind::approval), PaneInteractionPhase::idle, std::nullopt, std::nullopt},
         "interaction-choice-1"},
        {"question flow",
         {threeChoices(), PaneInteractionPhase::idle, test::orderOf({2, 0, 1}, 2), std::nullopt},
         "pi-choice-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.intents.clear();
        InteractionDetailInput input = c.input;
        input.interaction.evidence.paneRevision = 41;
        input.interaction.evidence.capturedText = "the screen at revision 41";
        input.settling = true;
        InteractionDetailView &view = show(input);
        // A QPointer turns null when its widget is destroyed. Comparing it with a fresh lookup
        // shows whether the view kept the very same button or put a new one of the same name in
        // its place.
        QPointer<QAbstractButton> row = named(&view, c.row);
        ASSERT_NE(row, nullptr);
        // Pressed and released through the window, as the pointer's events come.
        QWindow *window = frame->windowHandle();
        // The point is worked out once, in the frame's coordinates, and serves for press and
        // release alike. That is sound because neither change of input moves the rows.
        const QPoint at = row->mapTo(frame.get(), row->rect().center());

        input.settling = false;
        view.setInput(input);
        EXPECT_EQ(named(&view, c.row), row) << "a settled prompt keeps its rows";
        // The order matters from here on: press, new input, release. A button sends its click on
        // the release, so if setInput destroyed it in between, the click would be lost.
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        input.interaction.evidence.paneRevision = 42;
        input.interaction.evidence.capturedText = "the screen at revision 42, a clock ticked";
        view.setInput(input);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        EXPECT_EQ(named(&view, c.row), row) << "the re-read kept the row";
        EXPECT_EQ(model.intents, std::vector<Intent>{Intent::selectChoice(1)}) << "the click landed";
        // Keeping the rows must not mean ignoring the input. The view has to hold revision 42 and
        // its text afterwards, or a later answer would be tied to the old reading.
        EXPECT_EQ(view.input(), input);
    }
}

// The rows are built anew while a person holds the mouse button on one: the agent put another
// prompt there, or redrew the same one otherwise. The release on the new row still ends the click,
// and the click answers the prompt the press was made on, for the model's gate to judge; a release
// elsewhere answers nothing.
TEST_F(InteractionDetailViewTest, APressUnderWayLandsOnThePromptItWasMadeOnWhenTheRowsAreBuiltAnew)
{
    // Same title and same choices as the prompt before it, but with a header added. That is enough
    // to have the rows built anew, unlike a change of pane revision or captured text, which the
    // test above shows to keep them.
    PendingInteraction redrawn = threeChoices(InteractionKind::approval);
    redrawn.header = "Runner";
    struct Case {
        const char *name;
        InteractionDetailInput before;
        PendingInteraction after;
        const char *row;
    };
    const Case cases[] = {
        {"another prompt",
         {threeChoices(InteractionKind::approval), PaneInteractionPhase::idle, std::nullopt, std::nullopt},
         detailPrompt(InteractionKind::approval, "Which region?", {option("eu"), option("us"), option("ap")}),
         "interaction-choice-1"},
        {"another prompt, question flow",
         {threeChoices(), PaneInteractionPhase::idle, test::orderOf({2, 0, 1}, 2), std::nullopt},
         detailPrompt(InteractionKind::question, "Which region?", {option("eu"), option("us"), option("ap")}),
         "pi-choice-1"},
        {"the same prompt drawn otherwise",
         {threeChoices(InteractionKind::approval), PaneInteractionPhase::idle, std::nullopt, std::nullopt},
         redrawn,
         "interaction-choice-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice, once with the release where the press was and once on the title.
        // Without the second run, a view that answered on any release at all would pass.
        for (const bool releasedOnTheRow : {true, false}) {
            model.intents.clear();
            // drawnPrompts records, beside each intent, the prompt that the view says it was drawn
            // for. It is cleared together with the intents so that the two lists stay in step.
            model.drawnPrompts.clear();
            InteractionDetailView &view = show(c.before);
            QPointer<QAbstractButton> row = named(&view, c.row);
            ASSERT_NE(row, nullptr);
            QWindow *window = frame->windowHandle();
            const QPoint at = row->mapTo(frame.get(), row->rect().center());
            const QWidget *title = view.findChild<QWidget *>(QStringLiteral("interaction-title"));
            ASSERT_NE(title, nullptr);
            // Taken before the input changes, while the title looked up above certainly exists.
            // Later the point is used as a bare position in the window, whatever is drawn there by
            // then.
            const QPoint elsewhere = title->mapTo(frame.get(), QPoint(2, 2));

            QTest::mousePress(window, Qt::LeftButton, {}, at);
            InteractionDetailInput after = c.before;
            after.interaction = c.after;
            view.setInput(after);
            // Makes sure that the case tests what it claims. If the old button were still alive,
            // the release would simply end an ordinary click, and the hand-over to the new row
            // would go untested.
            ASSERT_EQ(row, nullptr) << "the rows were built anew";
            QTest::mouseRelease(window, Qt::LeftButton, {}, releasedOnTheRow ? at : elsewhere);
            if (!releasedOnTheRow) {
                EXPECT_TRUE(model.intents.empty()) << "a press let go elsewhere answers nothing";
                continue;
            }
            EXPECT_EQ(model.intents, std::vector<Intent>{Intent::selectChoice(1)}) << "the click landed";
            ASSERT_EQ(model.drawnPrompts.size(), 1u);
            // Index 1 exists in both prompts, so the intent alone cannot tell "Self-hosted" from
            // "us". The fingerprint can, and it must be that of the prompt the person saw when
            // pressing.
            EXPECT_EQ(model.drawnPrompts.front().fingerprint, c.before.interaction.fingerprint())
                << "it answers the prompt the press was made on";

            // The new row's own clicks are its own again.
            click(named(&view, c.row));
            ASSERT_EQ(model.drawnPrompts.size(), 2u);
            EXPECT_EQ(model.drawnPrompts.back().fingerprint, c.after.fingerprint());
        }
    }
}

TEST_F(InteractionDetailViewTest, CommandCardShowsHiddenCodePointsAndCopiesTheCommandAsIs)
{
    // Holds three traps at once: markup that a label could take as rich text, the invisible
    // right-to-left override U+202E, which can make a file name read otherwise than it is, and a
    // line break at the end.
    const std::string command = "echo <b>safe</b> && cat notes\u202Etxt.sh\n";
    PendingInteraction prompt = threeChoices(InteractionKind::approval);
    prompt.contentEvidence = InteractionCommandEvidence{"staging", "Checks <i>notes</i>", command};
    InteractionDetailView &view = show(prompt);
    auto *shown = view.findChild<QLabel *>(QStringLiteral("interaction-command-text"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    // The one hidden character becomes the visible text U+202E in angle brackets; the tags and the
    // final line break stay as they are. Plain text format, checked above, is what keeps the tags
    // from turning into bold print.
    EXPECT_EQ(shown->text(), QStringLiteral("echo <b>safe</b> && cat notes\u27E8U+202E\u27E9txt.sh\n"));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("interaction-command-environment"))->text(),
              QStringLiteral("STAGING"));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("interaction-command-reason"))->text(),
              QStringLiteral("Checks <i>notes</i>"));
    click(named(&view, "interaction-command-copy"));
    // The clipboard must get the command with the raw character in it, not the marked form from
    // the screen. The marked form would be a different command once pasted.
    EXPECT_EQ(clipboard.texts, std::vector<std::string>{command});
    EXPECT_TRUE(model.intents.empty()) << "the card never answers";
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/command-bidi-override.png")));
}

// A command of more lines than the card draws says under it how many are not shown; Copy still
// takes every line. A short one says nothing of the kind.
TEST_F(InteractionDetailViewTest, AShortenedCommandSaysHowMuchIsNotShown)
{
    for (const int lines : {3, 10'000}) {
        SCOPED_TRACE(lines);
        std::string command;
        // The break goes in front of each line but the first, so 3 lines hold 2 breaks and nothing
        // trails at the end. A trailing break could add one to the count the card gives.
        for (int line = 1; line <= lines; ++line)
            command += (line > 1 ? "\n" : "") + std::string("echo step ") + std::to_string(line);
        PendingInteraction prompt = threeChoices(InteractionKind::approval);
        prompt.contentEvidence = InteractionCommandEvidence{std::nullopt, "Runs the steps", command};
        InteractionDetailView &view = show(prompt);
        auto *note = view.findChild<QLabel *>(QStringLiteral("interaction-command-shortened"));
        const QImage picture = frame->picture();
        EXPECT_TRUE(picture.save(test::askDetailOutputFolder() + QStringLiteral("/command-%1-lines.png").arg(lines)));
        if (lines == 3) {
            EXPECT_EQ(note, nullptr);
            continue;
        }
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisibleTo(frame.get()));
        // 10,000 lines less the 9,800 named here leaves 200 that are drawn. The number is written
        // with a thousands separator, and the last sentence tells the reader that Copy is not
        // shortened.
        EXPECT_EQ(note->text().toStdString(),
                  "Shortened for display: 9,800 more lines are not shown. Copy takes the whole command.");
        click(named(&view, "interaction-command-copy"));
        EXPECT_EQ(clipboard.texts.back(), command);
    }
}

TEST_F(InteractionDetailViewTest, DiffCardNamesItsChangeAndShortensLongPathsInTheMiddle)
{
    PendingInteraction prompt = threeChoices(InteractionKind::approval);
    const std::string path = "src/some/very/long/folder/structure/that/goes/on/and/on/for/ever/and/ever/file.ts";
    prompt.contentEvidence = InteractionDiffEvidence{
        path, {{1, InteractionDiffLineKind::addition, "x"}, {2, InteractionDiffLineKind::removal, "y"}}};
    InteractionDetailView &view = show(prompt);
    auto *card = view.findChild<QWidget *>(QStringLiteral("interaction-diff-card"));
    ASSERT_NE(card, nullptr);
    // The spoken name carries the whole path and counts the lines by kind: one addition and one
    // removal from the two lines above. Only the visible label is shortened.
    EXPECT_EQ(card->accessibleName(),
              QString::fromStdString("Proposed changes to " + path + ", 1 additions, 1 removals"));
    auto *shownPath = view.findChild<QLabel *>(QStringLiteral("interaction-diff-path"));
    // The ellipsis has to fall between the first folder and the file name, since both ends are
    // checked. Cutting at the end instead would hide the name of the file being changed.
    EXPECT_TRUE(shownPath->text().contains(QStringLiteral("\u2026")));
    EXPECT_TRUE(shownPath->text().startsWith(QStringLiteral("src/")));
    EXPECT_TRUE(shownPath->text().endsWith(QStringLiteral("file.ts")));
}

// Real screens through the prompt readers, drawn to PNG for a person to look at.
PendingInteraction readScreen(const ScreenAdapter &adapter, const char *agent, const std::string &fixture,
                              std::optional<std::string> tab = std::nullopt)
{
    // The recorded screen goes in as plain detection text with no coloured form, and the revision
    // is always 1. The tab label is passed on for prompts with several tabs, such as the review
    // read with "Submit".
    const std::string text = test::loadScreenFixture(fixture + ".txt");
    return adapter.parse(ScreenAdapterInput{.paneID = "p1",
                                            .agentID = agent,
                                            .detectionText = text,
                                            .visibleANSIText = std::nullopt,
                                            .paneRevision = 1,
                                            .currentTabLabel = std::move(tab)});
}

// Each recorded screen goes through the adapter of its agent, then a short check of what was read,
// then the view, and ends as a picture. The check comes first so that a wrong reading is not
// mistaken for a drawing fault.
TEST_F(InteractionDetailViewTest, RealPromptsRenderToPictures)
{
    const QString folder = test::askDetailOutputFolder();
    model.choiceShortcuts = {{0, "\u2325\u23181"}, {1, "\u2325\u23182"}, {2, "\u2325\u23183"}};
    // questionFlow chooses the layout, and expect looks at the prompt alone, before anything is
    // drawn.
    struct Case {
        const char *file;
        PendingInteraction prompt;
        bool questionFlow;
        std::function<void(PendingInteraction &)> expect;
    };
    const ClaudeScreenAdapter claude;
    const CodexScreenAdapter codex;
    const PiScreenAdapter pi;
    std::vector<Case> cases;
    cases.push_back({"claude-edit-approval", readScreen(claude, "claude", "screens/claude/edit-approval"), false,
                     [](PendingInteraction &p) {
                         EXPECT_EQ(p.kind, InteractionKind::approval);
                         EXPECT_TRUE(p.contentEvidence &&
                                     std::holds_alternative<InteractionDiffEvidence>(*p.contentEvidence));
                     }});
    // Claude Code 2.1.347 at 120 columns: a label longer than the card is wide, the multi-select
    // with its submit row, and the review's whole summary.
    cases.push_back({"claude-ask-long-label", readScreen(claude, "claude", "screens/claude/ask-one-question"), false,
                     [](PendingInteraction &p) { EXPECT_EQ(p.header, "Database"); }});
    cases.push_back({"claude-ask-multi-select", readScreen(claude, "claude", "screens/claude/ask-multi-select"), false,
                     [](PendingInteraction &p) { EXPECT_EQ(p.choices.back().kind, InteractionChoiceKind::submit); }});
    cases.push_back({"claude-ask-review",
                     readScreen(claude, "claude", "screens/claude/ask-two-questions-review", "Submit"), false,
                     [](PendingInteraction &p) { EXPECT_EQ(p.kind, InteractionKind::reviewSubmit); }});
    // Claude Code 2.1.349 draws a question of more than one row behind its gutter: every row shows,
    // paragraphs kept, with its header; no bare gutter.
    for (const auto &[file, fixture] : {std::pair{"claude-ask-three-paragraphs", "ask-three-paragraphs"},
                                        {"claude-ask-two-lines", "ask-two-lines"},
                                        {"claude-ask-wrapped-line", "ask-wrapped-line"}}) {
        cases.push_back({file, readScreen(claude, "claude", std::string("screens/claude/") + fixture), false,
                         [](PendingInteraction &p) {
                             EXPECT_EQ(p.header, "Plan");
                             // A failed ASSERT leaves this lambda and not the whole test. It
                             // guards the two lines below, which read the title, while the loop
                             // goes on to draw the other screens.
                             ASSERT_TRUE(p.title);
                             EXPECT_TRUE(p.title->ends_with("?")) << *p.title;
                             // U+2502 is the vertical bar the agent draws as a gutter. Found in
                             // the title, it would mean that the reader took part of the frame for
                             // part of the question.
                             EXPECT_EQ(p.title->find("\u2502"), std::string::npos) << *p.title;
                         }});
    }
    // A new file the dialog shows in part: its counts are of the lines shown, and say so.
    cases.push_back({"claude-create-file-scrolled",
                     readScreen(claude, "claude", "screens/claude/create-file-scrolled-120x40"), false,
                     [](PendingInteraction &p) {
                         ASSERT_TRUE(p.contentEvidence);
                         const auto *diff = std::get_if<InteractionDiffEvidence>(&*p.contentEvidence);
                         ASSERT_NE(diff, nullptr);
                         EXPECT_TRUE(diff->omitted);
                     }});
    cases.push_back({"codex-approval", readScreen(codex, "codex", "screens/codex/approval"), false,
                     [](PendingInteraction &p) { EXPECT_EQ(p.kind, InteractionKind::approval); }});
    cases.push_back({"codex-question", readScreen(codex, "codex", "screens/codex/question"), false,
                     [](PendingInteraction &p) { EXPECT_EQ(p.choices.size(), 3U); }});
    cases.push_back({"claude-five-options", readScreen(claude, "claude", "screens/claude/wizard-question", "Tests"),
                     false, [](PendingInteraction &p) { EXPECT_EQ(p.choices.size(), 5U); }});
    cases.push_back({"claude-preview-question", readScreen(claude, "claude", "screens/claude/preview-question"), false,
                     [](PendingInteraction &) {}});
    cases.push_back({"pi-question", readScreen(pi, "pi", "screens/pi/question-header"), true,
                     [](PendingInteraction &p) { EXPECT_EQ(p.kind, InteractionKind::question); }});
    cases.push_back(
        {"pi-wizard", readScreen(pi, "pi", "screens/pi/wizard-question"), true, [](PendingInteraction &) {}});
    cases.push_back(
        {"pi-review", readScreen(pi, "pi", "screens/pi/review-incomplete"), true, [](PendingInteraction &) {}});
    // pi 1.9.1: a dialog of twelve options drawn ten at a time, with the list Velquin's extension
    // published and without it; its example pickers' wrapped labels; its intro over a question.
    NeedsHumanSignal twelve;
    twelve.id = "ask-12";
    twelve.q = "Which option should I take?";
    // The options are an optional list, so an empty one has to be put in place before the loop can
    // add to it. The letters A to L give twelve options.
    twelve.options = std::vector<std::string>{};
    for (char letter = 'A'; letter <= 'L'; ++letter)
        twelve.options->push_back(std::string("Option ") + letter);
    twelve.rec = 10;
    // Read once and used for two cases: joined with the published ask it has all 12 choices, and
    // on its own just the 10 that the screen shows.
    const PendingInteraction window = readScreen(pi, "pi", "screens/pi/extension-select-scroll-middle");
    cases.push_back({"pi-scroll-published", PublishedAskInteractionProvider::withPublishedAsk(window, twelve), true,
                     [](PendingInteraction &p) { EXPECT_EQ(p.choices.size(), 12U); }});
    cases.push_back(
        {"pi-scroll-window", window, true, [](PendingInteraction &p) { EXPECT_EQ(p.choices.size(), 10U); }});
    cases.push_back({"pi-example-question-wrapped", readScreen(pi, "pi", "screens/pi/example-question-wrapped"), true,
                     [](PendingInteraction &p) { EXPECT_EQ(p.choices.size(), 4U); }});
    cases.push_back(
        {"pi-intro-over-question",
         PublishedAskInteractionProvider::withPublishedAsk(readScreen(pi, "pi", "screens/pi/intro-over-question"),
                                                           twelve),
         false, [](PendingInteraction &p) { EXPECT_EQ(p.evidence.publishedAskUnread, UnreadAskCause::underIntro); }});
    // The same known by its token alone, and pi's dialogs taller than their panes: one read from the
    // rows it draws, one too tall for a single row to be drawn whole.
    NeedsHumanSignal bare;
    // Only the id is set, so this ask can tell that a question is open but not what it says. With
    // "twelve" above, the reader gets the text and the options as well.
    bare.id = "ask-12";
    cases.push_back(
        {"pi-intro-over-token-ask",
         PublishedAskInteractionProvider::withPublishedAsk(readScreen(pi, "pi", "screens/pi/intro-over-question"),
                                                           bare),
         false, [](PendingInteraction &p) { EXPECT_EQ(p.evidence.publishedAskUnread, UnreadAskCause::underIntro); }});
    cases.push_back({"pi-taller-than-pane", readScreen(pi, "pi", "screens/pi/extension-select-taller-than-pane"), true,
                     [](PendingInteraction &p) { EXPECT_EQ(p.choices.size(), 3U); }});
    cases.push_back({"pi-long-label-cut",
                     PublishedAskInteractionProvider::withPublishedAsk(
                         readScreen(pi, "pi", "screens/pi/extension-select-long-label-cut"), bare),
                     false, [](PendingInteraction &p) {
                         EXPECT_EQ(p.evidence.publishedAskUnread, UnreadAskCause::tallerThanPane);
                     }});
    cases.push_back({"pi-long-token", readScreen(pi, "pi", "screens/pi/extension-select-long-token"), true,
                     [](PendingInteraction &p) { EXPECT_EQ(p.choices.size(), 2U); }});
    for (Case &c : cases) {
        SCOPED_TRACE(c.file);
        c.expect(c.prompt);
        InteractionDetailInput input{c.prompt, PaneInteractionPhase::idle, std::nullopt, std::nullopt, true};
        // An order without a recommended choice still selects the question flow layout. The
        // presence of the order makes the difference, not whether it names a favourite.
        if (c.questionFlow)
            input.recommended = RecommendedChoiceOrder(c.prompt.choices, std::nullopt);
        show(input);
        // The question's heading chip is drawn on either layout.
        const auto *tag = frame->findChild<QLabel *>(QStringLiteral("question-header-tag"));
        // The chip must match the header both ways: shown with the exact text when there is one,
        // and not built at all otherwise, so that no empty chip is left on the card.
        if (c.prompt.header) {
            ASSERT_NE(tag, nullptr);
            EXPECT_TRUE(tag->isVisibleTo(frame.get()));
            EXPECT_EQ(tag->text().toStdString(), *c.prompt.header);
        } else {
            EXPECT_EQ(tag, nullptr);
        }
        // Counts beside a change shown in part say they are of the lines shown.
        if (const auto *diff =
                c.prompt.contentEvidence ? std::get_if<InteractionDiffEvidence>(&*c.prompt.contentEvidence) : nullptr) {
            const auto *scope = frame->findChild<QLabel *>(QStringLiteral("interaction-diff-counts-scope"));
            // The pointer is null for a prompt without evidence or with evidence of another kind,
            // so this is checked for diffs alone. The note must be visible exactly when lines were
            // omitted; a note on a complete diff fails just as a missing one does.
            EXPECT_EQ(scope != nullptr && scope->isVisibleTo(frame.get()), diff->omitted.has_value());
        }
        const QImage picture = frame->picture();
        EXPECT_TRUE(picture.save(QStringLiteral("%1/%2.png").arg(folder, QString::fromLatin1(c.file))));
    }
}

// A question of a megabyte as the agent draws it: words wrapped at the pane's width, indented; a
// width of 0 leaves it one line.
std::string wrappedQuestion(std::size_t width, const std::string &indent)
{
    // The largest possible width makes the wrapping test below fail every time, so no break is
    // ever put in.
    if (width == 0)
        width = std::string::npos;
    std::string wrapped;
    std::string line = indent;
    // The bound counts the finished lines and the one in progress, so the text ends up just about
    // a million bytes long. The words run from option0 to option996 and then start over.
    for (std::size_t word = 0; wrapped.size() + line.size() < 1'000'000; ++word) {
        const std::string next = "option" + std::to_string(word % 997);
        // The 1 is for the space before the word. With a width of 120, a line of 112 and
        // "option42" give 112 + 1 + 8 = 121, so the word starts a new line. Sizes are in bytes:
        // the gutter bar takes three of them for one column, so lines behind the gutter come out
        // two columns narrower.
        if (line.size() + 1 + next.size() > width) {
            wrapped += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + next;
    }
    // The last line is still unfinished when the loop ends, so it is added here, with the question
    // mark that makes the text end as a question.
    return wrapped + line + "?";
}

// The pane's text as the provider hands it on: bounded, then read by the agent's adapter.
PendingInteraction readBoundedScreen(const ScreenAdapter &adapter, const char *agent, const std::string &text)
{
    // Differs from readScreen in one step: the text is cut to bounds before the adapter sees it. A
    // megabyte question has to be tested in the shortened form, not as raw text.
    return adapter.parse(ScreenAdapterInput{.paneID = "p1",
                                            .agentID = agent,
                                            .detectionText = text::boundedLines(text),
                                            .visibleANSIText = std::nullopt,
                                            .paneRevision = 1,
                                            .currentTabLabel = std::nullopt});
}

// A question of a megabyte keeps a title of a few lines; the rest is in the prompt text under it,
// which keeps its own few lines, and the choices follow close below, as they do for a short one.
TEST_F(InteractionDetailViewTest, AMegabyteQuestionKeepsItsTitleShortAndItsChoicesInSight)
{
    const ClaudeScreenAdapter claude;
    const PiScreenAdapter pi;
    const std::string claudeScreen = test::loadScreenFixture("screens/claude/ask-one-question.txt");
    const std::string piScreen = test::loadScreenFixture("screens/pi/question-header.txt");
    // Swaps a piece of the recorded screen for the long question. If the piece is not found, the
    // failure is noted and the screen comes back unchanged. EXPECT is needed here, since ASSERT
    // cannot be used in a function that returns a value.
    const auto replaced = [](std::string screen, const std::string &from, const std::string &to) {
        const std::size_t at = screen.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? screen : screen.replace(at, from.size(), to);
    };
    struct Case {
        const char *file;
        PendingInteraction prompt;
        bool questionFlow;
        const char *firstChoice;
    };
    // The order counts: each short case sets the height that the megabyte cases after it are
    // measured against, so a short one must stay in front of the long ones with the same layout.
    const std::vector<Case> cases{
        {"claude-question-short", readBoundedScreen(claude, "claude", claudeScreen), false, "interaction-choice-0"},
        {"claude-question-megabyte",
         readBoundedScreen(
             claude, "claude",
             replaced(claudeScreen, "  Which database should the service use?", wrappedQuestion(120, "  "))),
         false, "interaction-choice-0"},
        // Today's Claude draws it behind its gutter.
        {"claude-gutter-question-megabyte",
         readBoundedScreen(claude, "claude",
                           replaced(test::loadScreenFixture("screens/claude/ask-two-lines.txt"),
                                    "  \u2502 The migration touches three tables.\n  \u2502 Should it run tonight?",
                                    wrappedQuestion(120, "  \u2502 "))),
         false, "interaction-choice-0"},
        {"pi-question-short", readBoundedScreen(pi, "pi", piScreen), true, "pi-choice-0"},
        {"pi-question-megabyte",
         readBoundedScreen(pi, "pi", replaced(piScreen, "Which target?", wrappedQuestion(0, ""))), true, "pi-choice-0"},
    };
    int shortChoiceTop = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(c.prompt.kind, InteractionKind::question);
        ASSERT_EQ(c.prompt.choices.size(), 3U);
        InteractionDetailInput input{c.prompt, PaneInteractionPhase::idle, std::nullopt, std::nullopt, true};
        if (c.questionFlow)
            input.recommended = RecommendedChoiceOrder(c.prompt.choices, std::nullopt);
        show(input);
        const QImage picture = frame->picture();
        EXPECT_TRUE(picture.save(test::askDetailOutputFolder() + "/" + QString::fromLatin1(c.file) + ".png"));

        const auto *title = frame->findChild<QLabel *>(QStringLiteral("interaction-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_LE(title->height(), 4 * title->fontMetrics().lineSpacing()) << title->text().size();
        QWidget *choice = named<QWidget>(frame.get(), c.firstChoice);
        ASSERT_NE(choice, nullptr);
        // The top edge of the first choice in the frame's coordinates, so that heights from
        // different views can be compared.
        const int choiceTop = choice->mapTo(frame.get(), QPoint()).y();
        const auto *rest = frame->findChild<QLabel *>(QStringLiteral("interaction-body"));
        if (std::string(c.file).ends_with("-short")) {
            shortChoiceTop = choiceTop;
            continue;
        }
        ASSERT_NE(rest, nullptr) << "the rest of the question";
        // The leading ellipsis shows that this text carries on from the title and is not a
        // separate message.
        EXPECT_TRUE(rest->text().startsWith(QString::fromUtf8("\u2026")));
        EXPECT_LE(rest->height(), 8 * rest->fontMetrics().lineSpacing() + 2);
        // The room allowed is three more title lines, since the title may have four where a short
        // one has at least one, plus the rest's own height and 20 pixels. With a line spacing of
        // 20 and a rest of 130 that makes 60 + 130 + 20 = 210 pixels.
        EXPECT_LE(choiceTop - shortChoiceTop, 3 * title->fontMetrics().lineSpacing() + rest->height() + 2 * 9 + 2)
            << "the choices sit under a few more lines than for a short question";
    }
}

// A prompt no reader knows is the pane's screen; the card shows its bottom, where the agent waits,
// not the banner at its top.
TEST_F(InteractionDetailViewTest, AnUnrecognisedPromptShowsTheBottomOfTheScreen)
{
    const GenericScreenAdapter generic;
    // The generic adapter is used on purpose on a screen from an agent that has its own reader. It
    // leaves the kind unknown, which is what makes the view fall back to showing the screen's
    // text.
    const PendingInteraction prompt = readScreen(generic, "claude", "screens/claude/usage-limit-menu");
    ASSERT_EQ(prompt.kind, InteractionKind::unknown);
    show(prompt);
    const auto *body = frame->findChild<QLabel *>(QStringLiteral("interaction-body"));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->isVisibleTo(frame.get()));
    const std::string shown = body->text().toStdString();
    EXPECT_NE(shown.find("Continue with extra usage"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Enter to confirm"), std::string::npos) << shown;
    // The first two checks alone would pass if the whole screen were shown. This one makes sure
    // that the top is really cut off.
    EXPECT_EQ(shown.find("Claude Code 2.3.1"), std::string::npos) << shown;
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/generic-screen-tail.png")));
}

} // namespace
} // namespace velquin
