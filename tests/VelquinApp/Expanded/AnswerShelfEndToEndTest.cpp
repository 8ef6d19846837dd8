// The expanded vadoz with its focused card and answer shelf, drawn offscreen over the real view
// model and the herdr stand-in, redrawn only by the model's own change notices: a click on Allow
// Once sends the planned keys to that pane after a fresh read; a screen that changed in between
// gets nothing and the changed-prompt notice; a prompt that changes under the open card is drawn
// after the next read, and an answer bound to the old one sends nothing.
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "VelquinApp/AskDetail/AskDetailWidgetSupport.h"
#include "VelquinApp/AskDetail/InteractionDetailState.h"
#include "VelquinApp/Expanded/ExpandedVadozSurface.h"
#include "VelquinApp/Expanded/FocusedPaneContentLayout.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/ViewModel/AttentionAnswerGate.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "VelquinApp/WidgetKit/AttentionNote.h"
#include "VelquinApp/WidgetKit/FrameFlushWatch.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/StatusBanner.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

// The fixture screen with one text put in another's place.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

bool isWrite(const std::string &method) { return method == "pane.send_text" || method == "pane.send_keys"; }

std::string paneOf(const test::HerdrStandIn::ReceivedRequest &request)
{
    const JSONValue *pane = request.params.member("pane_id");
    return pane && pane->stringValue() ? *pane->stringValue() : std::string();
}

class AnswerShelfEndToEndTest : public testing::Test, protected ModelFixture {
protected:
    // `followFrames`: the card's presses and the hot keys act only on what reached the screen, as in
    // the application with its panel shown.
    void open(const std::string &agentName, const std::string &screen, bool followFrames = false)
    {
        openText(agentName, test::loadScreenFixture("screens/" + screen + ".txt"), followFrames);
    }
    void openText(const std::string &agentName, const std::string &text, bool followFrames = false)
    {
        startWatching(1);
        model->setAnswersFollowPaintedFrames(followFrames);
        showText(text);
        round(0, {pane("p1", AgentStatus::blocked, agentName), pane("p2", AgentStatus::working)});
        model->selectPane(agent(0, "p1"));
        ASSERT_TRUE(spinUntil(
            [&] {
                const auto state = model->selectedInteractionState();
                return model->selected() == agent(0, "p1") && state && state->interaction && model->drawnPrompt();
            },
            60s)); // a deadline: a long pane takes a while to read under the sanitizers
        surfaceState = std::make_unique<VadozSurfaceState>(VadozGeometry{190, 460, 900, 0}, true,
                                                           CompactIndicatorMode::revealOnHover, timers);
        surfaceState->setPresentation(model->presentation());
        surface = new ExpandedVadozSurface(*model, model->commands(), *surfaceState, timers);
        frame = std::make_unique<test::CardFrame>(surface, 460, 0);
        settle();
        mark = standIn(0).receivedRequests().size();
    }
    void TearDown() override
    {
        frame.reset();
        surfaceState.reset();
    }
    // The model's notices reach the views on their own; this only lets the turns run and sizes the frame.
    void settle()
    {
        test::processPendingEvents();
        frame->fit();
        QApplication::processEvents();
    }
    // Every text the card shows.
    std::string shownText() const
    {
        std::string text;
        for (const QLabel *label : frame->findChildren<QLabel *>())
            if (label->isVisibleTo(frame.get()))
                text += label->text().toStdString() + "\n";
        return text;
    }
    // Opens Claude's question whose start the read cut away: the card says so above its choices, and
    // the first choice answers at one press. Keeps the card's picture as `picture`.
    void expectCutQuestionSaysSo(const std::string &screen, const QString &picture);

    bool cardShows(const std::string &part)
    {
        return spinUntil([&] { return shownText().find(part) != std::string::npos; }, 5s);
    }
    // The next read round of the session, its status unchanged.
    void readAgain() { round(0, {pane("p1", AgentStatus::blocked, "claude"), pane("p2", AgentStatus::working)}); }

    void showScreen(const std::string &screen) { showText(test::loadScreenFixture("screens/" + screen + ".txt")); }
    void showText(const std::string &text)
    {
        standIn(0).setPaneText("p1", "detection", text, "text");
        standIn(0).setPaneText("p1", "visible", text, "text");
    }
    std::vector<std::string> writesSinceMark()
    {
        std::vector<std::string> writes;
        for (const auto &request : requestsSinceMark())
            if (isWrite(request.method))
                writes.push_back(request.method + " " + request.params.serialized());
        return writes;
    }
    bool noteShows(const char *name)
    {
        return spinUntil([&] {
            const QWidget *note = frame->findChild<QWidget *>(QString::fromLatin1(name));
            return note && note->isVisibleTo(frame.get());
        });
    }
    bool answerEnded()
    {
        const auto ended = [&] {
            const auto state = runtime(0).interactions().state("p1");
            return state && state->phase == PaneInteractionPhase::idle;
        };
        for (int pause = 0; pause < 50; ++pause) {
            spinUntil([&] { return ended() || sleeper->pendingCount() > 1; }, 2s);
            if (ended())
                return true;
            if (!sleeper->advanceToNextWake())
                return false;
        }
        return false;
    }
    std::vector<test::HerdrStandIn::ReceivedRequest> requestsSinceMark()
    {
        const auto all = standIn(0).receivedRequests();
        return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
    }
    // The keys every write since the mark sent, in order; each write must go to p1.
    std::vector<std::string> keysSentToP1SinceMark()
    {
        std::vector<std::string> keys;
        for (const auto &request : requestsSinceMark()) {
            if (!isWrite(request.method))
                continue;
            EXPECT_EQ(paneOf(request), "p1");
            for (const JSONValue &key : *request.params.member("keys")->arrayValue())
                keys.push_back(*key.stringValue());
        }
        return keys;
    }
    QAbstractButton *button(const char *name) const
    {
        return frame->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    // The one of that name that is shown, where hidden views hold their own.
    QAbstractButton *shownButton(const char *name) const
    {
        for (QAbstractButton *candidate : frame->findChildren<QAbstractButton *>(QString::fromLatin1(name)))
            if (candidate->isVisibleTo(frame.get()))
                return candidate;
        return nullptr;
    }

    test::FakeViewTimers timers;
    std::unique_ptr<VadozSurfaceState> surfaceState;
    ExpandedVadozSurface *surface = nullptr;
    std::unique_ptr<test::CardFrame> frame;
    std::size_t mark = 0;
};

// Holds back the frames of a window: its widgets are rebuilt, nothing new reaches the screen until
// released.
class HeldFrames final : public QObject {
public:
    explicit HeldFrames(QWidget *window) : m_window(window)
    {
        m_window->installEventFilter(this);
        if (m_window->windowHandle())
            m_window->windowHandle()->installEventFilter(this);
    }
    // The next frame is painted and flushed at once.
    void release()
    {
        m_window->removeEventFilter(this);
        if (m_window->windowHandle())
            m_window->windowHandle()->removeEventFilter(this);
        m_window->repaint();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::UpdateRequest; }

private:
    QWidget *m_window;
};

struct ClickCase {
    const char *name;
    std::string agent;
    std::string screen;
    const char *button;
    InteractionResponseIntent intent;
};

class AnswerShelfClickTest : public AnswerShelfEndToEndTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(AnswerShelfClickTest, ClickSendsThePlannedKeysToThatPaneAfterAFreshRead)
{
    const ClickCase &test = GetParam();
    open(test.agent, test.screen);
    QWidget *detail = frame->findChild<QWidget *>(QStringLiteral("interaction-detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisibleTo(frame.get()));
    QAbstractButton *control = button(test.button);
    ASSERT_NE(control, nullptr) << test.button;
    ASSERT_TRUE(control->isVisibleTo(frame.get()) && control->isEnabled());
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    const std::optional<std::vector<std::string>> planned =
        InteractionResponsePlanner().plan(test.intent, shown).flattenedKeys();
    ASSERT_TRUE(planned && !planned->empty());
    EXPECT_TRUE(
        frame->picture().save(test::askDetailOutputFolder() + "/focused-" + QString::fromLatin1(test.name) + ".png"));

    test::click(control);
    ASSERT_TRUE(answerEnded());

    std::vector<std::string> keys;
    std::size_t firstRead = 0;
    std::size_t firstWrite = 0;
    const auto requests = requestsSinceMark();
    for (std::size_t index = 0; index < requests.size(); ++index) {
        const auto &request = requests[index];
        if (request.method == "pane.read" && paneOf(request) == "p1" && !firstRead)
            firstRead = index + 1;
        if (!isWrite(request.method))
            continue;
        EXPECT_EQ(request.method, "pane.send_keys");
        EXPECT_EQ(paneOf(request), "p1");
        if (!firstWrite)
            firstWrite = index + 1;
        if (const JSONValue *list = request.params.member("keys"); list && list->arrayValue())
            for (const JSONValue &key : *list->arrayValue())
                keys.push_back(key.stringValue() ? *key.stringValue() : std::string());
    }
    EXPECT_EQ(keys, *planned);
    ASSERT_GT(firstRead, 0U);
    EXPECT_LT(firstRead, firstWrite);
}

// A Claude approval read from the screen is answered by its "Yes" row (the screen offers no
// one-key approval); a Codex approval's y/p/n keys give the shelf its Allow Once button.
INSTANTIATE_TEST_SUITE_P(Approvals, AnswerShelfClickTest,
                         testing::Values(ClickCase{"ClaudeApproval", "claude", "claude/bash-permission",
                                                   "interaction-choice-0", InteractionResponseIntent::selectChoice(0)},
                                         ClickCase{"CodexAllowOnce", "codex", "codex/approval", "approval-allow-once",
                                                   InteractionResponseIntent::approve()}),
                         [](const testing::TestParamInfo<ClickCase> &info) { return std::string(info.param.name); });

TEST_F(AnswerShelfEndToEndTest, AScreenChangedBeforeTheClickGetsNothingAndTheNotice)
{
    open("claude", "claude/bash-permission");
    QAbstractButton *yes = button("interaction-choice-0");
    ASSERT_NE(yes, nullptr);
    model->setReplyText("ship it");
    showScreen("claude/edit-approval");

    test::click(yes);
    ASSERT_TRUE(answerEnded());
    ASSERT_TRUE(spinUntil([&] { return model->changedUnderYou().count(agent(0, "p1")) == 1; }));
    for (const auto &request : requestsSinceMark())
        EXPECT_FALSE(isWrite(request.method)) << request.method;

    settle();
    QWidget *note = frame->findChild<QWidget *>(QStringLiteral("changed-prompt-note"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(frame.get()));
    QWidget *error = frame->findChild<QWidget *>(QStringLiteral("pane-error-banner"));
    EXPECT_FALSE(error && error->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-changed-prompt.png")));
}

// Approval A is drawn; the screen turns into approval B while the agent stays blocked. The card
// draws B after the next read with nothing else happening, an answer bound to A sends nothing and
// says so, and the same choice clicked on B sends B's keys once.
TEST_F(AnswerShelfEndToEndTest, APromptReplacedUnderTheOpenCardIsDrawnAndOnlyItCanBeAnswered)
{
    open("claude", "claude/bash-permission");
    ASSERT_TRUE(cardShows("npm run test -- --coverage"));
    ASSERT_TRUE(model->drawnPrompt());
    const DrawnPrompt drawnA = *model->drawnPrompt();

    const std::string screenA = test::loadScreenFixture("screens/claude/bash-permission.txt");
    const std::string screenB = replaced(
        replaced(screenA, "npm run test -- --coverage --testPathPattern=src/checkout", "git log --oneline -20"),
        "Yes, and don't ask again for npm run test commands in", "Yes, and don't ask again for git log commands in");
    showText(screenB);
    readAgain();
    ASSERT_TRUE(cardShows("git log --oneline -20")) << shownText();
    EXPECT_EQ(shownText().find("npm run test"), std::string::npos);
    ASSERT_TRUE(model->drawnPrompt());
    EXPECT_NE(model->drawnPrompt()->fingerprint, drawnA.fingerprint);
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-replaced-prompt.png")));

    mark = standIn(0).receivedRequests().size();
    model->setReplyText("for A");
    model->respondToSelectedInteraction(InteractionResponseIntent::selectChoice(1), drawnA);
    settle();
    EXPECT_TRUE(writesSinceMark().empty());
    ASSERT_EQ(model->changedUnderYou().count(agent(0, "p1")), 1u);
    EXPECT_EQ(model->changedUnderYou().at(agent(0, "p1")), "for A");
    EXPECT_EQ(model->sentReceipts().count(agent(0, "p1")), 0u);
    EXPECT_TRUE(noteShows("changed-prompt-note"));

    const PendingInteraction shownB = *model->selectedInteractionState()->interaction;
    const std::optional<std::vector<std::string>> plannedB =
        InteractionResponsePlanner().plan(InteractionResponseIntent::selectChoice(1), shownB).flattenedKeys();
    ASSERT_TRUE(plannedB && !plannedB->empty());
    QAbstractButton *second = button("interaction-choice-1");
    ASSERT_NE(second, nullptr);
    test::click(second);
    ASSERT_TRUE(answerEnded());
    const std::vector<std::string> keys = keysSentToP1SinceMark();
    EXPECT_EQ(keys, *plannedB) << "B's keys, once";
}

// The focused card as the panel shows it: the panel stops growing at its height, and the card scrolls.
class PanelViewportTest : public AnswerShelfEndToEndTest, public testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    static constexpr int panelHeight = 420;

    void settleInPanel()
    {
        test::processPendingEvents();
        frame->resize(460, panelHeight);
        QApplication::processEvents();
    }
    QScrollArea *cardScroll() const
    {
        QWidget *content = frame->findChild<QWidget *>(QStringLiteral("focused-content"));
        return content ? qobject_cast<QScrollArea *>(content->parentWidget()->parentWidget()) : nullptr;
    }
    // Whether the whole of `widget` lies inside the card's visible area.
    bool inSight(const QWidget *widget) const
    {
        const QScrollArea *scroll = cardScroll();
        if (!widget || !widget->isVisibleTo(frame.get()) || !scroll)
            return false;
        const QRect area(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return scroll->viewport()->rect().contains(area);
    }
};

// Claude's Bash approval, tall on the card (a command of many lines, shown in part), seen from its
// top or read down to its end. The pane then shows the same dialog redrawn with another command, and
// the person presses No: before the card read the new screen (the press passes to the responder,
// whose fresh read refuses it) or after it (the press was made on the old card).
// Either way nothing is sent, and the changed-prompt notice, its detail and "↻ Re-read live ask" are
// all in the panel's sight at once, above the new prompt, and stay there through further reads and
// the passing of time, until the re-read takes them away.
TEST_P(PanelViewportTest, APressRefusedBecauseThePromptChangedIsSaidInSight)
{
    const auto [cardReadTheNewScreen, scrolledDown] = GetParam();
    const std::string screenA = test::loadScreenFixture("screens/claude/bash-approval-scrolled-120x40.txt");
    openText("claude", screenA);
    settleInPanel();
    QScrollArea *scroll = cardScroll();
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the approval fits the panel: nothing to scroll";
    if (scrolledDown)
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_TRUE(model->drawnPrompt());
    const DrawnPrompt drawnA = *model->drawnPrompt();

    showText(replaced(screenA, "rm -rf build/velquin-scratch", "rm -rf build/velquin-old-scratch"));
    if (cardReadTheNewScreen) {
        readAgain();
        ASSERT_TRUE(cardShows("velquin-old-scratch")) << shownText();
        settleInPanel();
    }
    model->respondToSelectedInteraction(InteractionResponseIntent::deny(), drawnA);
    ASSERT_TRUE(answerEnded());
    readAgain();
    ASSERT_TRUE(cardShows("velquin-old-scratch")) << shownText();
    settleInPanel();
    EXPECT_TRUE(writesSinceMark().empty());

    const auto note = [&] { return frame->findChild<AttentionNote *>(QStringLiteral("changed-prompt-note")); };
    const auto reRead = [&] { return shownButton("re-read-live-ask"); };
    const auto noticeInSight = [&] {
        return note() && inSight(note()) && inSight(note()->headline()) && inSight(note()->detail()) &&
               inSight(reRead());
    };
    ASSERT_TRUE(note());
    EXPECT_EQ(note()->headline()->text().toStdString(), FocusedPaneContentLayout::changedHeadline);
    EXPECT_EQ(note()->detail()->text().toStdString(), FocusedPaneContentLayout::changedDetailText);
    EXPECT_TRUE(noticeInSight()) << "scrolled to " << scroll->verticalScrollBar()->value() << " of "
                                 << scroll->verticalScrollBar()->maximum();
    QWidget *detail = frame->findChild<QWidget *>(QStringLiteral("interaction-detail"));
    ASSERT_TRUE(detail && detail->isVisibleTo(frame.get()));
    EXPECT_LT(note()->mapTo(frame.get(), QPoint(0, 0)).y(), detail->mapTo(frame.get(), QPoint(0, 0)).y())
        << "the notice stands above the new prompt";
    EXPECT_TRUE(frame->grab().toImage().save(
        test::askDetailOutputFolder() +
        QStringLiteral("/panel-changed-prompt-%1-%2.png")
            .arg(cardReadTheNewScreen ? QStringLiteral("after-read") : QStringLiteral("before-read"))
            .arg(scrolledDown ? QStringLiteral("scrolled") : QStringLiteral("top"))));

    // Further reads of the same screen and the time a passing notice stays take nothing away.
    readAgain();
    readAgain();
    modelSleeper->advance(AnswerDesk::passingNoticeLifetime + std::chrono::seconds(1));
    settleInPanel();
    EXPECT_TRUE(noticeInSight());

    test::click(reRead());
    ASSERT_TRUE(spinUntil([&] { return !note()->isVisibleTo(frame.get()); }, 5s));
    EXPECT_EQ(model->changedUnderYou().count(agent(0, "p1")), 0u);
}

INSTANTIATE_TEST_SUITE_P(Presses, PanelViewportTest, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>> &info) {
                             return std::string(std::get<0>(info.param) ? "AfterTheCardReadIt"
                                                                        : "BeforeTheCardReadIt") +
                                    (std::get<1>(info.param) ? "ScrolledDown" : "FromItsTop");
                         });

// Claude's question whose first option reads "PostgreSQL (Recommended)": the card shows that option
// as the recommended answer, under its own name.
TEST_F(AnswerShelfEndToEndTest, ClaudesMarkedOptionIsShownAsTheRecommendedAnswer)
{
    openText("claude", replaced(test::loadScreenFixture("screens/claude/ask-one-question.txt"), "1. PostgreSQL",
                                "1. PostgreSQL (Recommended)"));
    ASSERT_EQ(model->selectedRecommendedChoice(), std::optional<std::int64_t>(0));
    QAbstractButton *first = shownButton("interaction-choice-0");
    ASSERT_NE(first, nullptr);
    QWidget *badge = first->findChild<QWidget *>(QStringLiteral("choice-recommended"));
    ASSERT_TRUE(badge && badge->isVisibleTo(frame.get()));
    EXPECT_EQ(shownText().find("(Recommended)"), std::string::npos) << shownText();
    EXPECT_NE(shownText().find("PostgreSQL\n"), std::string::npos) << shownText();
    QAbstractButton *second = shownButton("interaction-choice-1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->findChild<QWidget *>(QStringLiteral("choice-recommended")), nullptr);
    EXPECT_TRUE(
        frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-claude-recommended.png")));
}

// Approval A on the screen; B reaches the pane and is read, the card's rows are rebuilt for B, but
// no frame of B has reached the screen yet. A press there lands on B's second row while the person
// sees A's: it is refused with the changed-prompt notice and nothing is sent. Once B's first frame is
// flushed its rows are drawn disabled, in place, for the settle time, and neither a press nor a hot
// key answers; after it, the same press sends B's keys once.
TEST_F(AnswerShelfEndToEndTest, APressAnswersOnlyAPromptThatReachedTheScreenAndSettled)
{
    open("claude", "claude/bash-permission", true);
    ASSERT_TRUE(cardShows("npm run test -- --coverage"));
    ASSERT_TRUE(model->drawnPrompt());
    const DrawnPrompt drawnA = *model->drawnPrompt();
    ASSERT_TRUE(spinUntil([&] { return model->paintedPrompt() && model->paintedPrompt()->drawn == drawnA; }))
        << "the first frame of A was not reported";

    // A itself has just appeared: drawn disabled, nothing answers it yet.
    EXPECT_TRUE(model->state()->card.settling);
    QWidget *detail = frame->findChild<QWidget *>(QStringLiteral("interaction-detail"));
    ASSERT_NE(detail, nullptr);
    const QRect settlingGeometry = detail->geometry();
    QAbstractButton *first = button("interaction-choice-0");
    ASSERT_NE(first, nullptr);
    const QPoint firstAt = first->mapTo(frame.get(), QPoint());
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-settling.png")));
    test::click(first);
    model->performHotKey(AgentHotKey::Action::pick(0));
    settle();
    EXPECT_TRUE(writesSinceMark().empty());
    EXPECT_EQ(model->changedUnderYou().count(agent(0, "p1")), 0u) << "a settling prompt is no changed one";
    // The press sent nothing, and the card says why, under the answers: no row moved.
    ASSERT_TRUE(cardShows(std::string(AnswerDesk::unsettledPressNotice))) << shownText();
    EXPECT_TRUE(noteShows("focused-press-notice"));
    EXPECT_EQ(first->mapTo(frame.get(), QPoint()), firstAt);
    EXPECT_TRUE(
        frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-settling-press-notice.png")));

    timers.advance(answerSettleTime);
    settle();
    EXPECT_FALSE(model->state()->card.settling);
    EXPECT_EQ(detail->geometry(), settlingGeometry) << "settling changes colours, not the layout";
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-settled.png")));

    const std::string screenA = test::loadScreenFixture("screens/claude/bash-permission.txt");
    const std::string screenB = replaced(
        replaced(screenA, "npm run test -- --coverage --testPathPattern=src/checkout", "git log --oneline -20"),
        "Yes, and don't ask again for npm run test commands in", "Yes, and don't ask again for git log commands in");
    {
        HeldFrames held(frame.get());
        showText(screenB);
        readAgain();
        ASSERT_TRUE(cardShows("git log --oneline -20")) << "the rows are rebuilt for B: " << shownText();
        ASSERT_TRUE(model->paintedPrompt());
        EXPECT_EQ(model->paintedPrompt()->drawn, drawnA) << "A is still what the screen shows";

        mark = standIn(0).receivedRequests().size();
        test::click(button("interaction-choice-1"));
        model->performHotKey(AgentHotKey::Action::pick(1));
        settle();
        EXPECT_TRUE(writesSinceMark().empty()) << "nothing reaches B while A is on the screen";
        ASSERT_EQ(model->changedUnderYou().count(agent(0, "p1")), 1u) << "the press is refused as a changed prompt";
        EXPECT_EQ(model->changedUnderYou().at(agent(0, "p1")), "");
        held.release();
    }
    settle();
    ASSERT_TRUE(model->paintedPrompt());
    EXPECT_NE(model->paintedPrompt()->drawn, drawnA);
    EXPECT_TRUE(model->state()->card.settling);
    test::click(button("interaction-choice-1"));
    model->performHotKey(AgentHotKey::Action::pick(1));
    settle();
    EXPECT_TRUE(writesSinceMark().empty()) << "nothing reaches B before it has settled";

    timers.advance(answerSettleTime);
    settle();
    EXPECT_FALSE(model->state()->card.settling);
    const PendingInteraction shownB = *model->selectedInteractionState()->interaction;
    const std::optional<std::vector<std::string>> plannedB =
        InteractionResponsePlanner().plan(InteractionResponseIntent::selectChoice(1), shownB).flattenedKeys();
    ASSERT_TRUE(plannedB && !plannedB->empty());
    test::click(button("interaction-choice-1"));
    ASSERT_TRUE(answerEnded());
    const std::vector<std::string> keys = keysSentToP1SinceMark();
    EXPECT_EQ(keys, *plannedB) << "B's keys, once";
}

// Changes of a prompt under the open card, each drawn after the next read without any other event:
// a wizard that moves on to its review step, and a checkbox ticked in the terminal. The answer
// bound to the step that is gone sends nothing.
TEST_F(AnswerShelfEndToEndTest, AWizardStepAndATickedBoxAreDrawnAfterTheNextRead)
{
    open("claude", "claude/wizard-question");
    ASSERT_TRUE(cardShows("Which test suites should run before each deploy?"));
    const auto ticked = [&] {
        int count = 0;
        for (const QLabel *box : frame->findChildren<QLabel *>(QStringLiteral("choice-check-box")))
            count += box->isVisibleTo(frame.get()) && box->text() == QString::fromUtf8("\u2611");
        return count;
    };
    EXPECT_EQ(ticked(), 2);

    const std::string question = test::loadScreenFixture("screens/claude/wizard-question.txt");
    showText(replaced(question, "2. [ ] Integration tests", "2. [✔] Integration tests"));
    readAgain();
    EXPECT_TRUE(spinUntil([&] { return ticked() == 3; }, 5s)) << "the box ticked in the terminal";

    ASSERT_TRUE(model->drawnPrompt());
    const DrawnPrompt drawnQuestion = *model->drawnPrompt();
    showScreen("claude/wizard-review");
    readAgain();
    ASSERT_TRUE(cardShows("Submit answers")) << shownText();

    mark = standIn(0).receivedRequests().size();
    model->respondToSelectedInteraction(InteractionResponseIntent::selectChoice(0), drawnQuestion);
    settle();
    EXPECT_TRUE(writesSinceMark().empty());
    EXPECT_TRUE(noteShows("changed-prompt-note"));
}

// A refusal speaks of the ask it was raised on and leaves with it.
TEST_F(AnswerShelfEndToEndTest, ARefusalLeavesWhenThePromptChanges)
{
    open("claude", "claude/bash-permission");
    model->respondToSelectedInteraction(InteractionResponseIntent::selectChoice(99), *model->drawnPrompt());
    settle();
    ASSERT_EQ(model->refusalNotices().count(agent(0, "p1")), 1u);
    readAgain();
    settle();
    EXPECT_EQ(model->refusalNotices().count(agent(0, "p1")), 1u) << "the same prompt read again keeps it";

    showScreen("claude/edit-approval");
    readAgain();
    EXPECT_TRUE(spinUntil([&] { return model->refusalNotices().count(agent(0, "p1")) == 0; }, 5s));
}

// A box ticked from the card: once the send has ended, nothing on the card still says it is
// sending, with the agent blocked on the same question all along.
TEST_F(AnswerShelfEndToEndTest, ATickedBoxLeavesNoSendingNoteOnceTheSendEnds)
{
    open("claude", "claude/ask-multi-select");
    ASSERT_TRUE(cardShows("Which checks should run before a release?"));
    QAbstractButton *lint = button("interaction-choice-0");
    ASSERT_NE(lint, nullptr);
    test::click(lint);
    ASSERT_TRUE(spinUntil([&] { return !writesSinceMark().empty(); }, 5s));
    ASSERT_TRUE(answerEnded());
    readAgain();
    settle();
    EXPECT_TRUE(spinUntil([&] { return shownText().find("sending") == std::string::npos; }, 5s)) << shownText();
    QWidget *phase = frame->findChild<QWidget *>(QStringLiteral("shelf-phase-status"));
    EXPECT_FALSE(phase && phase->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-box-ticked.png")));
}

// The pane ignores its keys: herdr takes them, yet the agent keeps its approval on the screen and
// herdr keeps reporting it blocked. Within the send's own reads the card says the keys went out
// and the agent has not taken them, with no success mark and the prompt open to answer again
// through the usual gates; once a read finds the agent past the ask, the receipt says it is
// cleared.
TEST_F(AnswerShelfEndToEndTest, AnAnswerTheAgentDoesNotTakeIsNotShownAsDone)
{
    open("claude", "claude/bash-permission", true);
    ASSERT_TRUE(cardShows("npm run test -- --coverage"));
    ASSERT_TRUE(
        spinUntil([&] { return model->paintedPrompt() && model->paintedPrompt()->drawn == model->drawnPrompt(); }));
    timers.advance(answerSettleTime);
    settle();
    ASSERT_FALSE(model->state()->card.settling);
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    const std::optional<std::vector<std::string>> planned =
        InteractionResponsePlanner().plan(InteractionResponseIntent::selectChoice(0), shown).flattenedKeys();
    ASSERT_TRUE(planned && !planned->empty());
    const auto note = [&] { return frame->findChild<AttentionNote *>(QStringLiteral("focused-receipt")); };
    const auto answerYes = [&] {
        mark = standIn(0).receivedRequests().size();
        QAbstractButton *yes = shownButton("interaction-choice-0");
        ASSERT_TRUE(yes && yes->isEnabled());
        test::click(yes);
        ASSERT_TRUE(answerEnded());
        EXPECT_EQ(keysSentToP1SinceMark(), *planned);
        const auto requests = requestsSinceMark();
        const auto firstRead = std::find_if(requests.begin(), requests.end(), [](const auto &request) {
            return request.method == "pane.read" && paneOf(request) == "p1";
        });
        const auto firstWrite =
            std::find_if(requests.begin(), requests.end(), [](const auto &request) { return isWrite(request.method); });
        EXPECT_LT(firstRead, firstWrite) << "a fresh read comes before the keys";
    };

    const TimePoint clicked = clock->now();
    answerYes();
    // The send's own settle reads found the approval unchanged: no further round of herdr's is needed.
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.notTaken.has_value(); }, 5s));
    EXPECT_LT(clock->now() - clicked, std::chrono::seconds(3)) << "said within a few seconds";
    EXPECT_FALSE(model->selectedReceipt());
    EXPECT_FALSE(model->state()->card.receipt);
    settle();
    ASSERT_TRUE(cardShows("w1 has not taken the answer yet; its prompt is still open.")) << shownText();
    EXPECT_NE(shownText().find("Sent \u21A9 for \u201CYes\u201D. Reads since then still find the same prompt"),
              std::string::npos)
        << shownText();
    EXPECT_EQ(shownText().find("cleared"), std::string::npos) << shownText();
    ASSERT_TRUE(note() && note()->isVisibleTo(frame.get()));
    EXPECT_EQ(note()->mark()->text(), QStringLiteral("!")) << "no success mark";
    EXPECT_TRUE(cardShows("npm run test -- --coverage")) << "the prompt stays on the card";
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-answer-not-taken.png")));

    // herdr's next round finds it still blocked on the same prompt: still not taken.
    readAgain();
    settle();
    EXPECT_TRUE(model->state()->card.notTaken.has_value());
    EXPECT_FALSE(model->state()->card.receipt);

    // Answered again from the same card: a fresh read, then the keys once more.
    answerYes();
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.notTaken.has_value(); }, 5s));
    EXPECT_FALSE(model->selectedReceipt());

    // The agent takes it: a read finds its screen past the ask while herdr still says blocked.
    showScreen("claude/thinking");
    readAgain();
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.receipt.has_value(); }, 5s));
    EXPECT_FALSE(model->state()->card.notTaken);
    EXPECT_EQ(model->state()->card.receipt->detail, "w1's ask is cleared.");
    // herdr reports it at work.
    round(0, {pane("p1", AgentStatus::working, "claude"), pane("p2", AgentStatus::working)});
    ASSERT_TRUE(cardShows("w1 is working again; its ask is cleared.")) << shownText();
    EXPECT_NE(shownText().find("Sent \u21A9 for \u201CYes\u201D."), std::string::npos) << shownText();
    EXPECT_EQ(shownText().find("not taken"), std::string::npos) << shownText();
    ASSERT_TRUE(note() && note()->isVisibleTo(frame.get()));
    EXPECT_EQ(note()->mark()->text(), QStringLiteral("\u2713"));
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-answer-taken.png")));
}

// A chord on the card of a screen no adapter read: it has no choices Velquin can press. The card
// says so, nothing is sent, and the notice goes after a while though the prompt stays.
TEST_F(AnswerShelfEndToEndTest, AChordOnAPromptWithoutChoicesSaysSoAndTheNoticeGoes)
{
    open("claude", "claude/after-decline");
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    ASSERT_EQ(shown.kind, InteractionKind::unknown);
    ASSERT_TRUE(shown.choices.empty());
    const std::string noChoices(AttentionAnswerGate::noChoicesRefusal);
    const auto banner = [&] { return frame->findChild<StatusBanner *>(QStringLiteral("focused-refusal")); };

    for (const AgentHotKey::Action chord : {AgentHotKey::Action::pick(0), AgentHotKey::Action::pick(2),
                                            AgentHotKey::Action::of(AgentHotKey::Action::Kind::approve)}) {
        model->performHotKey(chord);
        settle();
        EXPECT_EQ(model->state()->card.refusalNotice, noChoices);
    }
    EXPECT_TRUE(writesSinceMark().empty());
    ASSERT_TRUE(cardShows(noChoices)) << shownText();
    EXPECT_EQ(shownText().find("no longer on this prompt"), std::string::npos);
    EXPECT_TRUE(banner() && banner()->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-no-choices.png")));

    // The same screen read again keeps the prompt, and for a while the notice.
    readAgain();
    modelSleeper->advance(AnswerDesk::passingNoticeLifetime - std::chrono::seconds(1));
    settle();
    EXPECT_EQ(model->state()->card.refusalNotice, noChoices);
    modelSleeper->advance(std::chrono::seconds(1));
    settle();
    EXPECT_FALSE(model->state()->card.refusalNotice);
    EXPECT_EQ(model->refusalNotices().count(agent(0, "p1")), 0u);
    ASSERT_TRUE(spinUntil([&] { return !banner()->isVisibleTo(frame.get()); }, 5s));
    EXPECT_EQ(model->selectedInteractionState()->fingerprint(), shown.fingerprint()) << "the prompt stays";
    EXPECT_TRUE(writesSinceMark().empty());
}

} // namespace

namespace {

// Claude Code's Bash approval (at 120 columns unless told) with a command of that many short lines,
// 90,000 of them 1.08 MB: the read keeps the last 256 KB of the pane, which hold neither the
// dialog's header nor the command's start.
std::string approvalWithCommandOf(int lines, const std::string &fixture = "bash-approval-120x40")
{
    std::string command;
    for (int line = 1; line <= lines; ++line) {
        const std::string number = std::to_string(line);
        command += "\n echo " + std::string(5 - std::min<std::size_t>(5, number.size()), '0') + number;
    }
    return replaced(test::loadScreenFixture("screens/claude/" + fixture + ".txt"), "\n echo velquin-ran > ran.txt",
                    command);
}

} // namespace

// The card says text was left out; approving takes typing the target, as a high-risk approval
// does, and neither the rows nor a hot key approve at a tap; Deny stays one press.
TEST_F(AnswerShelfEndToEndTest, AnApprovalWhoseStartWasNotReadSaysSoAndNeedsArming)
{
    const std::string screen = approvalWithCommandOf(90'000);
    ASSERT_GT(screen.size(), 1'000'000U);
    openText("claude", screen);
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    ASSERT_EQ(shown.kind, InteractionKind::approval);
    EXPECT_EQ(shown.title, "Do you want to proceed?");
    EXPECT_TRUE(shown.evidence.cutAbove);
    EXPECT_FALSE(shown.header);
    EXPECT_FALSE(shown.contentEvidence);

    const std::optional<HardFloorVerdict> floor = model->selectedHardFloor();
    ASSERT_TRUE(floor);
    EXPECT_EQ(floor->category, HardFloorVerdict::Category::unseen);
    EXPECT_EQ(floor->evidence, "\u2026 echo 90000");
    ASSERT_TRUE(cardShows(std::string(cutApprovalNotice))) << shownText();
    QWidget *notice = frame->findChild<QWidget *>(QStringLiteral("interaction-cut-notice"));
    QWidget *panel = nullptr;
    for (QWidget *candidate : frame->findChildren<QWidget *>(QStringLiteral("floor-confirm")))
        if (candidate->isVisibleTo(frame.get()))
            panel = candidate;
    ASSERT_TRUE(notice && panel);
    EXPECT_LT(notice->mapTo(frame.get(), QPoint()).y(), panel->mapTo(frame.get(), QPoint()).y())
        << "the notice is said above the answers";
    QAbstractButton *approve = shownButton("floor-approve");
    QAbstractButton *deny = shownButton("floor-deny");
    ASSERT_TRUE(approve && deny);
    EXPECT_FALSE(approve->isEnabled());
    EXPECT_TRUE(deny->isEnabled());
    const QAbstractButton *yes = button("interaction-choice-0");
    EXPECT_FALSE(yes && yes->isVisibleTo(frame.get())) << "no row approves at a tap";
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-cut-approval.png")));

    // Neither the "Yes" row nor its hot key gets through unarmed.
    model->respondToSelectedInteraction(InteractionResponseIntent::selectChoice(0), *model->drawnPrompt());
    model->performHotKey(AgentHotKey::Action::pick(0));
    settle();
    EXPECT_TRUE(writesSinceMark().empty());
    ASSERT_EQ(model->refusalNotices().count(agent(0, "p1")), 1U);
    EXPECT_EQ(model->refusalNotices().at(agent(0, "p1")),
              "Type " + floor->target + " to arm this unseen action. Nothing was sent.");

    model->setSelectedFloorConfirmation(floor->target);
    settle();
    EXPECT_TRUE(approve->isEnabled()) << "typing the target arms Approve";
    model->setSelectedFloorConfirmation("");
    settle();

    const std::optional<std::vector<std::string>> planned =
        InteractionResponsePlanner().plan(InteractionResponseIntent::deny(), shown).flattenedKeys();
    ASSERT_TRUE(planned && !planned->empty());
    test::click(deny);
    ASSERT_TRUE(answerEnded());
    const std::vector<std::string> keys = keysSentToP1SinceMark();
    EXPECT_EQ(keys, *planned) << "Deny is one press";
}

// At 80 columns the second choice wraps at the pane's edge: the card of the cut approval shows the
// choice whole and no piece of it as the prompt's text.
TEST_F(AnswerShelfEndToEndTest, ACutApprovalShowsNoPieceOfAWrappedChoice)
{
    // 30,000 lines are enough to cut, and quicker to read than a megabyte.
    ASSERT_NO_FATAL_FAILURE(openText("claude", approvalWithCommandOf(30'000, "bash-approval-80x24")));
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    ASSERT_EQ(shown.kind, InteractionKind::approval);
    EXPECT_TRUE(shown.evidence.cutAbove);
    ASSERT_EQ(shown.choices.size(), 4U);
    EXPECT_TRUE(shown.choices[1].label.ends_with("from this project")) << shown.choices[1].label;
    EXPECT_FALSE(shown.body) << *shown.body;
    const std::string text = shownText();
    EXPECT_EQ(text.find("\nproject\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("its start was not read\n") || text.ends_with("its start was not read")) << text;
}

namespace {

// The real agents' dialogs of a command or file too long for them, as they draw them at 120x40.
struct PartlyShownCase {
    const char *name;
    const char *agentName;
    const char *screen;
    std::vector<std::string> shownLines;             // lines the card shows, as the agent does
    std::string note;                                // the agent's own note of what it left out
    std::optional<HardFloorVerdict::Category> floor; // a command not wholly shown needs arming
};

void PrintTo(const PartlyShownCase &scenario, std::ostream *out) { *out << scenario.name; }

class PartlyShownEndToEndTest : public AnswerShelfEndToEndTest, public testing::WithParamInterface<PartlyShownCase> {};

} // namespace

// The card shows the lines the agent's dialog shows, says above the answers what the agent left
// out, and, for a command, approving takes typing the target while Deny stays one press; a file
// change shown in part keeps its one-tap rows.
TEST_P(PartlyShownEndToEndTest, TheCardShowsWhatTheAgentShowsAndSaysWhatItLeftOut)
{
    const PartlyShownCase &scenario = GetParam();
    open(scenario.agentName, scenario.screen);
    if (HasFatalFailure())
        return;
    for (const std::string &line : scenario.shownLines)
        EXPECT_TRUE(cardShows(line)) << line << "\n" << shownText();
    ASSERT_TRUE(cardShows(scenario.note)) << shownText();
    QWidget *notice = frame->findChild<QWidget *>(QStringLiteral("interaction-cut-notice"));
    ASSERT_TRUE(notice && notice->isVisibleTo(frame.get()));
    EXPECT_TRUE(
        frame->picture().save(test::askDetailOutputFolder() + "/focused-partly-shown-" + scenario.name + ".png"));

    const std::optional<HardFloorVerdict> floor = model->selectedHardFloor();
    EXPECT_EQ(floor ? std::optional(floor->category) : std::nullopt, scenario.floor);
    if (!scenario.floor) {
        const QAbstractButton *yes = button("interaction-choice-0");
        EXPECT_TRUE(yes && yes->isVisibleTo(frame.get())) << "a file change shown in part is approved at a tap";
        return;
    }
    QAbstractButton *approve = shownButton("floor-approve");
    QAbstractButton *deny = shownButton("floor-deny");
    ASSERT_TRUE(approve && deny);
    EXPECT_FALSE(approve->isEnabled());
    EXPECT_TRUE(deny->isEnabled());
    model->respondToSelectedInteraction(InteractionResponseIntent::selectChoice(0), *model->drawnPrompt());
    settle();
    EXPECT_TRUE(writesSinceMark().empty()) << "approved at a tap";
    test::click(deny);
    ASSERT_TRUE(answerEnded());
    EXPECT_FALSE(keysSentToP1SinceMark().empty()) << "Deny is one press";
}

INSTANTIATE_TEST_SUITE_P(
    RealScreens, PartlyShownEndToEndTest,
    testing::Values(PartlyShownCase{"ClaudeCommand",
                                    "claude",
                                    "claude/bash-approval-scrolled-120x40",
                                    {"echo line170", "echo line199", "rm -rf build/velquin-scratch"},
                                    "leaves out 175 lines",
                                    HardFloorVerdict::Category::destructive},
                    PartlyShownCase{"ClaudeFile",
                                    "claude",
                                    "claude/create-file-scrolled-120x40",
                                    {"echo line169", "last line"},
                                    "leaves out 174 lines",
                                    std::nullopt},
                    PartlyShownCase{"CodexCommand",
                                    "codex",
                                    "codex/approval-long-command",
                                    {"echo line0", "echo line27"},
                                    "cuts it short",
                                    HardFloorVerdict::Category::unseen}),
    [](const testing::TestParamInfo<PartlyShownCase> &info) { return std::string(info.param.name); });

namespace {

// Codex 0.177.3's dialogs of two answers, and of three with some off a 60x20 or 50x16 screen, as it draws them.
struct CodexDialogCase {
    const char *name;
    const char *screen;
    std::vector<std::string> rows; // the answers the card offers, in order
    bool cutNotice;                // the card says some answers are off the screen
    bool allowOnce;                // the shelf's Allow Once, only with Codex's first answer shown
    std::optional<HardFloorVerdict::Category> floor;
    const char *press;             // the control pressed, at once
    std::vector<std::string> keys; // the keys that reach the pane for it
};

void PrintTo(const CodexDialogCase &scenario, std::ostream *out) { *out << scenario.name; }

class CodexDialogEndToEndTest : public AnswerShelfEndToEndTest, public testing::WithParamInterface<CodexDialogCase> {};

} // namespace

// The card offers the answers Codex's dialog shows, each by its own key, and says when some are off
// the agent's screen; a row it cannot see is never offered. Deny is one press, and a command with
// rm -rf takes arming to approve.
TEST_P(CodexDialogEndToEndTest, TheCardOffersTheAnswersCodexShows)
{
    const CodexDialogCase &scenario = GetParam();
    open("codex", scenario.screen);
    if (HasFatalFailure())
        return;
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    ASSERT_EQ(shown.kind, InteractionKind::approval) << shownText();
    std::vector<std::string> labels;
    for (const InteractionChoice &choice : shown.choices)
        labels.push_back(choice.label);
    EXPECT_EQ(labels, scenario.rows);
    if (!scenario.floor) {
        for (std::size_t index = 0; index <= scenario.rows.size(); ++index) {
            const std::string name = "interaction-choice-" + std::to_string(index);
            const QAbstractButton *row = shownButton(name.c_str());
            EXPECT_EQ(row != nullptr, index < scenario.rows.size()) << name;
        }
    }
    QWidget *notice = frame->findChild<QWidget *>(QStringLiteral("interaction-cut-notice"));
    EXPECT_EQ(notice && notice->isVisibleTo(frame.get()), scenario.cutNotice) << shownText();
    EXPECT_EQ(shownText().find(std::string(cutAnswersNotice)) != std::string::npos, scenario.cutNotice) << shownText();
    EXPECT_EQ(shownButton("approval-allow-once") != nullptr, scenario.allowOnce);
    const std::optional<HardFloorVerdict> floor = model->selectedHardFloor();
    EXPECT_EQ(floor ? std::optional(floor->category) : std::nullopt, scenario.floor);
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + "/focused-codex-" + scenario.name + ".png"));

    QAbstractButton *control = shownButton(scenario.press);
    ASSERT_TRUE(control && control->isEnabled()) << scenario.press;
    test::click(control);
    ASSERT_TRUE(answerEnded());
    EXPECT_EQ(keysSentToP1SinceMark(), scenario.keys);
}

INSTANTIATE_TEST_SUITE_P(
    RealScreens, CodexDialogEndToEndTest,
    testing::Values(CodexDialogCase{"TwoAnswers",
                                    "codex/approval-two-options",
                                    {"Yes, proceed", "No, and tell Codex what to do differently"},
                                    false,
                                    true,
                                    std::nullopt,
                                    "approval-allow-once",
                                    {"y"}},
                    CodexDialogCase{"TwoAnswersWithRmRf",
                                    "codex/approval-two-choices-heredoc",
                                    {"Yes, proceed", "No, and tell Codex what to do differently"},
                                    false,
                                    false,
                                    HardFloorVerdict::Category::destructive,
                                    "floor-deny",
                                    {"esc"}},
                    CodexDialogCase{
                        "ThirdAnswerOffScreen",
                        "codex/approval-narrow-third-choice-cut",
                        {"Yes, proceed", "Yes, and don't ask again for commands that start with `echo line0`"},
                        true,
                        true,
                        std::nullopt,
                        "approval-allow-once",
                        {"y"}},
                    // At 50x16 Codex marks the third answer, below its screen, with a line holding "↓".
                    CodexDialogCase{"ThirdAnswerBelowItsMark",
                                    "codex/approval-narrow-more-below-mark",
                                    {"Yes, proceed", "Yes, and don't ask again for commands that start with "
                                                     "`echo velquin-ran > ran.txt`"},
                                    true,
                                    true,
                                    std::nullopt,
                                    "approval-deny",
                                    {"esc"}},
                    CodexDialogCase{"FirstAnswerOffScreen",
                                    "codex/approval-narrow-first-choice-scrolled",
                                    {"Yes, and don't ask again for commands that start with `echo line0`",
                                     "No, and tell Codex what to do differently"},
                                    true,
                                    false,
                                    std::nullopt,
                                    "approval-deny",
                                    {"esc"}}),
    [](const testing::TestParamInfo<CodexDialogCase> &info) { return std::string(info.param.name); });

namespace {

// A dialog whose texts hold one long unbroken token each: the agent's screen with `from` put as `to`
// wherever it stands.
struct LongTokenCase {
    const char *name;
    const char *agentName;
    const char *screen;
    std::vector<std::pair<std::string, std::string>> replacements;
    // Each token's letter and how often the card shows it at least: the token as far as the card's
    // bound on a line lets it.
    std::vector<std::pair<char, std::size_t>> tokens;
};

void PrintTo(const LongTokenCase &scenario, std::ostream *out) { *out << scenario.name; }

class LongTokenEndToEndTest : public AnswerShelfEndToEndTest, public testing::WithParamInterface<LongTokenCase> {};

std::string token(char letter, std::size_t count) { return std::string(count, letter); }

} // namespace

// Nothing on the card is wider than its panel: a long token wraps in its own text, and every
// sentence (the notice that not all answers are shown above all) can be read whole.
TEST_P(LongTokenEndToEndTest, EveryTextWrapsWithinThePanel)
{
    const LongTokenCase &scenario = GetParam();
    std::string screen = test::loadScreenFixture(std::string("screens/") + scenario.screen + ".txt");
    for (const auto &[from, to] : scenario.replacements) {
        ASSERT_NE(screen.find(from), std::string::npos) << from;
        for (std::size_t at = screen.find(from); at != std::string::npos; at = screen.find(from, at + to.size()))
            screen.replace(at, from.size(), to);
    }
    ASSERT_NO_FATAL_FAILURE(openText(scenario.agentName, screen));
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    ASSERT_NE(shown.kind, InteractionKind::unknown) << shownText().substr(0, 400);
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + "/focused-long-token-" + scenario.name + ".png"));

    EXPECT_EQ(test::widgetsWiderThan(*frame), std::vector<std::string>{});
    std::string texts;
    for (const QLabel *label : frame->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(frame.get()))
            continue;
        texts += PlainTextLabel::text(label).toStdString() + "\n";
        // Every wrapped text is drawn at the height it needs.
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->objectName().toStdString() << " " << label->text().left(30).toStdString();
        }
    }
    for (const auto &[letter, count] : scenario.tokens)
        EXPECT_GE(static_cast<std::size_t>(std::count(texts.begin(), texts.end(), letter)), count) << letter;
    if (shown.evidence.answersCut) {
        EXPECT_NE(texts.find(std::string(cutAnswersNotice)), std::string::npos) << texts.substr(0, 400);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealScreens, LongTokenEndToEndTest,
    testing::Values(
        // Codex's dialog cut at 50x16, its command, reason and persist row holding 3,000 characters
        // without a break.
        LongTokenCase{"CodexCommand",
                      "codex",
                      "codex/approval-narrow-more-below-mark",
                      {{"echo velquin-ran > ran.txt", "echo " + token('A', 3000)},
                       {"Write the marker file outside the", "Write " + token('R', 400)}},
                      {{'A', 900}, {'R', 280}}},
        LongTokenCase{"ClaudeQuestion",
                      "claude",
                      "claude/ask-one-question",
                      {{"Which database should the service use?", "Which " + token('Q', 280) + "?"},
                       {"PostgreSQL", token('P', 280)},
                       {"A server of its own, shared with the other services", token('D', 280)}},
                      {}},
        // A wizard's tab with four answers.
        LongTokenCase{"ClaudeWizardQuestion",
                      "claude",
                      "claude/wizard-ballot-question",
                      {{"Which region should get the new index first?", "Which " + token('W', 200) + "?"},
                       {"eu-west", token('E', 150)},
                       {"Lowest traffic at night; the team is on call there", token('L', 250)}},
                      {}},
        // pi's question of several paragraphs, its first one the card's header tag.
        LongTokenCase{"PiQuestionHeader", "pi", "pi/question-header", {{"Deploy", token('H', 300)}}, {{'H', 280}}},
        // A wizard's tabs as long as Claude lets them be.
        LongTokenCase{"ClaudeWizardTabs",
                      "claude",
                      "claude/wizard-ballot-question",
                      {{"Region  ", "Regionnnnnnn"}, {"Traffic ", "Trafficccccc"}, {"Rollback", "Rollbackkkkk"}},
                      {}},
        LongTokenCase{"ClaudeFileEdit",
                      "claude",
                      "claude/edit-file-approval",
                      {{"notes.txt", token('n', 240) + ".txt"}, {"colour = blue", "colour = " + token('B', 600)}},
                      {}}),
    [](const testing::TestParamInfo<LongTokenCase> &info) { return std::string(info.param.name); });

namespace {

// Looks at the card at every state the model publishes and at every frame that reaches the screen,
// and keeps each look that found the terminal fallback open (its shelf, or its field unfolded in
// the answer shelf) or its "Unrecognized prompt" there.
class FallbackWatch final : public QObject {
public:
    FallbackWatch(VadozViewModel &model, QWidget &frame) : m_model(model), m_frame(frame)
    {
        // After the card's own views: they redraw in the order they were connected.
        connect(&model, &VadozModel::changed, this, [this] { look("state"); });
        new FrameFlushWatch(&frame, [this] { look("frame"); });
    }

    std::vector<std::string> sightings;
    // Looks taken while the model held a screen that asks nothing: the agent at work.
    int looksAtScreenInBetween = 0;

private:
    void look(const char *when)
    {
        const std::optional<PaneInteractionState> &state = m_model.state()->card.interaction;
        if (state && state->interaction && state->interaction->kind == InteractionKind::unknown)
            ++looksAtScreenInBetween;
        for (const QWidget *widget : m_frame.findChildren<QWidget *>()) {
            const QString name = widget->objectName();
            if ((name == QStringLiteral("terminal-fallback-shelf") || name == QStringLiteral("terminal-text-field")) &&
                widget->isVisibleTo(&m_frame))
                sightings.push_back(std::string(when) + ": " + name.toStdString());
        }
        for (const QLabel *label : m_frame.findChildren<QLabel *>())
            if (label->isVisibleTo(&m_frame) && label->text().contains(QStringLiteral("Unrecognized prompt")))
                sightings.push_back(std::string(when) + ": " + label->text().toStdString());
    }

    VadozViewModel &m_model;
    QWidget &m_frame;
};

} // namespace

// The approval is answered and herdr confirms the keys; the agent is at work on the screen while
// herdr still reports it blocked. The card holds the receipt of the answered ask, and that screen
// in between is no ask: no state the model publishes and no frame that reaches the screen shows a
// terminal fallback or "Unrecognized prompt", from the press to the agent seen at work.
TEST_F(AnswerShelfEndToEndTest, AReceiptGetsNoFallbackForTheScreenInBetween)
{
    open("claude", "claude/bash-permission");
    // The agent takes the answer and works on; herdr's status follows a moment later.
    test::HerdrStandIn &herdr = standIn(0);
    herdr.setHandler("pane.send_keys", [&herdr](const JSONValue &) -> test::HerdrStandIn::Reply {
        const std::string working = "> run the tests with coverage\n\n\u23FA Running the tests\u2026\n";
        herdr.setPaneText("p1", "detection", working, "text");
        herdr.setPaneText("p1", "visible", working, "text");
        return JSONValue::object({{"ok", true}});
    });
    FallbackWatch watch(*model, *frame);
    QAbstractButton *yes = button("interaction-choice-0");
    ASSERT_NE(yes, nullptr);
    test::click(yes);
    ASSERT_TRUE(answerEnded());
    readAgain();
    settle();
    ASSERT_EQ(model->selectedInteractionState()->interaction->kind, InteractionKind::unknown);
    ASSERT_TRUE(noteShows("focused-receipt")) << shownText();
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.receipt.has_value(); }, 5s));
    settle();

    const auto shown = [&](const char *name) {
        for (QWidget *candidate : frame->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (candidate->isVisibleTo(frame.get()))
                return true;
        return false;
    };
    EXPECT_FALSE(shown("terminal-fallback")) << shownText();
    EXPECT_EQ(shownText().find("Unrecognized prompt"), std::string::npos) << shownText();
    EXPECT_TRUE(shown("focused-hide")) << "the receipt's own row, as once herdr sees the agent work";
    EXPECT_TRUE(
        frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-receipt-in-between.png")));

    round(0, {pane("p1", AgentStatus::working, "claude"), pane("p2", AgentStatus::working)});
    settle();
    EXPECT_TRUE(noteShows("focused-receipt"));
    EXPECT_TRUE(shown("focused-hide"));
    EXPECT_GT(watch.looksAtScreenInBetween, 0) << "the card was looked at while the agent worked";
    EXPECT_TRUE(watch.sightings.empty()) << watch.sightings.front();
}

namespace {

constexpr const char *shellScreen = "demo@velquin:~$ ";
constexpr const char *shellAfterEcho = "demo@velquin:~$ echo hello-velquin\nhello-velquin\ndemo@velquin:~$ ";

} // namespace

// A blocked pane running a shell: its screen is no prompt the card can answer, so the card offers
// the terminal fallback. A command typed there and sent reaches the pane, the card draws the new
// screen, and the fallback's field and buttons stay in place for the next command.
TEST_F(AnswerShelfEndToEndTest, TheTerminalFallbackStaysAfterAManualSend)
{
    openText("claude", shellScreen, true);
    ASSERT_EQ(model->selectedInteractionState()->interaction->kind, InteractionKind::unknown);
    // The shell echoes what it is given: the screen changes once Return reaches it.
    test::HerdrStandIn &herdr = standIn(0);
    herdr.setHandler("pane.send_keys", [&herdr](const JSONValue &) -> test::HerdrStandIn::Reply {
        herdr.setPaneText("p1", "detection", shellAfterEcho, "text");
        herdr.setPaneText("p1", "visible", shellAfterEcho, "text");
        return JSONValue::object({{"ok", true}});
    });
    const auto shownControl = [&](const char *name) {
        QWidget *control = nullptr;
        for (QWidget *candidate : frame->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (candidate->isVisibleTo(frame.get()))
                control = candidate;
        return control;
    };
    const auto rowShown = [&] {
        QWidget *field = shownControl("terminal-text-field");
        QWidget *send = shownControl("terminal-send");
        return field && send && field->isEnabled() && send->isEnabled() &&
               shownText().find("Unrecognized prompt") != std::string::npos;
    };
    ASSERT_TRUE(spinUntil(rowShown)) << shownText();
    ASSERT_TRUE(
        spinUntil([&] { return model->paintedPrompt() && model->paintedPrompt()->drawn == *model->drawnPrompt(); }));
    timers.advance(answerSettleTime);
    settle();
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-shell-fallback.png")));

    auto *field = static_cast<QLineEdit *>(shownControl("terminal-text-field"));
    QTest::keyClicks(field, QStringLiteral("echo hello-velquin"));
    ASSERT_EQ(model->replyText(), "echo hello-velquin");
    test::click(static_cast<QAbstractButton *>(shownControl("terminal-send")));
    ASSERT_TRUE(spinUntil([&] { return !writesSinceMark().empty(); }, 5s));
    ASSERT_TRUE(answerEnded());
    settle();

    ASSERT_TRUE(cardShows("hello-velquin\ndemo@velquin")) << shownText();
    EXPECT_TRUE(spinUntil(rowShown, 5s)) << "the fallback row is gone after the send: " << shownText();
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-shell-after-send.png")));
    readAgain();
    settle();
    EXPECT_TRUE(rowShown()) << "and stays while the pane is blocked: " << shownText();
}

// pi's text-input dialog, as the real pi draws Velquin's question without options: the card shows
// its question over pi's text row, and what the person types there goes to pi as that text and
// Enter, after a fresh read of the pane. A question of several paragraphs is drawn whole.
class PiInputEndToEndTest : public AnswerShelfEndToEndTest {
protected:
    static constexpr const char *question = "What should the release be called?";

    // Opens the dialog asking `lead` paragraphs before its question; keeps the card's picture.
    void openDialog(const std::string &lead, const QString &picture)
    {
        std::string screen = test::loadScreenFixture("screens/pi/extension-input-ask.txt");
        if (!lead.empty())
            screen = replaced(screen, std::string(" ") + question, lead + "\n\n " + question);
        openText("pi", screen, true);
        EXPECT_TRUE(cardShows(question)) << shownText();
        EXPECT_EQ(shownText().find("Unrecognized prompt"), std::string::npos) << shownText();
        EXPECT_TRUE(spinUntil(
            [&] { return model->paintedPrompt() && model->paintedPrompt()->drawn == *model->drawnPrompt(); }));
        timers.advance(answerSettleTime);
        settle();
        EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + picture));
    }
    // pi's text row as drawn now; the card rebuilds its rows as the prompt settles.
    QLineEdit *shownField() const
    {
        for (QLineEdit *candidate : frame->findChildren<QLineEdit *>(QStringLiteral("pi-text-field")))
            if (candidate->isVisibleTo(frame.get()))
                return candidate;
        return nullptr;
    }
};

TEST_F(PiInputEndToEndTest, TheTextTypedOnTheCardGoesToPiWithEnterAfterAFreshRead)
{
    openDialog({}, QStringLiteral("/focused-pi-input.png"));
    QLineEdit *field = shownField();
    ASSERT_NE(field, nullptr) << shownText();
    const QString reply = QString::fromUtf8("Ship it \u2014 \u201Cv2.0\u201D, caf\u00E9 \u2713");
    // Typed as one key press carrying the whole text, as an input method sends it.
    QKeyEvent typing(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, reply);
    QApplication::sendEvent(field, &typing);
    ASSERT_EQ(model->replyText(), reply.toStdString());
    ASSERT_TRUE(spinUntil([&] { return shownButton("pi-send") && shownButton("pi-send")->isEnabled(); }));
    test::click(shownButton("pi-send"));
    ASSERT_TRUE(answerEnded());
    const std::vector<std::string> writes = writesSinceMark();
    ASSERT_EQ(writes.size(), 2U) << testing::PrintToString(writes);
    EXPECT_EQ(writes[0],
              "pane.send_text " + JSONValue::object({{"pane_id", "p1"}, {"text", reply.toStdString()}}).serialized());
    EXPECT_EQ(writes[1],
              "pane.send_keys " +
                  JSONValue::object({{"keys", JSONValue::array({"enter"})}, {"pane_id", "p1"}}).serialized());
    const auto requests = requestsSinceMark();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().method, "pane.read") << "sent before a fresh read";
}

TEST_F(PiInputEndToEndTest, AQuestionOfSeveralParagraphsIsDrawnWhole)
{
    const std::string paragraph =
        " The notes mention a new importer, a faster index and fixes that touch most modules.";
    openDialog(paragraph + "\n\n" + paragraph, QStringLiteral("/focused-pi-input-long.png"));
    EXPECT_NE(shownField(), nullptr) << shownText();
    EXPECT_NE(shownText().find("faster index"), std::string::npos) << shownText();
}

namespace {

// Claude Code's question at 120 columns whose text is 300 KB (or a short question under 300 KB of
// transcript), wrapped as Claude wraps it: the read keeps the last 256 KB of the pane. `gutter` is
// what stands before each row: two blanks, and for today's Claude its gutter.
std::string claudeQuestionWith(const std::string &from, const std::string &prefix, const std::string &suffix,
                               const std::string &gutter = "  ",
                               const std::string &fixture = "screens/claude/ask-one-question.txt")
{
    std::string wrapped;
    std::string line = gutter;
    for (int word = 0; wrapped.size() < 300'000; ++word) {
        const std::string next = "word" + std::to_string(word % 997);
        if (line.size() + 1 + next.size() > 120) {
            wrapped += line + "\n";
            line = gutter;
        }
        line += (line.size() > gutter.size() ? " " : "") + next;
    }
    return replaced(test::loadScreenFixture(fixture), from, prefix + wrapped + line + suffix);
}

} // namespace

// The card of a question whose start was cut away says text was left out, above its choices; the
// choices stay one press, as for any question. A short question under a cut transcript was read
// whole and says nothing of the kind.
void AnswerShelfEndToEndTest::expectCutQuestionSaysSo(const std::string &screen, const QString &picture)
{
    ASSERT_NO_FATAL_FAILURE(openText("claude", screen));
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    ASSERT_EQ(shown.kind, InteractionKind::question);
    EXPECT_TRUE(shown.evidence.cutAbove);
    EXPECT_FALSE(model->selectedHardFloor());
    ASSERT_TRUE(cardShows(std::string(cutQuestionNotice))) << shownText();
    EXPECT_EQ(shownText().find("\u2502"), std::string::npos) << "a bare gutter on the card: " << shownText();

    QWidget *notice = frame->findChild<QWidget *>(QStringLiteral("interaction-cut-notice"));
    QWidget *title = frame->findChild<QWidget *>(QStringLiteral("interaction-title"));
    QAbstractButton *choice = shownButton("interaction-choice-0");
    ASSERT_TRUE(notice && title && choice);
    const auto top = [&](QWidget *widget) { return widget->mapTo(frame.get(), QPoint()).y(); };
    EXPECT_LT(top(title), top(notice));
    EXPECT_LT(top(notice), top(choice)) << "the notice is said above the choices";
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + picture));

    // No deliberate step: the first choice answers at one press.
    const std::optional<std::vector<std::string>> planned =
        InteractionResponsePlanner().plan(InteractionResponseIntent::selectChoice(0), shown).flattenedKeys();
    ASSERT_TRUE(planned && !planned->empty());
    test::click(choice);
    ASSERT_TRUE(answerEnded());
    EXPECT_EQ(keysSentToP1SinceMark(), *planned);
}

TEST_F(AnswerShelfEndToEndTest, AQuestionWhoseStartWasNotReadSaysSo)
{
    expectCutQuestionSaysSo(claudeQuestionWith("  Which database should the service use?", "", "?"),
                            QStringLiteral("/focused-cut-question.png"));
}

// Claude Code 2.1.349 draws a question of more than one row behind its gutter.
TEST_F(AnswerShelfEndToEndTest, AQuestionBehindTheGutterWhoseStartWasNotReadSaysSo)
{
    expectCutQuestionSaysSo(
        claudeQuestionWith("  \u2502 The migration touches three tables.\n  \u2502 Should it run tonight?", "", "?",
                           "  \u2502 ", "screens/claude/ask-two-lines.txt"),
        QStringLiteral("/focused-cut-gutter-question.png"));
}

namespace {

// Claude Code 2.1.349 in a pane of 80x24, asked a question of four or of six paragraphs.
struct TallQuestionCase {
    const char *name;
    const char *screen;
    std::optional<std::string> header; // the tag the card shows
    std::optional<std::string> notice; // said above the choices
};

void PrintTo(const TallQuestionCase &scenario, std::ostream *out) { *out << scenario.name; }

class TallQuestionEndToEndTest : public AnswerShelfEndToEndTest,
                                 public testing::WithParamInterface<TallQuestionCase> {};

} // namespace

// Of four paragraphs Claude draws every row, its header row at the top of the pane: the card shows the
// question whole under its tag. Of six it scrolls its dialog itself: the card shows the rows drawn as
// the part they are ("…" where they begin) and says above the choices that the rest is not shown,
// quoting Claude's note. Either answers at one press, as any question does.
TEST_P(TallQuestionEndToEndTest, TheCardShowsAQuestionTallerThanThePaneAsClaudeDoes)
{
    const TallQuestionCase &scenario = GetParam();
    open("claude", scenario.screen);
    if (HasFatalFailure())
        return;
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    ASSERT_EQ(shown.kind, InteractionKind::question);
    EXPECT_FALSE(shown.evidence.cutAbove);
    EXPECT_FALSE(model->selectedHardFloor());
    ASSERT_TRUE(cardShows("Which database should the")) << shownText();

    const auto shownLabel = [&](const char *name) -> QLabel * {
        for (QLabel *label : frame->findChildren<QLabel *>(QString::fromLatin1(name)))
            if (label->isVisibleTo(frame.get()))
                return label;
        return nullptr;
    };
    const QLabel *tag = shownLabel("question-header-tag");
    EXPECT_EQ(tag ? std::optional(tag->text().toStdString()) : std::nullopt, scenario.header);
    const QLabel *title = shownLabel("interaction-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().startsWith(QStringLiteral("\u2026")), scenario.notice.has_value())
        << "the rows shown of a scrolled question are a part, and only they are: " << title->text().toStdString();
    EXPECT_EQ(shownText().find("\u2502"), std::string::npos) << "a bare gutter on the card: " << shownText();

    QWidget *notice = frame->findChild<QWidget *>(QStringLiteral("interaction-cut-notice"));
    QAbstractButton *choice = shownButton("interaction-choice-0");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(notice && notice->isVisibleTo(frame.get()), scenario.notice.has_value()) << shownText();
    if (scenario.notice) {
        EXPECT_NE(shownText().find(*scenario.notice), std::string::npos) << shownText();
        const auto top = [&](const QWidget *widget) { return widget->mapTo(frame.get(), QPoint()).y(); };
        EXPECT_LT(top(title), top(notice));
        EXPECT_LT(top(notice), top(choice)) << "the notice is said above the choices";
    }
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + "/focused-claude-" + scenario.name + ".png"));

    const std::optional<std::vector<std::string>> planned =
        InteractionResponsePlanner().plan(InteractionResponseIntent::selectChoice(0), shown).flattenedKeys();
    ASSERT_TRUE(planned && !planned->empty());
    test::click(choice);
    ASSERT_TRUE(answerEnded());
    EXPECT_EQ(keysSentToP1SinceMark(), *planned);
}

INSTANTIATE_TEST_SUITE_P(
    RealScreens, TallQuestionEndToEndTest,
    testing::Values(TallQuestionCase{"FourParagraphs", "claude/ask-four-paragraphs-80x24", "Database", std::nullopt},
                    TallQuestionCase{"SixParagraphs", "claude/ask-six-paragraphs-80x24", std::nullopt,
                                     "Not all of this question is shown: the agent\u2019s own dialog leaves out 6 "
                                     "lines (\u201C\u2191 6 more lines\u201D). Check the whole question in the "
                                     "terminal before you answer."}),
    [](const testing::TestParamInfo<TallQuestionCase> &info) { return std::string(info.param.name); });

TEST_F(AnswerShelfEndToEndTest, AShortQuestionUnderACutTranscriptIsReadWhole)
{
    ASSERT_NO_FATAL_FAILURE(
        openText("claude", claudeQuestionWith("\u276F Ask me what you need to know", "\u23FA ", "")));
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    ASSERT_EQ(shown.kind, InteractionKind::question);
    EXPECT_TRUE(shown.evidence.cutAbove);
    EXPECT_EQ(shown.title, "Which database should the service use?");
    EXPECT_FALSE(cardShows("Text was left out")) << shownText();
}
