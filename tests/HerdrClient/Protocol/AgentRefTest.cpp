/*
 * Exercises AgentRef as a plain value: its joined text, its identity in hashed containers, and its
 * JSON form in both directions. The joined text is for display and can collide, so identity rests
 * on the two members, while decoding insists that both are present as strings.
 */
#include "HerdrClient/Protocol/AgentRef.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

namespace velquin {
namespace {

TEST(AgentRef, IdJoinsSessionAndPaneWithASlash)
{
    const struct {
        AgentRef ref;
        std::string id;
    } cases[] = {
        {{.sessionID = "default", .paneID = "w1:t2:p3"}, "default/w1:t2:p3"},
        {{.sessionID = "", .paneID = "p1"}, "/p1"},
        {{.sessionID = "s", .paneID = ""}, "s/"},
        {{.sessionID = " a/b ", .paneID = "c"}, " a/b /c"}, // nothing escaped or trimmed
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(testCase.ref.id(), testCase.id);
        EXPECT_EQ(testCase.ref.description(), testCase.id);
    }
}

TEST(AgentRef, ReferencesSharingAnIdTextStayDistinct)
{
    // Both join to "a/b/c", because a slash inside a member looks just like the separator. Code
    // that keys on id() would merge these two agents.
    const AgentRef first{.sessionID = "a/b", .paneID = "c"};
    const AgentRef second{.sessionID = "a", .paneID = "b/c"};
    EXPECT_EQ(first.id(), second.id());
    EXPECT_NE(first, second);

    // The third element equals the first, so three insertions leave two entries. That holds only
    // while the hash agrees with equality.
    std::unordered_set<AgentRef> set{first, second, AgentRef{.sessionID = "a/b", .paneID = "c"}};
    EXPECT_EQ(set.size(), 2u);
    std::unordered_map<AgentRef, int> map{{first, 1}};
    EXPECT_EQ(map.count(second), 0u);
    EXPECT_EQ(map.at(AgentRef{.sessionID = "a/b", .paneID = "c"}), 1);
    EXPECT_EQ(std::hash<AgentRef>{}(first), std::hash<AgentRef>{}(AgentRef{.sessionID = "a/b", .paneID = "c"}));
}

TEST(AgentRef, EncodesCamelCaseMembersAndDecodesThem)
{
    const AgentRef ref{.sessionID = "remote host", .paneID = "w1:t1:p2"};
    const JSONValue encoded = ref.encode();
    // The members come out in key order, paneID first, although the reference is initialised with
    // sessionID first.
    EXPECT_EQ(encoded.serialized(), R"({"paneID":"w1:t1:p2","sessionID":"remote host"})");
    EXPECT_EQ(AgentRef::decode(encoded), ref);
    EXPECT_EQ(encoded.decode<AgentRef>(), ref);
    // Extra members are ignored.
    EXPECT_EQ(AgentRef::decode(JSONValue::parse(R"({"sessionID":"s","paneID":"p","extra":1})")),
              (AgentRef{.sessionID = "s", .paneID = "p"}));
}

TEST(AgentRef, DecodingFailsWithoutBothTextMembers)
{
    // A null member counts as missing, while a present value of another type is a mismatch, and so
    // is a top level that is not an object. Snake-case names are not accepted as aliases.
    const struct {
        const char *json;
        JSONError::Kind kind;
    } cases[] = {
        {R"({"session_id":"s","pane_id":"p"})", JSONError::Kind::keyNotFound},
        {R"({"paneID":"p"})", JSONError::Kind::keyNotFound},
        {R"({"sessionID":"s"})", JSONError::Kind::keyNotFound},
        {R"({"sessionID":null,"paneID":"p"})", JSONError::Kind::keyNotFound},
        {R"({"sessionID":"s","paneID":3})", JSONError::Kind::typeMismatch},
        {R"({"sessionID":["s"],"paneID":"p"})", JSONError::Kind::typeMismatch},
        {R"(["s","p"])", JSONError::Kind::typeMismatch},
        {R"("s/p")", JSONError::Kind::typeMismatch},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.json);
        try {
            AgentRef::decode(JSONValue::parse(testCase.json));
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "decoded";
        } catch (const JSONError &error) {
            EXPECT_EQ(error.kind, testCase.kind);
        }
    }
}

} // namespace
} // namespace velquin
