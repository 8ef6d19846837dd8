/*
 * Feeds literal JSON through the event envelope and the typed status-change event to fix where
 * each is lenient and where it is strict. The envelope's accessors answer "absent" for data of the
 * wrong shape, so an odd event cannot break a consumer. The typed event throws a JSONError instead
 * when its pane or status is missing or of the wrong type.
 */
#include "HerdrClient/Protocol/EventEnvelope.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

TEST(EventEnvelopeTest, IsMadeOnlyFromAnObjectWithAStringEvent)
{
    // Only the event name decides whether an envelope is made. Data may be of another JSON type
    // than object, and missing data reads the same as an explicit null.
    const struct {
        const char *json;
        std::optional<EventEnvelope> expected;
    } cases[] = {
        {R"({"event":"pane_created","data":{"a":1}})", EventEnvelope("pane_created", JSONValue::object({{"a", 1}}))},
        {R"({"event":"pane_created"})", EventEnvelope("pane_created", nullptr)},
        {R"({"event":"e","data":null})", EventEnvelope("e", nullptr)},
        {R"({"event":"e","data":[1]})", EventEnvelope("e", JSONValue::array({1}))},
        {R"({"event":7,"data":{}})", std::nullopt},
        {R"({"event":null})", std::nullopt},
        {R"({"data":{"pane_id":"p1"}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([{"event":"e"}])", std::nullopt},
        {R"("event")", std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.json);
        EXPECT_EQ(EventEnvelope::from(JSONValue::parse(testCase.json)), testCase.expected);
    }
}

TEST(EventEnvelopeTest, PaneIDComesFromDataOrItsPane)
{
    // The data's own pane_id wins over the nested one. A pane_id that is not a string is passed
    // over rather than ending the search, so 7 beside a nested "p2" gives "p2".
    const struct {
        const char *data;
        std::optional<std::string> paneID;
    } cases[] = {
        {R"({"pane_id":"p1","pane":{"pane_id":"p2"}})", "p1"},
        {R"({"pane_id":7,"pane":{"pane_id":"p2"}})", "p2"},
        {R"({"pane":{"pane_id":"p2"}})", "p2"},
        {R"({"pane":{"pane_id":3}})", std::nullopt},
        {R"({"pane":"p2"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"("p1")", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.data);
        EXPECT_EQ(EventEnvelope("e", JSONValue::parse(testCase.data)).paneID(), testCase.paneID);
    }
}

TEST(EventEnvelopeTest, AgentStatusIsReadLenientlyFromAString)
{
    // Two kinds of failure stay apart: a string that matches no status, even by letter case alone,
    // is unknown, while a value that is not a string means there is no status.
    const struct {
        const char *data;
        std::optional<AgentStatus> status;
    } cases[] = {
        {R"({"agent_status":"blocked"})", AgentStatus::blocked},
        {R"({"agent_status":"done"})", AgentStatus::done},
        {R"({"agent_status":"Blocked"})", AgentStatus::unknown},
        {R"({"agent_status":""})", AgentStatus::unknown},
        {R"({"agent_status":1})", std::nullopt},
        {R"({"agent_status":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.data);
        EXPECT_EQ(EventEnvelope("e", JSONValue::parse(testCase.data)).agentStatus(), testCase.status);
    }
}

TEST(EventEnvelopeTest, PaneDecodesOrIsAbsentWithoutFailing)
{
    const JSONValue pane =
        JSONValue::parse(R"({"pane_id":"p1","terminal_id":"t1","workspace_id":"w1","tab_id":"tab1","focused":true,)"
                         R"("agent_status":"working","revision":4,"agent":"claude"})");
    const std::optional<PaneInfo> decoded = EventEnvelope("e", JSONValue::object({{"pane", pane}})).pane();
    // Stops the test here on failure, since the lines below dereference the optional.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->paneID, "p1");
    EXPECT_EQ(decoded->agentStatus, AgentStatus::working);
    EXPECT_EQ(decoded->agent, "claude");

    // Works on a copy of the members, leaving the complete pane untouched. Removing tab_id alone
    // is enough to make the pane undecodable, which pane() must report as absent instead of
    // throwing.
    JSONValue::Object withoutTab = *pane.objectValue();
    withoutTab.erase("tab_id");
    for (const JSONValue &data : {JSONValue::object({{"pane", withoutTab}}), JSONValue::object({{"pane", nullptr}}),
                                  JSONValue::object({{"pane", "p1"}}), JSONValue::object({}), JSONValue(nullptr)}) {
        SCOPED_TRACE(data.serialized());
        EXPECT_FALSE(EventEnvelope("e", data).pane());
    }
}

TEST(PaneAgentStatusChangedEventTest, DecodesAndEncodesItsSixFields)
{
    // Written with its keys in sorted order so that the encoded text can be compared with it
    // directly.
    const char *full = R"({"agent":"claude","agent_status":"blocked","custom_status":"asking",)"
                       R"("display_agent":"Claude","pane_id":"p1","workspace_id":"w1"})";
    const PaneAgentStatusChangedEvent event = PaneAgentStatusChangedEvent::decode(JSONValue::parse(full));
    EXPECT_EQ(event, (PaneAgentStatusChangedEvent{"p1", "w1", AgentStatus::blocked, "claude", "Claude", "asking"}));
    EXPECT_EQ(event.encode().serialized(), full);

    // An unrecognised status text falls back to unknown, a null agent equals a missing one, and
    // the extra member is dropped.
    const PaneAgentStatusChangedEvent bare = PaneAgentStatusChangedEvent::decode(
        JSONValue::parse(R"({"pane_id":"p1","agent_status":"thinking","agent":null,"extra":1})"));
    // Only the pane is set, so the comparison also requires a default event to have unknown as its
    // status and its optional fields empty. Encoding then leaves those fields out instead of
    // writing nulls.
    PaneAgentStatusChangedEvent expected;
    expected.paneID = "p1";
    EXPECT_EQ(bare, expected);
    EXPECT_EQ(bare.encode().serialized(), R"({"agent_status":"unknown","pane_id":"p1"})");
}

TEST(PaneAgentStatusChangedEventTest, RequiresPaneAndStatus)
{
    // The status is lenient about its text but not about its presence: "thinking" decodes as
    // unknown, whereas null counts as a missing key and 2 as a type mismatch.
    const struct {
        const char *json;
        JSONError::Kind kind;
    } cases[] = {
        {R"({"agent_status":"idle"})", JSONError::Kind::keyNotFound},
        {R"({"pane_id":"p1"})", JSONError::Kind::keyNotFound},
        {R"({"pane_id":"p1","agent_status":null})", JSONError::Kind::keyNotFound},
        {R"({"pane_id":"p1","agent_status":2})", JSONError::Kind::typeMismatch},
        {R"({"pane_id":1,"agent_status":"idle"})", JSONError::Kind::typeMismatch},
        {R"([])", JSONError::Kind::typeMismatch},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.json);
        try {
            PaneAgentStatusChangedEvent::decode(JSONValue::parse(testCase.json));
            ADD_FAILURE() << "decoded";
        } catch (const JSONError &error) {
            EXPECT_EQ(error.kind, testCase.kind);
        }
    }
}

} // namespace
} // namespace velquin
