// The state dump read from a real view model watching herdr stand-ins: what a driver compares
// after start-up, with a prompt selected, with an unfolded orchestrator and with shortcut settings.
#include "VelquinApp/Shell/UITestState.h"

#include "VelquinApp/Shell/JSONPrinting.h"

#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

// A key that is absent reads as undefined, which is not equal to null. Comparing with this value
// therefore also checks that the key was written.
QJsonValue null() { return QJsonValue(QJsonValue::Null); }

// Arrays compare element by element, so the order of the texts counts.
QJsonArray strings(std::initializer_list<const char *> texts)
{
    QJsonArray array;
    for (const char *text : texts)
        array.append(QString::fromUtf8(text));
    return array;
}

// Each test drives the fixture's view model through its sessions and then compares the JSON object
// made from it, so what is checked is the path from pane text and status to the dumped value.
class UITestStateTest : public testing::Test, protected ModelFixture {
protected:
    // Takes the time from the fixture's clock, so the dump does not depend on the real time. Each
    // call builds a new object; one kept in a variable does not follow later changes of the model.
    QJsonObject dump() { return UITestState::dumpObject(*model, clock->now()); }

    // Shows `screen` in pane `paneID` of session a, with `typed` in place of pi's empty text field.
    void showScreen(const std::string &paneID, const std::string &screen, const std::string &typed = {})
    {
        std::string text = test::loadScreenFixture("screens/" + screen + ".txt");
        if (!typed.empty()) {
            // A screen used with `typed` must contain this text. Without it the search finds
            // nothing and replace throws std::out_of_range. Only the first occurrence is replaced.
            const std::string field = "Type something.";
            text.replace(text.find(field), field.size(), typed);
        }
        // Both sources get the same text, so the prompt found and the prompt shown cannot differ.
        standIn(0).setPaneText(paneID, "detection", text, "text");
        standIn(0).setPaneText(paneID, "visible", text, "text");
    }

    // Selects the pane and waits until its card holds the prompt, read and idle.
    void selectPrompt(const std::string &paneID)
    {
        model->selectPane(agent(0, paneID));
        // A failed assertion leaves only this helper and the calling test goes on, so the current
        // dump is added to the message to show where the wait got stuck.
        ASSERT_TRUE(spinUntil([&] {
            const auto state = model->selectedInteractionState();
            // The selection is checked along with the state, so a prompt that belongs to another
            // pane cannot end the wait.
            return model->selected() == agent(0, paneID) && state && state->interaction &&
                   state->phase == PaneInteractionPhase::idle;
        })) << UITestState::serialise(dump()).toStdString();
    }
};

TEST_F(UITestStateTest, RightAfterStartTheDumpShowsTheCollapsedVadozWithNobodyKnown)
{
    startWatching(1);
    const QJsonObject object = dump();

    // Seven keys are compared with values of their own below and fifteen with null; `shortcuts`
    // makes 23. The count catches a key that is added or dropped without a change here.
    EXPECT_EQ(object.size(), 23);
    EXPECT_EQ(object.value("presentation"), QStringLiteral("compact"));
    EXPECT_EQ(object.value("needsYou"), QJsonArray());
    EXPECT_EQ(object.value("board"), (QJsonObject{{"needsYou", QJsonArray()},
                                                  {"grace", QJsonArray()},
                                                  {"rest", QJsonArray()},
                                                  {"hiddenWorkers", 0},
                                                  {"stale", QJsonArray()}}));
    // Armed means that nothing holds the answer back, so it is true when `floor` is null. It turns
    // false only in the escalation test, where a floor awaits its confirmation.
    EXPECT_EQ(object.value("floorArmed"), true) << "no hard floor applies";
    EXPECT_EQ(object.value("escalationErrors"), QJsonObject());
    EXPECT_EQ(object.value("shortcutOverrides"), QJsonObject());
    EXPECT_EQ(object.value("capturingShortcut"), false);
    // These keys stay in the dump with a null value when there is nothing to tell, so a reader can
    // count on finding them.
    for (const char *key :
         {"selected", "interaction", "recommended", "floor", "escalation", "escalationError", "receipt", "gone",
          "error", "phase", "changedUnderYou", "refusal", "painted", "onboarding", "shortcutFeedback"})
        EXPECT_EQ(object.value(key), null()) << key;
}

TEST_F(UITestStateTest, ThePresentationIsWrittenWithItsFocusContext)
{
    startWatching(1);
    // Compact is also the state after start, so it stands last: there it has to be reached from a
    // focused card and cannot pass just because nothing was changed.
    const struct {
        VadozPresentation presentation;
        const char *written;
    } cases[] = {
        {VadozPresentation::overview(), "overview"},
        {VadozPresentation::focused({VadozExpansionOrigin::automatic, false}),
         "focused(VadozFocusContext(origin: automatic, hasUserEngaged: false))"},
        {VadozPresentation::focused({VadozExpansionOrigin::manual, true}),
         "focused(VadozFocusContext(origin: manual, hasUserEngaged: true))"},
        {VadozPresentation::compact(), "compact"},
    };
    for (const auto &c : cases) {
        model->setPresentation(c.presentation);
        EXPECT_EQ(dump().value("presentation"), QString::fromUtf8(c.written));
    }
}

TEST_F(UITestStateTest, WithoutSettingsTheShortcutPartsAreEmpty)
{
    startWatching(1);
    // Taking the settings away must not change the shape of the dump. The key count stays at 23;
    // `shortcuts` becomes null, while `shortcutOverrides` stays an object, only empty.
    model->setSettings(nullptr);
    const QJsonObject object = dump();
    EXPECT_EQ(object.size(), 23);
    EXPECT_EQ(object.value("shortcuts"), null());
    EXPECT_EQ(object.value("shortcutOverrides"), QJsonObject());
    EXPECT_EQ(object.value("shortcutFeedback"), null());
    EXPECT_EQ(object.value("capturingShortcut"), false);
}

TEST_F(UITestStateTest, ASelectedPromptShowsItsChoicesHeaderRecommendationAndPhase)
{
    startWatching(1);
    showScreen("p1", "pi/question-wrapped");
    // Only p1 is blocked and has a screen to read; p2 is there as a second agent that must not be
    // the one selected.
    round(0, {pane("p1", AgentStatus::blocked, "pi"), pane("p2", AgentStatus::working)});
    selectPrompt("p1");
    const QJsonObject object = dump();

    // An agent is written as its session, a slash and its pane, here session local:a and pane p1.
    EXPECT_EQ(object.value("selected"), QStringLiteral("local:a/p1"));
    EXPECT_EQ(object.value("phase"), QStringLiteral("idle"));
    // An index into `choices`, counted from 0: 1 is the second choice, the one whose label ends in
    // "(Recommended)". The cursor below counts the same way.
    EXPECT_EQ(object.value("recommended"), 1);
    const QJsonObject interaction = object.value("interaction").toObject();
    EXPECT_EQ(interaction.keys().size(), 18);
    EXPECT_EQ(interaction.value("provider"), QStringLiteral("pi-screen"));
    EXPECT_EQ(interaction.value("kind"), QStringLiteral("question"));
    EXPECT_EQ(interaction.value("header"), QStringLiteral("Database migration"));
    EXPECT_EQ(interaction.value("cursor"), 1);
    // The title is expected as one line of running text, without the line breaks of the screen it
    // was read from.
    EXPECT_EQ(interaction.value("title"), QStringLiteral("The orders table has 4.2 million rows and the new column "
                                                         "needs a default. How should the migration run?"));
    EXPECT_EQ(interaction.value("choices"),
              strings({"Backfill in batches of 10 000 rows while the service keeps serving",
                       "Keep the current layout and migrate later (Recommended)", "Type something."}));
    // Runs parallel to `choices`: the entry at index 2 says that "Type something." is a field to
    // type into and not an answer to pick.
    EXPECT_EQ(interaction.value("choiceKinds"), strings({"option", "option", "textEntry"}));
    EXPECT_EQ(interaction.value("showsSubmit"), false);
    // The field's own prompt text does not count as a draft. The value is an empty text and not
    // null, since the field exists.
    EXPECT_EQ(interaction.value("terminalDraft"), QStringLiteral("")) << "the text field holds nothing typed";
    EXPECT_EQ(interaction.value("lastWork"),
              QStringLiteral("I compared both schemas and the migration plan needs one decision from you before I "
                             "write the scripts. The orders table is the only one affected."));
    EXPECT_EQ(object.value("floorArmed"), true);
    for (const char *key : {"floor", "receipt", "changedUnderYou", "refusal", "error"})
        EXPECT_EQ(object.value(key), null()) << key;
}

// A driver presses a choice once the dump says its prompt has settled on the screen. Right after
// the pane was read, the dump already shows the new prompt's choices while the screen still shows
// the old one, settled: that is not the new prompt settled.
TEST_F(UITestStateTest, APromptReadButNotYetDrawnIsNotTheOneOnTheScreen)
{
    startWatching(1);
    // The first of two approvals. The test needs two prompts with different fingerprints, so that
    // the one on the screen can be told from the one just read.
    showScreen("p1", "claude/bash-approval-60x30");
    round(0, {pane("p1", AgentStatus::blocked)});
    model->setPresentation(VadozPresentation::focused({VadozExpansionOrigin::manual, true}));
    selectPrompt("p1");
    // Being selected and read is not enough here: the test waits until the model also names a
    // prompt to draw, with a fingerprint to compare by.
    ASSERT_TRUE(spinUntil([&] { return model->drawnPrompt() && model->drawnPrompt()->fingerprint; }));
    // A copy, because the model's own value moves on to the second prompt later and the test still
    // has to compare with the first.
    const DrawnPrompt first = *model->drawnPrompt();
    // No card widget takes part, so the test makes the card's two reports itself: first that a
    // frame with this prompt was painted, then that it has settled.
    model->cardFramePainted(first);
    model->cardPromptSettled(first);
    const QJsonObject onTheScreen{{"current", true}, {"settled", true}};
    EXPECT_EQ(dump().value("painted"), onTheScreen);

    // Read from where the view model hears of the read, before it has handed the card anything.
    std::optional<QJsonObject> readNotDrawn;
    // Goes first, and the connection with it.
    QObject watch;
    QObject::connect(model->registry().runtimes().front(), &SessionRuntime::changed, &watch, [&] {
        const std::optional<PaneInteractionState> state = model->selectedInteractionState();
        // Keeps only the first dump that shows a different fingerprint. The signal can come again
        // after the card has been handed the new prompt, and a later dump would no longer show the
        // moment in between.
        if (!readNotDrawn && state && state->interaction && state->fingerprint() != first.fingerprint)
            readNotDrawn = dump();
    });
    showScreen("p1", "claude/edit-approval");
    // Changing the pane's text does not by itself change its status, so the read is asked for
    // here.
    model->reReadSelected();
    ASSERT_TRUE(spinUntil([&] { return readNotDrawn.has_value(); }));
    EXPECT_EQ(readNotDrawn->value("interaction").toObject().value("header"), QStringLiteral("Edit file"))
        << "the dump shows the new prompt";
    // `settled` still speaks of the old prompt, and `current` says that the old prompt is not the
    // one in the dump. A driver has to see both true before it presses a choice.
    EXPECT_EQ(readNotDrawn->value("painted"), (QJsonObject{{"current", false}, {"settled", true}}));

    // Its first frame puts it on the screen, settling.
    ASSERT_TRUE(spinUntil([&] { return model->drawnPrompt() != first; }));
    // Only the frame is reported and not the settling, so `current` turns true while `settled` is
    // false for the new prompt.
    model->cardFramePainted(model->drawnPrompt());
    EXPECT_EQ(dump().value("painted"), (QJsonObject{{"current", true}, {"settled", false}}));
}

TEST_F(UITestStateTest, APromptWithoutCursorOrContextShowsEmptyTextsAndMinusOne)
{
    startWatching(1);
    // A screen on which no choice is marked, to show what the dump writes for the parts a prompt
    // does not have.
    showScreen("p1", "claude/tool-permission-no-cursor");
    round(0, {pane("p1", AgentStatus::blocked)});
    selectPrompt("p1");
    const QJsonObject interaction = dump().value("interaction").toObject();

    EXPECT_EQ(interaction.value("provider"), QStringLiteral("claude-screen"));
    EXPECT_EQ(interaction.value("kind"), QStringLiteral("approval"));
    EXPECT_EQ(interaction.value("title"), QStringLiteral("Do you want to proceed?"));
    // The dialog's tool header is its chip.
    EXPECT_EQ(interaction.value("header"), QStringLiteral("Tool use"));
    // Texts that the prompt lacks are written as empty strings and not as null, so a reader can
    // treat them as text in every case.
    EXPECT_EQ(interaction.value("step"), QStringLiteral(""));
    // 0 would mean the first choice, so having no cursor needs a value outside the index range.
    EXPECT_EQ(interaction.value("cursor"), -1);
    EXPECT_EQ(interaction.value("lastWork"), QStringLiteral(""));
    EXPECT_EQ(interaction.value("terminalDraft"), QStringLiteral(""));
}

// A driver checks what the person is asked to allow: the command and why, not only the question.
TEST_F(UITestStateTest, AnApprovalCarriesItsEvidence)
{
    startWatching(1);
    showScreen("p1", "claude/bash-approval-60x30");
    round(0, {pane("p1", AgentStatus::blocked)});
    selectPrompt("p1");
    const QJsonObject interaction = dump().value("interaction").toObject();

    EXPECT_EQ(interaction.value("kind"), QStringLiteral("approval"));
    EXPECT_EQ(interaction.value("header"), QStringLiteral("Bash command"));
    // The whole object is compared. A part that does not apply, such as `environment` here, stays
    // in it as null.
    EXPECT_EQ(interaction.value("evidence"), (QJsonObject{{"command", "echo velquin-ran > ran.txt"},
                                                          {"reason", "Write the marker file"},
                                                          {"environment", null()},
                                                          {"omitted", null()}}));
    EXPECT_EQ(interaction.value("leftOutNotice"), QStringLiteral(""));
    // The command is in the body as well as in the evidence.
    EXPECT_TRUE(interaction.value("body").toString().contains("echo velquin-ran > ran.txt"));

    // Makes a new dump on every call. The waits below depend on that, since an object taken once
    // would never change.
    const auto evidence = [&] { return dump().value("interaction").toObject().value("evidence"); };
    showScreen("p1", "claude/edit-approval");
    model->reReadSelected();
    // The evidence for a command has no `file` key, so the wait cannot end on what is left of the
    // first prompt.
    ASSERT_TRUE(spinUntil([&] { return evidence().toObject().contains("file"); }));
    EXPECT_EQ(evidence().toObject().value("file"), QStringLiteral("src/cart/total.ts"));

    showScreen("p1", "claude/usage-limit-menu");
    model->reReadSelected();
    // True only for a null that was really written. With no interaction at all the key would be
    // absent and read as undefined, so a card that is empty for a moment does not end the wait.
    ASSERT_TRUE(spinUntil([&] { return evidence().isNull(); })) << "a question has no evidence";
}

TEST_F(UITestStateTest, TheTextTypedIntoTheFieldIsTheTerminalDraft)
{
    startWatching(1);
    // The typed text takes the place of the field's prompt text on the screen.
    showScreen("p1", "pi/question-header", "ship it to canary first");
    round(0, {pane("p1", AgentStatus::blocked, "pi")});
    selectPrompt("p1");
    const QJsonObject interaction = dump().value("interaction").toObject();

    EXPECT_EQ(interaction.value("header"), QStringLiteral("Deploy"));
    EXPECT_EQ(interaction.value("title"), QStringLiteral("Which target?"));
    // Compare the wrapped question above, where the untouched field gives an empty draft.
    EXPECT_EQ(interaction.value("terminalDraft"), QStringLiteral("ship it to canary first"));
    EXPECT_EQ(interaction.value("cursor"), 0);
}

TEST_F(UITestStateTest, AnUnfoldedOrchestratorListsItsWorkerWithTheArrow)
{
    startWatching(1);
    // The last argument of `worker` names the pane it works for. That link is what puts w1 under
    // orch instead of in a row of its own.
    const std::vector<PaneInfo> panes{pane("orch", AgentStatus::idle, "pi"), worker("w1", AgentStatus::working, "orch"),
                                      pane("p3", AgentStatus::done)};
    round(0, panes);
    const QJsonObject folded = dump().value("board").toObject();
    // While orch is folded its worker has no line and is only counted here. Unfolding moves it
    // from the count to the list, so the count goes from 1 to 0.
    EXPECT_EQ(folded.value("hiddenWorkers"), 1);

    model->toggleRootExpansion(agent(0, "orch"));
    const QJsonObject board = dump().value("board").toObject();
    EXPECT_EQ(board.value("hiddenWorkers"), 0);
    const QJsonArray rest = board.value("rest").toArray();
    // One line each for orch, w1 and p3. The assertion stops the test here, because the checks
    // below read the first line.
    ASSERT_EQ(rest.size(), 3) << QJsonDocument(board).toJson().toStdString();
    int workers = 0;
    for (const QJsonValue &line : rest) {
        const QString text = line.toString();
        // Two spaces and the arrow mark a worker's line. This is the only sign of the nesting, as
        // the list itself is flat.
        if (text.startsWith(QString::fromUtf8("  ↳ "))) {
            ++workers;
            EXPECT_TRUE(text.endsWith(QStringLiteral(" | working"))) << text.toStdString();
        } else {
            // The other lines start with their text at once and have exactly one separator, so
            // they split cleanly into two parts.
            EXPECT_FALSE(text.startsWith(QLatin1Char(' '))) << text.toStdString();
            EXPECT_EQ(text.count(QStringLiteral(" | ")), 1) << text.toStdString();
        }
    }
    EXPECT_EQ(workers, 1);
    // With one worker in the list and the first line not indented, the worker has a line above it
    // to belong to.
    EXPECT_FALSE(rest.first().toString().startsWith(QLatin1Char(' '))) << "the orchestrator comes before its worker";
}

TEST_F(UITestStateTest, TheShortcutsCarryEveryEntryAndTheOverridesAsStored)
{
    startWatching(1);
    settings.setAgentGlobalHotkeysEnabled(true);
    // Approve takes Deny's chord, so Deny is not registered; Pick 2 is switched off.
    const GlobalKeyboardShortcut denyChord = *settings.binding(AppShortcutID::deny).shortcut;
    // These two go in as stored records and pick3 through assign. The dump must show both kinds in
    // the same form.
    settings.setShortcutOverrides(
        {{"approve", ShortcutOverrideRecord{false, denyChord}}, {"pick2", ShortcutOverrideRecord{true, std::nullopt}}});
    // An empty result means that the chord was accepted. Stopping here keeps a refused chord from
    // showing up later as a confusing difference in the JSON.
    ASSERT_EQ(
        settings.assign(GlobalKeyboardShortcut{44, GlobalKeyboardShortcut::controlBit, "/"}, AppShortcutID::pick3),
        std::nullopt);
    settings.setAgentRegistrationProblems({{"pick1", "Ctrl+Alt+1 is taken by another program."}});
    settings.setShortcutFeedback("Use a key with Ctrl or Super, such as Super+Alt+S.");
    settings.setIsCapturingShortcut(true);
    const QJsonObject object = dump();

    const QJsonObject shortcuts = object.value("shortcuts").toObject();
    // The count catches an entry too many and the loop one that is absent, so together they tie
    // the dump to the list of shortcut ids.
    EXPECT_EQ(shortcuts.size(), 20);
    for (AppShortcutID id : allCases<AppShortcutID>)
        EXPECT_TRUE(shortcuts.contains(QString::fromStdString(std::string(rawValue(id))))) << rawValue(id);
    // `enabled` is false both for a shortcut that clashes and for one that is switched off; only
    // `issue` tells them apart. The problem on pick1 comes with `enabled` true, since its binding
    // still stands and only the registration failed.
    const struct {
        const char *id;
        QJsonObject expected;
    } cases[] = {
        {"approve", {{"label", QStringLiteral("Ctrl+Alt+N")}, {"issue", null()}, {"enabled", true}}},
        {"deny",
         {{"label", null()},
          {"issue", QStringLiteral("Ctrl+Alt+N matches Approve, so this one is not registered.")},
          {"enabled", false}}},
        {"pick1",
         {{"label", QStringLiteral("Ctrl+Alt+1")},
          {"issue", QStringLiteral("Ctrl+Alt+1 is taken by another program.")},
          {"enabled", true}}},
        {"pick2", {{"label", null()}, {"issue", null()}, {"enabled", false}}},
        {"pick3", {{"label", QStringLiteral("Ctrl+/")}, {"issue", null()}, {"enabled", true}}},
        {"screenSaver", {{"label", null()}, {"issue", null()}, {"enabled", false}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortcuts.value(c.id), c.expected) << c.id;

    // Exactly the store's own JSON for the same overrides.
    const QJsonObject stored =
        QJsonDocument::fromJson(QByteArray::fromStdString(*settings.defaults()->data(SettingsKeys::shortcutOverrides)))
            .object();
    // The first comparison ties the dump to what the store holds, the second fixes the content
    // itself. With the first alone, a change of format in both places would go unnoticed.
    EXPECT_EQ(object.value("shortcutOverrides"), stored);
    // A modifier value is a sum of bits: pick3 has Ctrl alone, 0x40000, and approve has Ctrl and
    // Alt, 0x40000 + 0x80000 = 0xC0000. A record without a chord, such as pick2, leaves the
    // `shortcut` key out instead of writing null.
    EXPECT_EQ(object.value("shortcutOverrides"),
              (QJsonObject{{"approve", QJsonObject{{"disabled", false},
                                                   {"shortcut", QJsonObject{{"keyCode", denyChord.keyCode},
                                                                            {"keyLabel", QStringLiteral("N")},
                                                                            {"modifierRawValue", 0xC0000}}}}},
                           {"pick2", QJsonObject{{"disabled", true}}},
                           {"pick3", QJsonObject{{"disabled", false},
                                                 {"shortcut", QJsonObject{{"keyCode", 44},
                                                                          {"keyLabel", QStringLiteral("/")},
                                                                          {"modifierRawValue", 0x40000}}}}}}));
    // Looks at the text itself, because the escaped slash and the space before the colon are gone
    // once the JSON is parsed.
    EXPECT_NE(UITestState::serialise(object).indexOf(R"("keyLabel" : "\/")"), -1);
    EXPECT_EQ(object.value("shortcutFeedback"), QStringLiteral("Use a key with Ctrl or Super, such as Super+Alt+S."));
    EXPECT_EQ(object.value("capturingShortcut"), true);
}

TEST_F(UITestStateTest, TheFileCarriesTheAgentsSlashEscaped)
{
    startWatching(1);
    showScreen("p1", "claude/bash-permission");
    model->setPresentation(VadozPresentation::overview());
    alertRound(0, {pane("p1", AgentStatus::blocked)});
    model->setPresentation(VadozPresentation::compact());
    selectPrompt("p1");
    // Written inside the fixture's own folder, so the dump cannot meet a file from elsewhere.
    const std::filesystem::path file = folder.path() / "velquin-pi-ui.json";
    UITestState::writeDump(dump(), file);

    // Read in binary, so that the bytes are compared just as they were written.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    EXPECT_NE(text.find(R"("selected" : "local:a\/p1")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("local:a\/p1")"), std::string::npos);
    // An id can appear in several places of the dump, so the whole text is searched for an
    // unescaped one.
    EXPECT_EQ(text.find("local:a/p1"), std::string::npos) << "no bare slash in an agent id";
    // Keys in order at the top: each one's line comes after the one before.
    std::size_t last = 0;
    for (const char *key : {"\"board\"",
                            "\"capturingShortcut\"",
                            "\"changedUnderYou\"",
                            "\"error\"",
                            "\"escalation\"",
                            "\"escalationError\"",
                            "\"escalationErrors\"",
                            "\"floor\"",
                            "\"floorArmed\"",
                            "\"gone\"",
                            "\"interaction\"",
                            "\"needsYou\"",
                            "\"onboarding\"",
                            "\"phase\"",
                            "\"presentation\"",
                            "\"receipt\"",
                            "\"recommended\"",
                            "\"refusal\"",
                            "\"selected\"",
                            "\"shortcutFeedback\"",
                            "\"shortcutOverrides\"",
                            "\"shortcuts\""}) {
        // The line break and exactly two spaces match top-level keys only. `needsYou`, for one,
        // also stands inside `board`, further indented, and a plain search would find that one
        // first. The closing quote keeps "escalationError" from matching "escalationErrors".
        const std::size_t at = text.find(std::string("\n  ") + key + " : ");
        ASSERT_NE(at, std::string::npos) << key;
        // The opening brace comes before the first key, so even that position is greater than the
        // starting 0.
        EXPECT_GT(at, last) << key;
        last = at;
    }
    // Parsing turns the escaped slash back into a plain one, so a reader of the file gets the
    // agent's id unchanged.
    const QJsonObject read = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    EXPECT_EQ(read.value("needsYou"), strings({"local:a/p1"}));
}

} // namespace

namespace {

// An orchestrator whose worker escalated a production question: the card opens by itself.
class UITestStateEscalationTest : public testing::Test, protected ModelFixture {
protected:
    // The question file and the snapshot are both in place before the model starts, so it can find
    // the worker, its orchestrator and the question from the beginning.
    void SetUp() override
    {
        standIns.push_back(std::make_unique<test::HerdrStandIn>());
        const std::string socket = standIn(0).socketPath();
        const auto questions = folder.path() / "ordwen" / "questions";
        std::filesystem::create_directories(questions);
        // One JSON record per line: the first holds the question, the second marks the same
        // questionId as escalated. The stream is a temporary, so the file is complete and closed
        // when this statement ends.
        std::ofstream(questions / "questions.jsonl")
            << R"({"questionId":"q1","owner":{"paneId":"orch"},"child":{"paneId":"w9"},"origin":{"paneId":"orch"},)"
            << R"("questions":[{"question":"Deploy the release to production now?",)"
            << R"("options":[{"label":"Run vercel deploy --prod"},{"label":"Wait"}]}]})"
            << "\n"
            << R"({"questionId":"q1","type":"escalated"})"
            << "\n";
        // The pane ids have to match the record: orch is its owner and w9 its child.
        standIn(0).setSnapshot(
            snapshotOf({pane("orch", AgentStatus::idle, "pi"), worker("w9", AgentStatus::blocked, "orch")}));
        makeModel(ResolvedSession{SessionDescriptor::localDefault(socket), HerdrEndpoint::unixSocket(socket)},
                  options());
        model->start();
        // Nothing here selects a pane, so the wait ends only when the model has done so itself. If
        // it fails, the body of the test is not run.
        ASSERT_TRUE(spinUntil([&] { return model->selected() && model->selectedEscalation(); }));
    }
};

TEST_F(UITestStateEscalationTest, TheEscalationCardItsErrorsAndItsHardFloorAreDumped)
{
    // The card shows q1 and there is no question q7. So `escalationError` must pick out the text
    // for q1, while `escalationErrors` lists both by question id.
    model->setEscalationError("q1", "The answer could not reach orch.");
    model->setEscalationError("q7", "An older question failed too.");
    const QJsonObject object = UITestState::dumpObject(*model, clock->now());

    EXPECT_EQ(object.value("selected"), QStringLiteral("local:default/orch"));
    EXPECT_EQ(object.value("escalation"),
              (QJsonObject{{"question", QStringLiteral("Deploy the release to production now?")},
                           {"worker", QStringLiteral("w9")},
                           {"orchestrator", QStringLiteral("orch")},
                           {"origin", QStringLiteral("orch")},
                           {"canAnswer", true},
                           {"status", QStringLiteral("Escalated question")},
                           {"sentAnswer", null()}}));
    EXPECT_EQ(object.value("escalationError"), QStringLiteral("The answer could not reach orch."));
    EXPECT_EQ(object.value("escalationErrors"), (QJsonObject{{"q1", QStringLiteral("The answer could not reach orch.")},
                                                             {"q7", QStringLiteral("An older question failed too.")}}));
    // The floor comes from the first option and not from the question: `evidence` repeats that
    // option's label. `target` is the text that has to be given as the confirmation.
    EXPECT_EQ(object.value("floor"), (QJsonObject{{"category", QStringLiteral("production")},
                                                  {"target", QStringLiteral("w1-prod")},
                                                  {"rule", QStringLiteral("vercel --prod")},
                                                  {"evidence", QStringLiteral("Run vercel deploy --prod")}}));
    // A floor applies and nothing has been confirmed yet, so the answer is held back.
    EXPECT_EQ(object.value("floorArmed"), false);

    // The confirmation is the same text as the floor's `target`. A new dump is needed to see its
    // effect, as `object` was taken before.
    model->setSelectedFloorConfirmation("w1-prod");
    EXPECT_EQ(UITestState::dumpObject(*model, clock->now()).value("floorArmed"), true);
}

} // namespace
