/*
 * Checks what the focused surface shows for a selected agent: an ordered list of content elements
 * and at most one shelf of actions beneath it. The layout tests fill a plain input, change one
 * fact at a time and compare the computed list and shelf, with no widget involved. The widget
 * tests then drive the header and the whole surface through a fake model that supplies the facts
 * and records the operations asked of it. Changes to that model reach a widget when the test calls
 * set() or setSnapshot() again, so the fields have to be filled first.
 */
#include "VelquinApp/Expanded/EscalationCardView.h"
#include "VelquinApp/Expanded/ExpandedTestValues.h"
#include "VelquinApp/Expanded/FocusedSessionHeader.h"
#include "VelquinApp/Expanded/FocusedSurfaceLayout.h"
#include "VelquinApp/Expanded/SessionHeaderLayout.h"
#include "VelquinApp/Expanded/VadozFocusedSurface.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/ViewModel/ViewModelTestValues.h"
#include "VelquinApp/WidgetKit/StyledRunsLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace velquin {
namespace {

using namespace test;
using FocusedSurfaceLayout::Element;
using FocusedSurfaceLayout::Input;
using FocusedSurfaceLayout::ShelfKind;

// Gives a pane state that differs only in prompt and phase. A state with no prompt is not the same
// as no state: the first says the pane was looked at, and the layout treats the two differently.
PaneInteractionState stateWith(std::optional<PendingInteraction> interaction, PaneInteractionPhase phase)
{
    PaneInteractionState state;
    state.paneID = "p1";
    state.interaction = std::move(interaction);
    state.phase = phase;
    return state;
}

// A prompt without options. With the kind unknown it stands for a screen that was read but asks
// nothing, which the layout handles like a missing prompt when a receipt is present.
PendingInteraction approval(InteractionKind kind = InteractionKind::approval)
{
    return test::prompt(kind, "Run it?", {});
}

// The starting point for most cases: an item is selected, its status agrees in both places, and no
// notice, receipt, escalation or pane state is set. Each test then adds only the facts it is
// about.
Input selected(FocusedPaneSurfaceKind kind, RollupStatus status)
{
    Input input;
    input.hasSelectedItem = true;
    input.itemStatus = status;
    input.selectedStatus = status;
    input.surfaceKind = kind;
    return input;
}

// Follows the content list from nothing selected to every competing fact. Notices keep fixed
// places around the header; what changes is whether the pane content, the escalation card or
// neither comes last.
TEST(FocusedSurfaceLayoutTest, ContentOrderAndTheMainCard)
{
    // With nothing selected the list has a single element: the gone card if there is one,
    // otherwise the loading line.
    Input none;
    EXPECT_EQ(FocusedSurfaceLayout::content(none), std::vector<Element>{Element::loading});
    none.hasGoneCard = true;
    EXPECT_EQ(FocusedSurfaceLayout::content(none), std::vector<Element>{Element::goneCard});

    // The jump notice goes above the header, and the refusal and the receipt below it in that
    // order.
    Input all = selected(FocusedPaneSurfaceKind::working, RollupStatus::working);
    all.hasJumpNotice = all.hasRefusalNotice = all.hasReceipt = true;
    EXPECT_EQ(FocusedSurfaceLayout::content(all), (std::vector<Element>{Element::jumpNotice, Element::sessionHeader,
                                                                        Element::refusalBanner, Element::receiptNote}))
        << "a receipt hides the pane content while the agent works";
    // No pane state is set here, so it is not known that the pane asks nothing, and the content
    // stays under the receipt.
    Input blockedAgain = selected(FocusedPaneSurfaceKind::blocked, RollupStatus::blocked);
    blockedAgain.hasReceipt = true;
    EXPECT_EQ(FocusedSurfaceLayout::content(blockedAgain),
              (std::vector<Element>{Element::sessionHeader, Element::receiptNote, Element::paneContent}));
    // Still reported blocked, the pane shows no ask (herdr's status lags the screen): the receipt
    // stands alone, as once the agent is seen at work; a prompt read there is drawn under it.
    for (const std::optional<PendingInteraction> &shown :
         {std::optional(approval(InteractionKind::unknown)), std::optional<PendingInteraction>(std::nullopt)}) {
        // A fresh copy for each pass, so only the prompt differs. Compared with the case above,
        // the one new fact is that a state exists, and that is enough to drop the pane content.
        Input inBetween = blockedAgain;
        inBetween.interactionState = stateWith(shown, PaneInteractionPhase::idle);
        EXPECT_EQ(FocusedSurfaceLayout::content(inBetween),
                  (std::vector<Element>{Element::sessionHeader, Element::receiptNote}));
    }
    Input nextAsk = blockedAgain;
    nextAsk.interactionState = stateWith(approval(), PaneInteractionPhase::idle);
    EXPECT_EQ(FocusedSurfaceLayout::content(nextAsk),
              (std::vector<Element>{Element::sessionHeader, Element::receiptNote, Element::paneContent}));

    // An answer on its way speaks where its receipt will: the pane and its shelf stay as they are,
    // even once the agent works on before herdr confirmed the keys.
    for (const RollupStatus status : {RollupStatus::blocked, RollupStatus::working}) {
        // The surface kind has to agree with the status, as it does in the other inputs, so the
        // working pass is a true working surface.
        Input sending = selected(status == RollupStatus::blocked ? FocusedPaneSurfaceKind::blocked
                                                                 : FocusedPaneSurfaceKind::working,
                                 status);
        sending.hasSendingNote = true;
        // The sending note uses the receipt's element but not its effect: a receipt on a working
        // agent removes the pane content, and a sending note keeps it.
        EXPECT_EQ(FocusedSurfaceLayout::content(sending),
                  (std::vector<Element>{Element::sessionHeader, Element::receiptNote, Element::paneContent}));
        // Only the hide row is ruled out, since the right shelf differs between the two passes.
        EXPECT_NE(FocusedSurfaceLayout::shelf(sending, "a/p1").kind, ShelfKind::hideRow);
    }

    // herdr took an answer the agent has not: the note speaks where the receipt would, and the
    // prompt, still open, keeps its rows and its shelf to be answered again.
    Input notTaken = selected(FocusedPaneSurfaceKind::blocked, RollupStatus::blocked);
    notTaken.hasNotTakenNote = true;
    notTaken.interactionState = stateWith(approval(), PaneInteractionPhase::idle);
    EXPECT_EQ(FocusedSurfaceLayout::content(notTaken),
              (std::vector<Element>{Element::sessionHeader, Element::receiptNote, Element::paneContent}));
    EXPECT_EQ(FocusedSurfaceLayout::shelf(notTaken, "a/p1").kind, ShelfKind::interactionActionShelf);

    // On an idle agent the escalation card takes the place of the pane content, and a receipt then
    // takes the place of the card.
    Input escalated = selected(FocusedPaneSurfaceKind::idle, RollupStatus::idle);
    escalated.hasEscalation = true;
    EXPECT_EQ(FocusedSurfaceLayout::content(escalated),
              (std::vector<Element>{Element::sessionHeader, Element::escalationCard}));
    escalated.hasReceipt = true;
    EXPECT_EQ(FocusedSurfaceLayout::content(escalated),
              (std::vector<Element>{Element::sessionHeader, Element::receiptNote}));
    // A blocked agent's own prompt comes before an escalation, so the card is left out although
    // the flag is set.
    Input escalatedBlocked = selected(FocusedPaneSurfaceKind::blocked, RollupStatus::blocked);
    escalatedBlocked.hasEscalation = true;
    EXPECT_EQ(FocusedSurfaceLayout::content(escalatedBlocked),
              (std::vector<Element>{Element::sessionHeader, Element::paneContent}));
}

// One table for the shelf, with each input copied from a simpler one so that neighbouring rows
// differ by a single fact.
TEST(FocusedSurfaceLayoutTest, OneShelfByPrecedence)
{
    struct Case {
        const char *name;
        Input input;
        ShelfKind expected;
    };
    Input gone;
    gone.hasGoneCard = true;
    Input receiptWorking = selected(FocusedPaneSurfaceKind::working, RollupStatus::working);
    receiptWorking.hasReceipt = true;
    Input receiptBlocked = selected(FocusedPaneSurfaceKind::blocked, RollupStatus::blocked);
    receiptBlocked.hasReceipt = true;
    // Copied from the blocked receipt, which alone gets the terminal fallback. Adding a screen
    // that asks nothing turns it into the hide row, and adding a real prompt turns it into the
    // prompt's own shelf.
    Input receiptOverUnknownScreen = receiptBlocked;
    receiptOverUnknownScreen.interactionState =
        stateWith(approval(InteractionKind::unknown), PaneInteractionPhase::idle);
    // The same reading phase gives no shelf when there is no receipt, as the "blocked while
    // reading" row shows; the receipt is what brings the hide row.
    Input receiptWhileReading = receiptBlocked;
    receiptWhileReading.interactionState = stateWith(std::nullopt, PaneInteractionPhase::reading);
    Input receiptOverAPrompt = receiptBlocked;
    receiptOverAPrompt.interactionState = stateWith(approval(), PaneInteractionPhase::idle);
    Input escalation = selected(FocusedPaneSurfaceKind::idle, RollupStatus::idle);
    // The shelf needs both flags. The next inputs each break one condition, by marking it sent or
    // by making it unanswerable, and either one leaves no shelf.
    escalation.hasEscalation = escalation.escalationCanAnswer = true;
    Input escalationSent = escalation;
    escalationSent.escalationSent = true;
    Input escalationUnanswerable = escalation;
    escalationUnanswerable.escalationCanAnswer = false;
    Input escalationReceipt = escalation;
    escalationReceipt.hasReceipt = true;
    // Blocked with no pane state yet falls back to the terminal. Reading then removes the shelf
    // for the time being, while settling without a prompt brings the fallback back.
    Input noState = selected(FocusedPaneSurfaceKind::blocked, RollupStatus::blocked);
    Input reading = noState;
    reading.interactionState = stateWith(std::nullopt, PaneInteractionPhase::reading);
    Input settling = noState;
    settling.interactionState = stateWith(std::nullopt, PaneInteractionPhase::settling);
    Input prompt = noState;
    prompt.interactionState = stateWith(approval(), PaneInteractionPhase::idle);
    // A receipt outranks an escalation but gives way to a prompt that can be answered. Without
    // either, the surface kind decides: idle and working have shelves of their own, done and
    // unknown have none.
    const std::vector<Case> cases{
        {"loading", Input{}, ShelfKind::none},
        {"gone card", gone, ShelfKind::backRow},
        {"receipt while working", receiptWorking, ShelfKind::hideRow},
        {"receipt while blocked again", receiptBlocked, ShelfKind::terminalFallbackShelf},
        {"receipt over a screen that asks nothing", receiptOverUnknownScreen, ShelfKind::hideRow},
        {"receipt while the pane is read", receiptWhileReading, ShelfKind::hideRow},
        {"receipt over a prompt", receiptOverAPrompt, ShelfKind::interactionActionShelf},
        {"answerable escalation", escalation, ShelfKind::escalationShelf},
        {"sent escalation", escalationSent, ShelfKind::none},
        {"unanswerable escalation", escalationUnanswerable, ShelfKind::none},
        {"escalation with a receipt", escalationReceipt, ShelfKind::hideRow},
        {"blocked without state", noState, ShelfKind::terminalFallbackShelf},
        {"blocked while reading", reading, ShelfKind::none},
        {"blocked while settling", settling, ShelfKind::terminalFallbackShelf},
        {"blocked with a prompt", prompt, ShelfKind::interactionActionShelf},
        {"idle", selected(FocusedPaneSurfaceKind::idle, RollupStatus::idle), ShelfKind::idlePromptShelf},
        {"working", selected(FocusedPaneSurfaceKind::working, RollupStatus::working),
         ShelfKind::workingAgentActionShelf},
        {"done", selected(FocusedPaneSurfaceKind::done, RollupStatus::done), ShelfKind::none},
        {"unknown", selected(FocusedPaneSurfaceKind::unknown, RollupStatus::unknown), ShelfKind::none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FocusedSurfaceLayout::shelf(c.input, "s/p1").kind, c.expected) << c.name;

    EXPECT_FALSE(FocusedSurfaceLayout::shelf(prompt, "s/p1").isPi) << "no recommended order";
    // The table above holds its own copy of this input, so changing it here does not alter the row
    // "blocked with a prompt".
    prompt.hasRecommendedOrder = true;
    EXPECT_TRUE(FocusedSurfaceLayout::shelf(prompt, "s/p1").isPi);
    // The recommended order is still set, so the kind alone turns the flag off.
    Input unknownKind = prompt;
    unknownKind.interactionState = stateWith(approval(InteractionKind::unknown), PaneInteractionPhase::idle);
    EXPECT_FALSE(FocusedSurfaceLayout::shelf(unknownKind, "s/p1").isPi);
    PendingInteraction other = approval();
    other.title = "Something else?";
    // Copied from the current prompt input, including its recommended order. The title is
    // therefore the only difference, and it must be enough to change the shelf's identity.
    Input next = prompt;
    next.interactionState = stateWith(other, PaneInteractionPhase::idle);
    EXPECT_NE(FocusedSurfaceLayout::shelf(prompt, "s/p1").identity, FocusedSurfaceLayout::shelf(next, "s/p1").identity)
        << "a new prompt gets a fresh shelf";
}

// Checks the header's texts without a widget: which of two subtitles wins, when the last work is
// shown, and what the mode reads when it is not known.
TEST(SessionHeaderLayoutTest, SubtitleLastWorkAndMode)
{
    EscalationCardModel card = escalationCard({"A"});
    // An escalation card supplies the whole subtitle, and the text passed beside it is dropped;
    // without a card that text is used unchanged.
    EXPECT_EQ(SessionHeaderLayout::subtitle(card, "ignored"), "owner w1 · Escalated question");
    EXPECT_EQ(SessionHeaderLayout::subtitle(std::nullopt, "tab 2 · root"), "tab 2 · root");

    PendingInteraction prompt = approval();
    // The line needs both the flag and a context in the prompt. This case has only the flag and
    // the next only the context, so each gives nothing; the third has both.
    EXPECT_EQ(SessionHeaderLayout::lastWork(stateWith(prompt, PaneInteractionPhase::idle), true), std::nullopt);
    prompt.userPromptContext = "fix the build";
    EXPECT_EQ(SessionHeaderLayout::lastWork(stateWith(prompt, PaneInteractionPhase::idle), false), std::nullopt);
    EXPECT_EQ(SessionHeaderLayout::lastWork(stateWith(prompt, PaneInteractionPhase::idle), true), "fix the build");

    EXPECT_EQ(SessionHeaderLayout::modeLabel(AgentMode::acceptEdits), "Mode: Accept Edits");
    EXPECT_EQ(SessionHeaderLayout::modeLabel(std::nullopt), "Mode");
    EXPECT_EQ(SessionHeaderLayout::modeAccessibilityValue(std::nullopt), "Unknown");
}

// Takes one header through three updates. Changes to the model take effect with the following
// set(), so each group of fields is assigned before it.
TEST(FocusedSessionHeaderTest, DotModeControlAndJump)
{
    FakeVadozModel model;
    model.selection = AgentRef{"local:default", "p1"};
    FocusedSessionHeader header(model, model);
    header.resize(392, 60);
    header.show();
    header.set(agentItem("p1", "<b>shop</b>", RollupStatus::unknown));
    // An unknown status borrows the idle colour and fades it to 0.62, so the two statuses do not
    // look the same.
    EXPECT_EQ(header.dotColour(), VadozPalette::withOpacity(VadozPalette::idle(), 0.62));
    // The title's text keeps its tags as typed characters; nothing is stripped from the agent's
    // name on the way to the label.
    EXPECT_EQ(header.title()->text(), QStringLiteral("<b>shop</b>"));
    EXPECT_TRUE(header.modeControl()->isHidden()) << "runtime cannot cycle";

    model.supportsModeCycling = true;
    model.mode = AgentMode::acceptEdits;
    // Two facts control the mode button: support for cycling decides whether it is there, and
    // being able to cycle now decides whether it can be pressed.
    model.canCycle = false;
    header.set(agentItem("p1", "shop", RollupStatus::done));
    EXPECT_EQ(header.dotColour(), VadozPalette::done());
    QPushButton *mode = named<QPushButton>(&header, "agent-mode");
    EXPECT_FALSE(header.modeControl()->isHidden());
    EXPECT_EQ(mode->text(), QStringLiteral("Mode: Accept Edits"));
    EXPECT_FALSE(mode->isEnabled()) << "disabled, not hidden";
    model.canCycle = true;
    // The button found earlier is clicked after this update, so the header must keep its widgets
    // and update them in place. Rebuilding them would leave the pointer dangling.
    header.set(agentItem("p1", "shop", RollupStatus::done));
    mode->click();
    named<QPushButton>(&header, "focused-jump")->click();
    // The jump names the session and pane of the model's selection, which is why the selection is
    // set at the start.
    EXPECT_EQ(model.calls, (std::vector<std::string>{"cycleSelectedAgentMode", "jump local:default/p1"}));
}

class FocusedSurfaceTest : public ::testing::Test {
protected:
    // Builds the surface from the model as it stands and gives it the snapshot before showing it.
    // Later changes in a test need another setSnapshot() on the same surface.
    void show()
    {
        surface = std::make_unique<VadozFocusedSurface>(model, model, model, nullptr);
        surface->resize(420, 560);
        surface->setSnapshot(model.display);
        surface->show();
    }
    // Declared before the surface, so it is destroyed after it and the surface's references to it
    // stay valid.
    FakeVadozModel model;
    std::unique_ptr<VadozFocusedSurface> surface;
};

// Takes one surface from the gone card to a receipt, so the second half also shows that an
// existing surface replaces its rows when the snapshot changes.
TEST_F(FocusedSurfaceTest, BackAndHideRowsCallTheirOperations)
{
    model.gone = GoneCard{"shop", "tab 2"};
    show();
    EXPECT_EQ(surface->contentElements(), std::vector<Element>{Element::goneCard});
    named<QPushButton>(surface.get(), "focused-back")->click();

    // The gone card is withdrawn before an item is selected, leaving the receipt on a working
    // agent as the only reason for a shelf.
    model.gone.reset();
    model.display.selectedItem = agentItem("p1", "shop");
    model.receipt = SentReceipt{"Sent 2", "detail", "footnote", std::nullopt};
    model.surfaceKind = FocusedPaneSurfaceKind::working;
    surface->setSnapshot(model.display);
    EXPECT_EQ(surface->shelf().kind, ShelfKind::hideRow);
    named<QPushButton>(surface.get(), "focused-hide")->click();
    // The list spans both halves, so the back button led only to the overview and the hide button
    // only to dismissing the receipt.
    EXPECT_EQ(model.calls, (std::vector<std::string>{"showOverview", "dismissReceiptAndCollapse"}));
}

// The outside widgets placed in the slots are shown or hidden by the surface according to the
// shelf in force.
TEST_F(FocusedSurfaceTest, SlotsShowOnlyForTheirShelf)
{
    model.display.selectedItem = agentItem("p1", "shop", RollupStatus::idle);
    model.surfaceKind = FocusedPaneSurfaceKind::idle;
    show();
    auto *idle = new QWidget;
    auto *working = new QWidget;
    // The slots are filled after the snapshot was applied, so setSlot itself has to bring the new
    // widget in line with the current shelf.
    surface->setSlot(VadozFocusedSurface::Slot::idlePromptShelf, idle);
    surface->setSlot(VadozFocusedSurface::Slot::workingAgentActionShelf, working);
    EXPECT_TRUE(idle->isVisibleTo(surface.get()));
    EXPECT_FALSE(working->isVisibleTo(surface.get()));
    EXPECT_GT(surface->shelfHeight(420), 0);
    // Only the surface kind changes; the item's own status is still idle. The shelf must follow
    // the kind, or the idle widget would stay visible.
    model.surfaceKind = FocusedPaneSurfaceKind::done;
    surface->setSnapshot(model.display);
    EXPECT_FALSE(idle->isVisibleTo(surface.get()));
    EXPECT_EQ(surface->shelfHeight(420), 0) << "no shelf, no divider";
}

} // namespace
} // namespace velquin
