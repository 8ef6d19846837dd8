// A worker's escalated question answered from the model: the card, then one message to the
// recorded origin pane, with the worker-written label's control characters made harmless.
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

class EscalationTest : public testing::Test, protected ModelFixture {
protected:
    // Question q1 of worker w9, owned and answered through orch; its first option was written by
    // the worker with an escape, a carriage return, a tab and a control-C in it.
    const std::string record =
        R"({"questionId":"q1","owner":{"paneId":"orch"},"child":{"paneId":"w9"},"origin":{"paneId":"orch"},)"
        R"("questions":[{"question":"Which branch?","options":[{"label":"Ship\u001bit\r\tnow\u0003"},)"
        R"({"label":"Wait","description":"until review"}]}]})";

    void SetUp() override
    {
        standIns.push_back(std::make_unique<test::HerdrStandIn>());
        const std::string socket = standIn(0).socketPath();
        const auto questions = folder.path() / "ordwen" / "questions";
        std::filesystem::create_directories(questions);
        // Question file and snapshot are both in place before the model starts, so its first poll
        // can already find the escalation. The temporary stream closes the file at the end of the
        // statement.
        std::ofstream(questions / "questions.jsonl") << record << "\n"
                                                     << R"({"questionId":"q1","type":"escalated"})"
                                                     << "\n";
        standIn(0).setSnapshot(
            snapshotOf({pane("orch", AgentStatus::idle, "pi"), worker("w9", AgentStatus::blocked, "orch")}));
        makeModel(ResolvedSession{SessionDescriptor::localDefault(socket), HerdrEndpoint::unixSocket(socket)},
                  options());
        model->start();
        // The runtime can be null until the model has registered it, so the pointer is tested
        // before the connection.
        ASSERT_TRUE(spinUntil([&] {
            SessionRuntime *runtime = model->runtime(std::string(SessionDescriptor::localDefaultID));
            return runtime && runtime->connection() == SessionRuntime::Connection::connected &&
                   sleeper->pendingCount() >= 1;
        }));
        // The escalation alerts at once and opens its orchestrator's card by itself.
        ASSERT_TRUE(spinUntil([&] { return model->selected() == orchestrator && model->selectedEscalation(); }));
        // Taken last, so requests made during start-up are not counted as part of an answer.
        mark = standIn(0).receivedRequests().size();
    }

    // Lists the requests after the mark that belong to an answer, in the order received. Other
    // polling requests are skipped, so a background round cannot disturb the comparison. pane.get
    // only reads, but it is kept to show that the pane is looked at before anything is typed.
    std::vector<std::string> writesSinceMark()
    {
        std::vector<std::string> writes;
        const auto requests = standIn(0).receivedRequests();
        for (std::size_t index = mark; index < requests.size(); ++index) {
            if (requests[index].method.starts_with("pane.send") || requests[index].method == "pane.get")
                writes.push_back(requests[index].method + " " + requests[index].params.serialized());
        }
        return writes;
    }

    const AgentRef orchestrator{std::string(SessionDescriptor::localDefaultID), "orch"};
    std::size_t mark = 0;
};

} // namespace

TEST_F(EscalationTest, CardShowsTheQuestionAndItsAnswerReachesTheOriginAsOneCleanLine)
{
    // A copy, so its options can still be used after the answer has changed the model's own card.
    const std::optional<EscalationCardModel> card = model->selectedEscalation();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->questionID, "q1");
    EXPECT_EQ(card->question, "Which branch?");
    // The card keeps the label exactly as the worker wrote it, control characters included. They
    // are replaced only in the text that is typed into the pane.
    EXPECT_EQ(card->options, (std::vector<std::string>{"Ship\x1bit\r\tnow\x03", "Wait"}));
    EXPECT_EQ(card->optionDescriptions, (std::vector<std::optional<std::string>>{std::nullopt, "until review"}));
    EXPECT_EQ(card->orchestratorPaneID, "orch");
    EXPECT_EQ(card->workerPaneID, "w9");
    EXPECT_EQ(card->workerTab, std::nullopt);
    EXPECT_EQ(card->originPaneID, std::optional<std::string>("orch"));
    EXPECT_TRUE(card->canAnswer);
    EXPECT_EQ(card->status, "Escalated question");
    EXPECT_EQ(card->sentAnswer, std::nullopt);
    EXPECT_EQ(card->floor(), std::nullopt);
    EXPECT_EQ(model->selectedFloorAskKey(), "escalation:q1");

    // Gives the question a draft, so the check after sending can show that a delivered answer
    // removes it.
    model->setEscalationDraft("q1", card->options[0]);
    // The prompt on screen goes along with the answer and binds it to the question that was drawn.
    model->answerEscalation(card->options[0], model->shownPrompt());
    // The question is marked as being sent before any event is processed, and the mark is gone
    // once the sending has ended.
    ASSERT_TRUE(model->sendingEscalations().contains("q1"));
    ASSERT_TRUE(spinUntil([&] { return model->sendingEscalations().empty(); }));

    // The pane is read, then the text is typed, then Enter is pressed as a request of its own. In
    // the label the escape becomes one space, the carriage return and tab become two, and the
    // final control-C leaves nothing: "Ship it  now". A carriage return left in the text could
    // submit the line too early.
    EXPECT_EQ(writesSinceMark(),
              (std::vector<std::string>{
                  R"(pane.get {"pane_id":"orch"})",
                  R"(pane.send_text {"pane_id":"orch","text":"[velquin] Answer for escalated question q1 from worker )"
                  R"(w9 (w9): Ship it  now"})",
                  R"(pane.send_keys {"keys":["enter"],"pane_id":"orch"})"}));
    EXPECT_EQ(model->escalationErrors().count("q1"), 0u);
    EXPECT_EQ(model->escalationDrafts().count("q1"), 0u);
    // The answer is remembered as the raw label, so it still equals the option on the card; the
    // cleaned text would not.
    EXPECT_EQ(model->sentEscalationAnswers().at("q1"), "Ship\x1bit\r\tnow\x03");
    // The receipt is filed under the orchestrator that got the message, not under worker w9 that
    // asked.
    const SentReceipt &receipt = model->sentReceipts().at(orchestrator);
    EXPECT_TRUE(receipt.headline.starts_with("Sent to recorded origin orch: \u201C"));
    EXPECT_EQ(receipt.footnote, "One message to orch \u00B7 fresh read before typing");
    EXPECT_EQ(receipt.paneTitle, std::nullopt);
    EXPECT_EQ(model->selectedEscalation()->sentAnswer, model->sentEscalationAnswers().at("q1"));

    // Answered once: a second tap sends nothing.
    const std::size_t sent = writesSinceMark().size();
    // Uses the other option, so it is the answered question that stops the sending and not a
    // repeated text.
    model->answerEscalation("Wait", model->shownPrompt());
    // Gives a queued request the chance to run; otherwise the count below could be taken too
    // early.
    test::processPendingEvents();
    EXPECT_EQ(writesSinceMark().size(), sent);
}

TEST_F(EscalationTest, AnAnswerOfOnlyWhiteSpaceDoesNothing)
{
    // Space, newline and tab together count as empty. The answer is dropped without an error, so
    // nothing is shown or sent.
    model->answerEscalation(" \n\t ", model->shownPrompt());
    test::processPendingEvents();
    EXPECT_TRUE(model->sendingEscalations().empty());
    EXPECT_TRUE(model->escalationErrors().empty());
    EXPECT_TRUE(writesSinceMark().empty());
}

// The card drew q1; the worker's question is then replaced by q2 on the same orchestrator. An
// answer bound to q1 sends nothing, and the next state draws q2, which then takes the answer.
TEST_F(EscalationTest, AnAnswerToAReplacedQuestionSendsNothingAndTheCardShowsTheNewOne)
{
    // Opened by the person, so the card stays on the orchestrator when its question changes.
    model->showOverview();
    // Selecting by hand replaces the automatic opening from the set-up, and the state with the
    // card is built later, hence the wait below.
    model->selectPane(orchestrator);
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.drawn.escalationQuestionID == "q1"; }));
    // Copied out of the state, because the next state replaces it and this test needs the outdated
    // prompt.
    const DrawnPrompt drawnFirst = model->state()->card.drawn;

    const std::string second =
        R"({"questionId":"q2","owner":{"paneId":"orch"},"child":{"paneId":"w9"},"origin":{"paneId":"orch"},)"
        R"("questions":[{"question":"Which port?","options":[{"label":"8080"},{"label":"9090"}]}]})";
    // Opened for appending, since the default mode would erase the records of q1. q1 is closed
    // before q2 is raised, so q2 is the one open question when the poll reads the file.
    std::ofstream(folder.path() / "ordwen" / "questions" / "questions.jsonl", std::ios::app)
        << R"({"questionId":"q1","type":"answered"})"
        << "\n"
        << second << "\n"
        << R"({"questionId":"q2","type":"escalated"})"
        << "\n";
    SessionRuntime *runtime = model->runtime(std::string(SessionDescriptor::localDefaultID));
    // Polls by hand instead of waiting for the polling loop to wake from its sleep.
    test::awaitTask(runtime->pollOnce());
    ASSERT_TRUE(spinUntil([&] {
        const auto &escalation = model->state()->card.escalation;
        return escalation && escalation->questionID == "q2";
    }));
    // The card and its drawn prompt come from the same state, so an answer given now is bound to
    // q2.
    EXPECT_EQ(model->state()->card.drawn.escalationQuestionID, "q2");

    // Pairs the old prompt with an option that only q1 had, as a tap made just before the redraw
    // would.
    model->answerEscalation("Wait", drawnFirst);
    test::processPendingEvents();
    // The answer is turned down before the question is marked as being sent, so the card does not
    // appear busy.
    EXPECT_TRUE(model->sendingEscalations().empty());
    EXPECT_TRUE(writesSinceMark().empty()) << "nothing reaches the orchestrator for the question no longer shown";

    // The same call with the current prompt goes through, which shows that the refusal came from
    // the outdated prompt and not from the orchestrator.
    model->answerEscalation("9090", model->state()->card.drawn);
    ASSERT_TRUE(spinUntil([&] { return model->sentEscalationAnswers().contains("q2"); }));
    EXPECT_EQ(model->sentEscalationAnswers().at("q2"), "9090");
}
