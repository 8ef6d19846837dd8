// The answer shelf and the terminal fallback as a person meets them: controls found by name,
// what they show and whether they are live, what one click sends; every shelf drawn to PNG.
#include "VelquinApp/AskDetail/InteractionActionShelf.h"

#include "VelquinApp/AskDetail/AskDetailTestValues.h"
#include "VelquinApp/AskDetail/AskDetailWidgetSupport.h"
#include "VelquinApp/AskDetail/TerminalFallbackDisclosure.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/WidgetKit/ReturnDefault.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <memory>

namespace velquin {
namespace {

using Intent = InteractionResponseIntent;
using Phase = PaneInteractionPhase;
using Mechanism = InteractionMechanism;
using Capability = InteractionCapability;
using test::detailPrompt;
using test::named;
using test::option;

PendingInteraction prompt(InteractionKind kind, Mechanism mechanism, std::set<Capability> capabilities,
                          std::vector<InteractionChoice> choices = {option("Hosted"), option("Self-hosted")})
{
    PendingInteraction result = detailPrompt(kind, "Which runner?", std::move(choices));
    result.presentation.mechanism = mechanism;
    result.capabilities = std::move(capabilities);
    return result;
}

PendingInteraction approval()
{
    PendingInteraction result =
        prompt(InteractionKind::approval, Mechanism::explicitShortcut, {Capability::approve, Capability::deny},
               {option("Yes"), option("Yes, and don't ask again for npm run"), option("No")});
    result.choices[0].shortcutKeys = {"y"};
    result.choices[1].shortcutKeys = {"p"};
    result.choices[2].shortcutKeys = {"n"};
    return result;
}

PendingInteraction questionFlow()
{
    PendingInteraction result =
        prompt(InteractionKind::question, Mechanism::multiSelect,
               {Capability::selectMany, Capability::navigateSteps, Capability::deny, Capability::enterText});
    result.steps = {{"Runner", false, false}, {"Cache", false, false}, {"Submit", false, true}};
    result.presentation.activeStepIndex = 0;
    result.progress = InteractionProgress{2, 5, 1};
    result.presentation.selectedChoiceIndex = 0;
    result.presentation.selectedChoicePreview = "Runs on our machines";
    return result;
}

PendingInteraction composerPrompt()
{
    return prompt(InteractionKind::question, Mechanism::textEntry,
                  {Capability::selectOne, Capability::enterText, Capability::deny});
}

PendingInteraction piPrompt(std::optional<std::int64_t> activeStep = 1)
{
    PendingInteraction result =
        prompt(InteractionKind::question, Mechanism::numberedShortcut, {Capability::selectOne, Capability::enterText},
               {option("Staging"), option("Production"),
                option("Type something", std::nullopt, InteractionChoiceKind::textEntry),
                option("Submit", std::nullopt, InteractionChoiceKind::submit)});
    result.steps = {{"Env", true, false}, {"Region", false, false}, {"Notes", false, false}, {"Submit", false, true}};
    result.presentation.activeStepIndex = activeStep;
    return result;
}

class InteractionActionShelfTest : public ::testing::Test {
public:
    InteractionActionShelf &show(InteractionActionShelfInput input, int width = 440)
    {
        frame.reset();
        auto *shelf = new InteractionActionShelf(model, model, std::move(input));
        frame = std::make_unique<test::CardFrame>(shelf, width, 0);
        return *shelf;
    }
    QWidget *root() const { return frame.get(); }
    bool shown(const char *name) const
    {
        QWidget *widget = root()->findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(root());
    }
    bool live(const char *name) const
    {
        QWidget *widget = root()->findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isEnabled();
    }
    void triggerMenuItem(const char *menuButton, const char *item)
    {
        auto *button = root()->findChild<QWidget *>(QString::fromLatin1(menuButton));
        ASSERT_NE(button, nullptr) << menuButton;
        auto *action = button->findChild<QAction *>(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }

    test::FakeVadozModel model;
    std::unique_ptr<test::CardFrame> frame;
};

TEST_F(InteractionActionShelfTest, EachControlSendsOneIntent)
{
    struct Case {
        const char *name;
        InteractionActionShelfInput input;
        std::string reply;
        std::function<void(InteractionActionShelfTest &)> act;
        std::vector<Intent> sent;
    };
    const auto clickOn = [](const char *name) {
        return [name](InteractionActionShelfTest &t) {
            QWidget *widget = t.root()->findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_NE(widget, nullptr) << name;
            ASSERT_TRUE(widget->isVisibleTo(t.root()) && widget->isEnabled()) << name;
            test::click(widget);
        };
    };
    const auto returnIn = [](const char *name) {
        return [name](InteractionActionShelfTest &t) {
            auto *field = t.root()->findChild<QLineEdit *>(QString::fromLatin1(name));
            ASSERT_NE(field, nullptr) << name;
            QTest::keyClick(field, Qt::Key_Return);
        };
    };
    const auto menuItem = [](const char *item) {
        return [item](InteractionActionShelfTest &t) { t.triggerMenuItem("interaction-more", item); };
    };
    const std::vector<Case> cases{
        {"Deny", {approval()}, "", clickOn("approval-deny"), {Intent::deny()}},
        {"Allow Prefix", {approval()}, "", clickOn("approval-allow-persistent"), {Intent::selectChoice(1)}},
        {"Allow Once", {approval()}, "", clickOn("approval-allow-once"), {Intent::approve()}},
        {"previous question", {questionFlow()}, "", clickOn("question-previous"), {Intent::navigatePrevious()}},
        {"next question", {questionFlow()}, "", clickOn("question-next"), {Intent::navigateNext()}},
        {"Choose selected", {questionFlow()}, "", clickOn("interaction-choose-selected"), {Intent::selectChoice(0)}},
        {"Submit", {questionFlow()}, "", clickOn("interaction-submit"), {Intent::submit()}},
        {"Cancel Question Flow", {questionFlow()}, "", menuItem("interaction-cancel-flow"), {Intent::cancel()}},
        {"composer Send, trimmed",
         {composerPrompt()},
         "  keep  inner \n",
         clickOn("context-send"),
         {Intent::submitText("keep  inner")}},
        {"Return in the composer", {composerPrompt()}, " ok ", returnIn("context-field"), {Intent::submitText("ok")}},
        {"Return in an empty composer", {composerPrompt()}, " \n ", returnIn("context-field"), {}},
        {"Back to Choices",
         {composerPrompt()},
         "",
         menuItem("interaction-back-to-choices"),
         {Intent::clearTextEntry()}},
        {"pi Send, trimmed",
         {piPrompt(), Phase::idle, std::nullopt, true},
         " eu-west\n",
         clickOn("pi-send"),
         {Intent::submitChoiceText(2, "eu-west")}},
        {"Return in the pi field",
         {piPrompt(), Phase::idle, std::nullopt, true},
         "\teu ",
         returnIn("pi-text-field"),
         {Intent::submitChoiceText(2, "eu")}},
        {"Back to choices sends nothing",
         {piPrompt(), Phase::idle, std::nullopt, true},
         "draft",
         clickOn("pi-back-to-choices"),
         {}},
        {"Previous question",
         {piPrompt(), Phase::idle, std::nullopt, true},
         "",
         clickOn("pi-previous"),
         {Intent::navigatePrevious()}},
        {"pi submit",
         {piPrompt(), Phase::idle, std::nullopt, true},
         "",
         clickOn("pi-submit"),
         {Intent::selectChoice(3)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.intents.clear();
        model.reply = c.reply;
        show(c.input);
        c.act(*this);
        EXPECT_EQ(model.intents, c.sent);
    }
    // "Add Context…" sends beginTextEntry; "Back to choices" only empties the draft.
    model.intents.clear();
    show({questionFlow()});
    test::click(named(root(), "interaction-add-context"));
    EXPECT_EQ(model.intents, std::vector<Intent>{Intent::beginTextEntry()});
    model.reply = "draft";
    show({piPrompt(), Phase::idle, std::nullopt, true});
    test::click(named(root(), "pi-back-to-choices"));
    EXPECT_EQ(model.reply, "");
}

// The pane is read again while a person holds the mouse button on Allow Once: the same prompt, at a
// later pane revision with other screen text around it. The shelf keeps its controls, so the
// release ends the click the press began.
TEST_F(InteractionActionShelfTest, APressUnderWayLandsWhileTheSamePromptIsReadAgain)
{
    InteractionActionShelfInput input{approval()};
    input.interaction.evidence.paneRevision = 41;
    InteractionActionShelf &shelf = show(input);
    QPointer<QWidget> allow = root()->findChild<QWidget *>(QStringLiteral("approval-allow-once"));
    ASSERT_TRUE(allow && allow->isEnabled());
    const QPoint at = allow->mapTo(root(), allow->rect().center());
    QTest::mousePress(root()->windowHandle(), Qt::LeftButton, {}, at);
    input.interaction.evidence.paneRevision = 42;
    input.interaction.evidence.capturedText = "the screen at revision 42, a clock ticked";
    shelf.setInput(input);
    QTest::mouseRelease(root()->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(root()->findChild<QWidget *>(QStringLiteral("approval-allow-once")), allow.data());
    EXPECT_EQ(model.intents, std::vector<Intent>{Intent::approve()}) << "the click landed";
}

TEST_F(InteractionActionShelfTest, WhatEachGroupShowsAndWhetherItIsLive)
{
    struct Case {
        const char *name;
        InteractionActionShelfInput input;
        std::string reply;
        std::vector<const char *> shown;
        std::vector<const char *> hidden;
        std::vector<const char *> live;
        std::vector<const char *> dead;
    };
    const std::vector<Case> cases{
        {"approval, idle",
         {approval()},
         "",
         {"approval-label", "approval-deny", "approval-allow-persistent", "approval-allow-once", "shelf-safety"},
         {"shelf-phase-status", "shelf-live-checked"},
         {"approval-allow-once", "terminal-text-field"},
         {}},
        {"approval while sending: the row waits, the terminal doesn't",
         {approval(), Phase::responding},
         "",
         {"approval-allow-once", "shelf-phase-status"},
         {},
         {"terminal-fallback-toggle", "terminal-text-field"},
         {"approval-allow-once", "approval-deny"}},
        {"question row while reading",
         {questionFlow(), Phase::reading},
         "",
         {"question-stepper", "interaction-submit", "interaction-more", "shelf-phase-status"},
         {"context-field"},
         {},
         {"interaction-submit", "question-next"}},
        {"composer, empty",
         {composerPrompt()},
         " ",
         {"context-field", "context-send"},
         {},
         {"context-field"},
         {"context-send"}},
        {"composer while settling: its menu stays usable",
         {composerPrompt(), Phase::settling},
         "text",
         {"context-field"},
         {},
         {"interaction-more"},
         {"context-field", "context-send"}},
        {"pi without an answer",
         {piPrompt(), Phase::idle, std::nullopt, true},
         "",
         {"pi-text-field", "pi-send", "pi-previous", "pi-submit", "shelf-live-checked"},
         {"pi-back-to-choices"},
         {"pi-text-field", "pi-previous"},
         {"pi-send"}},
        {"pi on the first question",
         {piPrompt(0), Phase::idle, std::nullopt, true},
         "x",
         {"pi-back-to-choices"},
         {},
         {"pi-send"},
         {"pi-previous"}},
        {"pi under an unarmed floor: the floor row, no text row",
         {piPrompt(), Phase::idle, test::productionFloor(), true},
         "x",
         {"pi-submit"},
         {"pi-text-field", "approval-allow-once"},
         {},
         {}},
        {"approval under a floor: the floor row alone",
         {approval(), Phase::idle, test::productionFloor(), false},
         "",
         {"terminal-jump"},
         {"approval-allow-once", "approval-deny"},
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.reply = c.reply;
        model.floorTyped.clear();
        model.hardFloor = c.input.floor;
        show(c.input);
        if (InteractionActionShelf *shelf = root()->findChild<InteractionActionShelf *>()) {
            bool namesTerminal = false;
            for (const auto *list : {&c.shown, &c.live})
                for (const char *name : *list)
                    namesTerminal = namesTerminal || std::string(name).starts_with("terminal-");
            shelf->terminal()->setExpanded(namesTerminal);
        }
        for (const char *name : c.shown)
            EXPECT_TRUE(shown(name)) << name;
        for (const char *name : c.hidden)
            EXPECT_FALSE(shown(name)) << name;
        for (const char *name : c.live)
            EXPECT_TRUE(live(name)) << name;
        for (const char *name : c.dead)
            EXPECT_FALSE(live(name)) << name;
    }
}

TEST_F(InteractionActionShelfTest, ReturnPressesAllowOnceOnlyWhileIdleWithoutFloor)
{
    struct Case {
        Phase phase;
        bool pressed;
    };
    for (const Case &c : {Case{Phase::idle, true}, Case{Phase::responding, false}, Case{Phase::settling, false}}) {
        model.intents.clear();
        show({approval(), c.phase});
        EXPECT_EQ(pressReturnDefault(root()), c.pressed);
        EXPECT_EQ(model.intents, c.pressed ? std::vector<Intent>{Intent::approve()} : std::vector<Intent>{});
    }
    // A complete pi flow submits on Return; one with unanswered questions doesn't.
    model.intents.clear();
    show({piPrompt(), Phase::idle, std::nullopt, true});
    // While the answer field holds the focus, Return is the field's own.
    named<QLineEdit>(root(), "pi-text-field")->setFocus();
    EXPECT_FALSE(pressReturnDefault(root()));
    named<QLineEdit>(root(), "pi-text-field")->clearFocus();
    EXPECT_TRUE(pressReturnDefault(root()));
    EXPECT_EQ(model.intents, std::vector<Intent>{Intent::selectChoice(3)});
}

TEST_F(InteractionActionShelfTest, TheFallbackOpensByItselfAndStaysOpen)
{
    PendingInteraction unknown = prompt(InteractionKind::unknown, Mechanism::manual, {Capability::manualTerminal});
    InteractionActionShelf &shelf = show({unknown});
    EXPECT_TRUE(shelf.terminalExpanded());
    EXPECT_TRUE(shown("terminal-warning"));
    EXPECT_TRUE(named<QLabel>(root(), "terminal-warning")
                    ->text()
                    .endsWith(QStringLiteral("Unrecognized prompt — use manual controls.")));
    // A plain prompt keeps it folded; turning ambiguous opens it, turning back leaves it open.
    PendingInteraction plain = prompt(InteractionKind::question, Mechanism::numberedShortcut, {Capability::selectOne});
    InteractionActionShelf &second = show({plain});
    EXPECT_FALSE(second.terminalExpanded());
    PendingInteraction ambiguous = plain;
    ambiguous.presentation.mechanism = Mechanism::ambiguous;
    second.setInput({ambiguous});
    EXPECT_TRUE(second.terminalExpanded());
    second.setInput({plain});
    EXPECT_TRUE(second.terminalExpanded());
}

class TerminalFallbackTest : public InteractionActionShelfTest {};

TEST_F(TerminalFallbackTest, KeyMenuSendsOneHerdrKeyName)
{
    auto *shelf = new TerminalFallbackShelf(model, model,
                                            "No structured prompt was detected. Drive the selected terminal manually.");
    frame = std::make_unique<test::CardFrame>(shelf, 440, 0);
    struct Case {
        const char *item;
        std::string call;
    };
    const std::vector<Case> cases{
        {"terminal-key-up", "sendRawKeysSelected up"},       {"terminal-key-down", "sendRawKeysSelected down"},
        {"terminal-key-left", "sendRawKeysSelected left"},   {"terminal-key-right", "sendRawKeysSelected right"},
        {"terminal-key-enter", "sendRawKeysSelected enter"}, {"terminal-key-space", "sendRawKeysSelected space"},
        {"terminal-key-esc", "sendRawKeysSelected esc"},
    };
    for (const Case &c : cases) {
        model.calls.clear();
        triggerMenuItem("terminal-more", c.item);
        EXPECT_EQ(model.calls, std::vector<std::string>{c.call});
    }
}

// Typed text is the draft as typed. Return in the field and the default button type it without
// Return; only the button that shows ↩ presses it after the text.
TEST_F(TerminalFallbackTest, ReturnReachesThePaneOnlyFromTheButtonThatShowsIt)
{
    auto *shelf = new TerminalFallbackShelf(model, model,
                                            "No structured prompt was detected. Drive the selected terminal manually.");
    frame = std::make_unique<test::CardFrame>(shelf, 440, 0);
    auto *field = named<QLineEdit>(root(), "terminal-text-field");
    QTest::keyClicks(field, "  ls -la ");
    EXPECT_EQ(model.reply, "  ls -la ");
    struct Case {
        const char *name;
        std::function<void()> act;
        std::string call;
    };
    const std::vector<Case> cases{
        {"Return in the field", [&] { QTest::keyClick(field, Qt::Key_Return); }, "typeTextWithoutSubmitSelected"},
        {"the default button", [&] { test::click(named(root(), "terminal-type")); }, "typeTextWithoutSubmitSelected"},
        {"the button with \u21A9", [&] { test::click(named(root(), "terminal-send")); }, "sendManualTextSelected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.calls.clear();
        c.act();
        EXPECT_EQ(model.calls, std::vector<std::string>{c.call});
    }
    EXPECT_EQ(named(root(), "terminal-type")->text(), QStringLiteral("Type"));
    EXPECT_TRUE(named(root(), "terminal-send")->text().contains(QString::fromUtf8("\u21A9")));
}

TEST_F(TerminalFallbackTest, StandaloneShelfIsOpenWarnsAndHasNoJump)
{
    auto *shelf = new TerminalFallbackShelf(model, model,
                                            "No structured prompt was detected. Drive the selected terminal manually.");
    frame = std::make_unique<test::CardFrame>(shelf, 440, 0);
    EXPECT_TRUE(shelf->disclosure()->isExpanded());
    EXPECT_TRUE(named(root(), "terminal-fallback-toggle")->text().endsWith(QStringLiteral("Terminal fallback")));
    EXPECT_TRUE(shown("terminal-warning"));
    EXPECT_TRUE(shown("terminal-key-row"));
    EXPECT_FALSE(shown("terminal-jump"));
    test::click(named(root(), "terminal-fallback-toggle"));
    EXPECT_FALSE(shown("terminal-key-row"));
}

TEST_F(TerminalFallbackTest, ActingDisablesOnlyTheKeyRow)
{
    model.selection = AgentRef{"s", "p1"};
    show({piPrompt(), Phase::idle, std::nullopt, true});
    root()->findChild<InteractionActionShelf *>()->terminal()->setExpanded(true);
    model.acting = true;
    model.notify();
    EXPECT_FALSE(live("terminal-text-field"));
    EXPECT_FALSE(live("terminal-type"));
    EXPECT_FALSE(live("terminal-send"));
    EXPECT_FALSE(live("terminal-more"));
    EXPECT_TRUE(live("terminal-jump"));
    EXPECT_TRUE(live("terminal-fallback-toggle"));
    EXPECT_TRUE(live("pi-submit"));
    EXPECT_TRUE(live("pi-previous"));
    model.calls.clear();
    test::click(named(root(), "terminal-jump"));
    EXPECT_EQ(model.calls, std::vector<std::string>{"jump s/p1"});
    model.acting = false;
    model.notify();
    EXPECT_TRUE(live("terminal-text-field"));
}

TEST_F(InteractionActionShelfTest, GalleryOfEveryShelf)
{
    const QString folder = test::askDetailOutputFolder();
    struct Case {
        const char *file;
        InteractionActionShelfInput input;
        std::string reply;
        bool expanded;
    };
    PendingInteraction nativeApproval = approval();
    nativeApproval.evidence.source = InteractionSourceKind::native;
    const std::vector<Case> cases{
        {"shelf-approval", {approval()}, "", false},
        {"shelf-approval-native-sending", {nativeApproval, Phase::responding}, "", false},
        {"shelf-approval-floor", {approval(), Phase::idle, test::productionFloor(), false}, "", false},
        {"shelf-question-row", {questionFlow()}, "", false},
        {"shelf-composer", {composerPrompt()}, "A longer note for the agent", false},
        {"shelf-pi", {piPrompt(), Phase::idle, std::nullopt, true}, "eu-west-1", false},
        {"shelf-pi-floor", {piPrompt(), Phase::idle, test::productionFloor(), true}, "", false},
        {"shelf-unknown-terminal",
         {prompt(InteractionKind::unknown, Mechanism::manual, {Capability::manualTerminal})},
         "git status",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        model.reply = c.reply;
        model.hardFloor = c.input.floor;
        InteractionActionShelf &shelf = show(c.input, 420);
        shelf.terminal()->setExpanded(c.expanded || shelf.terminalExpanded());
        EXPECT_TRUE(frame->picture().save(QStringLiteral("%1/%2.png").arg(folder, QString::fromLatin1(c.file))));
    }
    frame.reset();
    auto *fallback = new TerminalFallbackShelf(
        model, model, "No structured prompt was detected. Drive the selected terminal manually.");
    frame = std::make_unique<test::CardFrame>(fallback, 420, 0);
    EXPECT_TRUE(frame->picture().save(folder + QStringLiteral("/shelf-terminal-fallback.png")));
}

} // namespace
} // namespace velquin
