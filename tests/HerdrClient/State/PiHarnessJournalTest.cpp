/*
 * Checks how a journal of JSON lines is folded into the list of questions that are still open.
 * Records give a question its owner, child, text and origin, events open, confirm, rebind or close
 * it, and the two are matched by questionId. One test folds a whole fixture file, and the table
 * tests after it build short journals in memory to isolate single rules. The last test leaves
 * parsing aside and checks how a question's flags and origin decide its status text and whether it
 * can be answered.
 */
#include "HerdrClient/State/PiHarnessJournal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;

// Binary mode keeps line endings as they are in the file. A file that cannot be opened gives an
// empty string, so the caller has to check for that.
std::string fixture(const std::string &name)
{
    std::ifstream stream(std::string(VELQUIN_TEST_DATA_DIR) + "/fixtures/state/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::vector<std::string> ids(const PiHarnessJournal &journal)
{
    std::vector<std::string> result;
    for (const EscalatedQuestion &question : journal.escalations)
        result.push_back(question.id);
    return result;
}

// Builds an expected question. The text is the one a record without usable question text gets, and
// fields not set here keep their defaults, so comparing whole questions also catches values that
// parsing should have left alone.
EscalatedQuestion question(std::string id, std::string owner, std::string child)
{
    EscalatedQuestion result;
    result.id = std::move(id);
    result.ownerPaneID = std::move(owner);
    result.childPaneID = std::move(child);
    result.question = "Escalated question";
    return result;
}

TEST(PiHarnessJournalTest, FoldsAHarnessJournal)
{
    const std::string bytes = fixture("questions.jsonl");
    ASSERT_FALSE(bytes.empty());
    ASSERT_NE(bytes.back(), '\n'); // the last record has no line feed and still counts

    EscalatedQuestion q1 = question("q1", "p9", "p3"); // rebound after its record
    q1.question = "Run the migration on staging?";
    q1.header = "DB";
    q1.options = {"Yes", "No"};
    // Descriptions run parallel to the options: "Yes" has none, which is held as an empty optional
    // so that "leave it for now" stays at the index of "No".
    q1.optionDescriptions = {std::nullopt, "leave it for now"};
    q1.originPaneID = "p1";
    q1.since = TimePoint(1'700'000'000s);
    q1.notificationConfirmed = true;

    EscalatedQuestion q10 = question("q10", "p3", "p10"); // "escalated" came before the record
    q10.since = TimePoint(1'700'000'009s);
    q10.notificationConfirmed = true;

    EscalatedQuestion q11 = question("q11", "p1", "p2"); // createdAt 1e300 reads as 1970
    q11.since = TimePoint{};

    EscalatedQuestion q2 = question("q2", "p1", "sa-1");
    q2.childKind = "pi-subagent";
    q2.originPaneID = "p1"; // a blank origin gives way to the work's origin pane
    // The count is in milliseconds, so this is one and a half seconds after 1,700,000,000 s; a
    // reader that cut to whole seconds would fail here.
    q2.since = TimePoint(1'700'000'001'500ms);
    q2.notificationConfirmed = true;

    EscalatedQuestion q3 = question("q3", "p2", "p4");
    q3.question = "Which branch?";
    q3.since = TimePoint(1'700'000'002s);

    EscalatedQuestion q6 = question("q6", "p1", "p6");
    q6.originPaneID = "p1";
    q6.notificationConfirmed = true;
    q6.resolutionStarted = true;

    EscalatedQuestion q7 = question("q7", "p2", "p7"); // rebound before its record: no effect
    q7.notificationConfirmed = true;

    const PiHarnessJournal journal(bytes);
    // The expected order is that of the ids as text, which puts q10 and q11 before q2. Comparing
    // the ids first gives a short message when a question is missing or out of place, before the
    // full comparison below.
    EXPECT_EQ(ids(journal), (std::vector<std::string>{"q1", "q10", "q11", "q2", "q3", "q6", "q7"}));
    EXPECT_EQ(journal.escalations, (std::vector<EscalatedQuestion>{q1, q10, q11, q2, q3, q6, q7}));
}

// A question is open once its record and an escalate-intent or escalated event are both present,
// in either order. Only "escalated" confirms the notification. An answered or escalation-resolved
// event closes it, and in the "resolved first" row it stays closed although "escalated" comes
// later. Event types are case-sensitive, so "Escalated" has no effect.
TEST(PiHarnessJournalTest, EventsDecideWhatIsOpen)
{
    const std::string record = R"({"questionId":"q","owner":{"paneId":"o"},"child":{"paneId":"c"}})";
    const struct {
        const char *what;
        std::vector<std::string> lines;
        std::vector<std::string> open;
        bool confirmed;
        bool resolving;
    } cases[] = {
        {"record alone", {record}, {}, false, false},
        {"intent", {record, R"({"questionId":"q","type":"escalate-intent"})"}, {"q"}, false, false},
        {"escalated alone", {record, R"({"questionId":"q","type":"escalated"})"}, {"q"}, true, false},
        {"escalated before the record", {R"({"questionId":"q","type":"escalated"})", record}, {"q"}, true, false},
        {"resolve intent",
         {record, R"({"questionId":"q","type":"escalated"})", R"({"questionId":"q","type":"resolve-intent"})"},
         {"q"},
         true,
         true},
        {"answered",
         {record, R"({"questionId":"q","type":"escalated"})", R"({"questionId":"q","type":"answered"})"},
         {},
         false,
         false},
        {"resolved first",
         {R"({"questionId":"q","type":"escalation-resolved"})", record, R"({"questionId":"q","type":"escalated"})"},
         {},
         false,
         false},
        {"unknown type", {record, R"({"questionId":"q","type":"Escalated"})"}, {}, false, false},
        {"events without a record", {R"({"questionId":"q","type":"escalated"})"}, {}, false, false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::string bytes;
        for (const std::string &line : testCase.lines)
            bytes += line + "\n";
        const PiHarnessJournal journal(bytes);
        EXPECT_EQ(ids(journal), testCase.open);
        // Rows that expect no open question have nothing to compare, so their two flags are mere
        // filler; front() on an empty list would be undefined.
        if (!journal.escalations.empty()) {
            EXPECT_EQ(journal.escalations.front().notificationConfirmed, testCase.confirmed);
            EXPECT_EQ(journal.escalations.front().resolutionStarted, testCase.resolving);
        }
    }
}

// Lines are applied in order. A rebound replaces the owner of a record already seen, so record
// then rebound gives "n", while a rebound that comes first is lost and gives "o". A repeated
// record sets its own owner again, which returns the third row to "o".
TEST(PiHarnessJournalTest, ReboundActsOnEarlierRecordsUntilTheRecordRepeats)
{
    const std::string record = R"({"questionId":"q","owner":{"paneId":"o"},"child":{"paneId":"c"}})"
                               "\n";
    const std::string escalated = R"({"questionId":"q","type":"escalated"})"
                                  "\n";
    const std::string rebound = R"({"questionId":"q","type":"rebound","owner":{"paneId":"n"}})"
                                "\n";
    // Here the owner is a plain string, not an object with a paneId, so the rebound must leave the
    // earlier owner in place.
    const std::string badRebound = R"({"questionId":"q","type":"rebound","owner":"n"})"
                                   "\n";
    const struct {
        std::string bytes;
        const char *owner;
    } cases[] = {
        {rebound + record + escalated, "o"},
        {record + rebound + escalated, "n"},
        {record + rebound + record + escalated, "o"},
        {record + badRebound + escalated, "o"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.bytes);
        const PiHarnessJournal journal(testCase.bytes);
        // Exactly one question is expected even where the record appears twice: the repeat
        // replaces the first and does not add another.
        ASSERT_EQ(journal.escalations.size(), 1u);
        EXPECT_EQ(journal.escalations.front().ownerPaneID, testCase.owner);
    }
}

TEST(PiHarnessJournalTest, QuestionRecordFields)
{
    // Rows not kept leave the remaining columns as filler. In the blank origin row the raw literal
    // holds backslash escapes, which JSON decodes to a tab and a line feed, so the record still
    // sits on one line of the journal. Blankness only decides whether an origin is used; " p1 "
    // keeps its spaces.
    const struct {
        const char *what;
        const char *members;
        bool kept;
        const char *child;
        const char *kind;
        std::optional<std::string> origin;
        TimePoint since;
    } cases[] = {
        {"sub-agent child", R"("child":{"kind":"pi-subagent","id":"sa-1"})", true, "sa-1", "pi-subagent", {}, {}},
        {"pane id wins over sub-agent id",
         R"("child":{"kind":"pi-subagent","id":"sa-1","paneId":"p4"})",
         true,
         "p4",
         "pi-subagent",
         {},
         {}},
        {"other kind without pane id", R"("child":{"kind":"other","id":"x"})", false, "", "", {}, {}},
        {"child not an object", R"("child":"p4")", false, "", "", {}, {}},
        {"pane id only", R"("child":{"paneId":"p4"})", true, "p4", "herdr-pane", {}, {}},
        {"numeric kind", R"("child":{"paneId":"p4","kind":3})", true, "p4", "herdr-pane", {}, {}},
        {"origin kept untrimmed",
         R"("child":{"paneId":"c"},"origin":{"paneId":" p1 "})",
         true,
         "c",
         "herdr-pane",
         " p1 ",
         {}},
        {"blank origin, work origin",
         R"("child":{"paneId":"c"},"origin":{"paneId":"\t\n"},"work":{"originPane":"p9"})",
         true,
         "c",
         "herdr-pane",
         "p9",
         {}},
        {"no usable origin",
         R"("child":{"paneId":"c"},"origin":{"paneId":5},"work":{"originPane":" "})",
         true,
         "c",
         "herdr-pane",
         {},
         {}},
        {"createdAt in milliseconds",
         R"("child":{"paneId":"c"},"createdAt":1500)",
         true,
         "c",
         "herdr-pane",
         {},
         TimePoint(1500ms)},
        {"createdAt as text", R"("child":{"paneId":"c"},"createdAt":"1500")", true, "c", "herdr-pane", {}, {}},
        {"createdAt before 1970",
         R"("child":{"paneId":"c"},"createdAt":-2500)",
         true,
         "c",
         "herdr-pane",
         {},
         TimePoint(-2500ms)},
        {"createdAt too large", R"("child":{"paneId":"c"},"createdAt":1e300)", true, "c", "herdr-pane", {}, {}},
        {"createdAt too small", R"("child":{"paneId":"c"},"createdAt":-1.7e308)", true, "c", "herdr-pane", {}, {}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // The members are spliced into an otherwise valid record. It ends in a carriage return and
        // line feed, while the event after it has no line end, so both forms must parse.
        const std::string bytes = std::string(R"({"questionId":"q","owner":{"paneId":"o"},)") + testCase.members +
                                  "}\r\n" + R"({"questionId":"q","type":"escalated"})";
        const PiHarnessJournal journal(bytes);
        ASSERT_EQ(journal.escalations.size(), testCase.kept ? 1u : 0u);
        // front() below needs a question to be there, so dropped rows stop here.
        if (!testCase.kept)
            continue;
        const EscalatedQuestion &found = journal.escalations.front();
        EXPECT_EQ(found.childPaneID, testCase.child);
        EXPECT_EQ(found.childKind, testCase.kind);
        EXPECT_EQ(found.originPaneID, testCase.origin);
        // 1500 becomes 1.5 seconds after 1970 and -2500 becomes 2.5 seconds before it. Text, and
        // numbers too large in either direction for the clock to hold, give the default time point
        // just as a missing value does; the question itself is kept.
        EXPECT_EQ(found.since, testCase.since);
    }

    // Without an owner pane the record is dropped.
    EXPECT_TRUE(PiHarnessJournal(R"({"questionId":"q","owner":"o","child":{"paneId":"c"}})"
                                 "\n"
                                 R"({"questionId":"q","type":"escalated"})")
                    .escalations.empty());
}

// Only the first element of "questions" is looked at: when it is a string, the object after it is
// not used instead. Unusable parts fall back one by one, so a numeric question gets the default
// text while the header "H" beside it is kept.
TEST(PiHarnessJournalTest, OnlyTheFirstQuestionObjectCounts)
{
    const struct {
        const char *questions;
        const char *question;
        std::optional<std::string> header;
        std::vector<std::string> options;
    } cases[] = {
        {R"("questions":"text")", "Escalated question", {}, {}},
        {R"("questions":["first is a string",{"question":"later"}])", "Escalated question", {}, {}},
        {R"("questions":[])", "Escalated question", {}, {}},
        {R"("questions":[{"question":7,"header":"H","options":"A"}])", "Escalated question", "H", {}},
        {R"("questions":[{"question":"Q","options":)"
         R"(["A",{"label":"B","description":"bee"},{"description":"no label"},5]}])",
         "Q",
         {},
         {"A", "B"}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.questions);
        const std::string bytes = std::string(R"({"questionId":"q","owner":{"paneId":"o"},"child":{"paneId":"c"},)") +
                                  testCase.questions + "}\n" + R"({"questionId":"q","type":"escalated"})";
        const PiHarnessJournal journal(bytes);
        ASSERT_EQ(journal.escalations.size(), 1u);
        const EscalatedQuestion &found = journal.escalations.front();
        EXPECT_EQ(found.question, testCase.question);
        EXPECT_EQ(found.header, testCase.header);
        EXPECT_EQ(found.options, testCase.options);
        // Both lists must have the same length, since a description belongs to the option at its
        // index. In the last row four entries give two options: the one without a label and the
        // number 5 are dropped from both lists.
        EXPECT_EQ(found.optionDescriptions.size(), found.options.size());
    }
    // A description of the wrong type costs only the description: C stays an option and its slot
    // is empty. The question has no text here, which does not stop its options from being read.
    const PiHarnessJournal withOptions(
        R"({"questionId":"q","owner":{"paneId":"o"},"child":{"paneId":"c"},"questions":[{"options":)"
        R"(["A",{"label":"B","description":"bee"},{"label":"C","description":3}]}]})"
        "\n"
        R"({"questionId":"q","type":"escalated"})");
    EXPECT_EQ(withOptions.escalations.at(0).optionDescriptions,
              (std::vector<std::optional<std::string>>{std::nullopt, "bee", std::nullopt}));
}

// The rows fix the order in which the conditions are tested: a started resolution decides the
// status first, then an unconfirmed notification, then a missing origin. The fourth row lacks both
// origin and confirmation and reports the unconfirmed delivery. Answering needs an origin, a
// confirmed notification and no resolution under way, which only the first row meets.
TEST(EscalatedQuestionTest, StatusAndCanAnswer)
{
    const struct {
        bool origin;
        bool confirmed;
        bool resolving;
        const char *status;
        bool canAnswer;
    } cases[] = {
        {true, true, false, "Escalated question", true},
        {false, true, false, "Escalation missing recorded origin", false},
        {true, false, false, "Escalation delivery unconfirmed", false},
        {false, false, false, "Escalation delivery unconfirmed", false},
        {true, true, true, "Answer delivery unconfirmed", false},
        {true, false, true, "Answer delivery unconfirmed", false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.status);
        EscalatedQuestion q = question("q", "o", "c");
        // Otherwise the origin stays an empty optional, which is how a missing origin is
        // represented.
        if (testCase.origin)
            q.originPaneID = "p1";
        q.notificationConfirmed = testCase.confirmed;
        q.resolutionStarted = testCase.resolving;
        EXPECT_EQ(q.status(), testCase.status);
        EXPECT_EQ(q.canAnswer(), testCase.canAnswer);
    }
}

} // namespace
} // namespace velquin
