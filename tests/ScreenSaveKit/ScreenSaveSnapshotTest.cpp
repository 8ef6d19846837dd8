/*
 * Fixes the format of the status file that carries the agents to the screen saver, and the rules
 * for trusting what it says. Snapshots are built from sample agents or from JSON texts, then
 * encoded, decoded or passed through `hidingStaleData`. Decoding is strict about required keys and
 * types but accepts another schema number; the later staleness check is what turns foreign or old
 * data into the unavailable snapshot. Times are seconds since the start of 2001 throughout.
 */
#include "ScreenSaveKit/ScreenSaveSnapshot.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "ScreenSaveKit/ScreenSaveDate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;

// Dereferences the optional unchecked, so `seconds` must be a time the clock can hold; the tests
// here stay close to 2001.
TimePoint referenceTime(double seconds) { return *timePointFromReferenceSeconds(seconds); }

ScreenSaveAgentSnapshot fullAgent()
{
    // Every optional field is set, so a field lost in encoding shows up in the round trip. The
    // start time 100.5 has an exact binary fraction and can be compared without tolerance.
    return {.id = "local:default/p1",
            .sessionLabel = "default",
            .isRemote = true,
            .taskTitle = "Fix the build/test",
            .agentName = "claude",
            .modelName = "opus",
            .workspaceLabel = "velquin",
            .tabTitle = "tab 1",
            .status = ScreenSaveStatus::blocked,
            .stateText = "needs input",
            .activeSince = referenceTime(100.5)};
}

ScreenSaveAgentSnapshot bareAgent()
{
    // Clears exactly the three fields that may be absent and keeps the rest, so the pair covers
    // both forms of an agent.
    ScreenSaveAgentSnapshot agent = fullAgent();
    agent.sessionLabel.reset();
    agent.modelName.reset();
    agent.activeSince.reset();
    return agent;
}

TEST(ScreenSaveSnapshotFile, IsCompactWithSortedKeysAndLeavesAbsentFieldsOut)
{
    // An absent field is left out instead of being written as null, so `activeSince`, `modelName`
    // and `sessionLabel` don't appear at all. Whole seconds are written without a decimal point.
    const ScreenSaveSnapshot snapshot(referenceTime(0), ScreenSaveConnection::connected, {bareAgent()});
    EXPECT_EQ(snapshot.encode().serialized(),
              "{\"agents\":[{\"agentName\":\"claude\",\"id\":\"local:default/p1\",\"isRemote\":true,"
              "\"stateText\":\"needs input\",\"status\":\"blocked\",\"tabTitle\":\"tab 1\","
              "\"taskTitle\":\"Fix the build/test\",\"workspaceLabel\":\"velquin\"}],"
              "\"connection\":\"connected\",\"generatedAt\":0,\"schema\":1}");
    EXPECT_EQ(ScreenSaveSnapshot::unavailable(referenceTime(12.25)).encode().serialized(),
              "{\"agents\":[],\"connection\":\"unavailable\",\"generatedAt\":12.25,\"schema\":1}");
}

TEST(ScreenSaveSnapshotFile, DatesAreSecondsSince2001)
{
    // 978'307'200 is the Unix time of 2001-01-01 00:00 UTC. A snapshot taken 90 s after it must
    // therefore store 90, not the Unix value.
    EXPECT_EQ(referenceTime(0), TimePoint(978'307'200s));
    const ScreenSaveSnapshot snapshot(TimePoint(978'307'200s + 90s), ScreenSaveConnection::connecting, {fullAgent()});
    const JSONValue encoded = snapshot.encode();
    EXPECT_EQ(encoded.member("generatedAt")->doubleValue(), 90.0);
    EXPECT_EQ(encoded.member("agents")->element(0)->member("activeSince")->doubleValue(), 100.5);
}

TEST(ScreenSaveSnapshotFile, ReadsBackWhatItWrites)
{
    for (const ScreenSaveAgentSnapshot &agent : {fullAgent(), bareAgent()}) {
        // A quarter second survives both the text and the clock exactly, while the millions show
        // that large values aren't shortened on the way. The agent is listed twice, so equal
        // neighbours must stay separate entries.
        const ScreenSaveSnapshot snapshot(referenceTime(8'000'000.25), ScreenSaveConnection::unavailable,
                                          {agent, agent});
        const std::string bytes = snapshot.encode().serialized();
        EXPECT_EQ(ScreenSaveSnapshot::decode(JSONValue::parse(bytes)), snapshot) << bytes;
    }
}

// An agent object with every required key; `extra` members are added or replace one.
std::string agentJSON(const std::string &extra = "")
{
    // The closing brace is added last, so `extra` has to begin with a comma. A key given again in
    // `extra` comes after the one here.
    std::string json = "{\"id\":\"s/p\",\"isRemote\":false,\"taskTitle\":\"t\",\"agentName\":\"a\","
                       "\"workspaceLabel\":\"w\",\"tabTitle\":\"b\",\"status\":\"idle\",\"stateText\":\"idle\"";
    return json + extra + "}";
}

std::string fileJSON(const std::string &agents, const std::string &extra = "")
{
    // `agents` is the inside of the list: one object, several joined by commas, or nothing for an
    // empty list.
    return "{\"schema\":1,\"generatedAt\":5,\"connection\":\"connected\",\"agents\":[" + agents + "]" + extra + "}";
}

TEST(ScreenSaveSnapshotFile, DecodingIsStrict)
{
    // Unlike the configuration's style, an unknown status or connection is an error, and so is one
    // in other letter case. In the last case the first agent is valid, yet the broken second one
    // must fail the whole file instead of being skipped.
    const struct {
        std::string name;
        std::string json;
    } failing[] = {
        {"no schema", "{\"generatedAt\":5,\"connection\":\"connected\",\"agents\":[]}"},
        {"no date", "{\"schema\":1,\"connection\":\"connected\",\"agents\":[]}"},
        {"no connection", "{\"schema\":1,\"generatedAt\":5,\"agents\":[]}"},
        {"no agents", "{\"schema\":1,\"generatedAt\":5,\"connection\":\"connected\"}"},
        {"null agents", "{\"schema\":1,\"generatedAt\":5,\"connection\":\"connected\",\"agents\":null}"},
        {"date as text", "{\"schema\":1,\"generatedAt\":\"2024-01-01\",\"connection\":\"connected\",\"agents\":[]}"},
        {"unknown connection", "{\"schema\":1,\"generatedAt\":5,\"connection\":\"Connected\",\"agents\":[]}"},
        {"fractional schema", "{\"schema\":1.5,\"generatedAt\":5,\"connection\":\"connected\",\"agents\":[]}"},
        {"status in other case", fileJSON(agentJSON(",\"status\":\"Blocked\""))},
        {"status of no case", fileJSON(agentJSON(",\"status\":\"paused\""))},
        {"remote as text", fileJSON(agentJSON(",\"isRemote\":\"true\""))},
        {"start as text", fileJSON(agentJSON(",\"activeSince\":\"yesterday\""))},
        {"one bad agent of two", fileJSON(agentJSON() + ",{\"id\":\"x\"}")},
    };
    for (const auto &test : failing)
        EXPECT_THROW(ScreenSaveSnapshot::decode(JSONValue::parse(test.json)), JSONError) << test.name;

    for (const char *key :
         {"id", "isRemote", "taskTitle", "agentName", "workspaceLabel", "tabTitle", "status", "stateText"}) {
        // Copies the object afresh for each key, so exactly one key is missing per round and the
        // others can't be the cause of the error.
        JSONValue::Object agent = *JSONValue::parse(agentJSON()).objectValue();
        agent.erase(key);
        EXPECT_THROW(ScreenSaveAgentSnapshot::decode(JSONValue(agent)), JSONError) << key;
    }
}

TEST(ScreenSaveSnapshotFile, MissingOrNullOptionalsAndUnknownKeysReadAsAbsent)
{
    const ScreenSaveAgentSnapshot missing = ScreenSaveAgentSnapshot::decode(JSONValue::parse(agentJSON()));
    // Null must read the same as a missing key, and the unknown `extra` must leave no trace, or
    // the two agents would differ.
    const ScreenSaveAgentSnapshot nulls = ScreenSaveAgentSnapshot::decode(
        JSONValue::parse(agentJSON(",\"sessionLabel\":null,\"modelName\":null,\"activeSince\":null,\"extra\":[1]")));
    EXPECT_EQ(missing, nulls);
    EXPECT_FALSE(missing.sessionLabel);
    EXPECT_FALSE(missing.modelName);
    EXPECT_FALSE(missing.activeSince);

    // Schema 2 is decoded and its number kept, so that `hidingStaleData` can recognise it
    // afterwards. Throwing here would deprive the caller of that choice.
    const ScreenSaveSnapshot laterSchema = ScreenSaveSnapshot::decode(
        JSONValue::parse("{\"agents\":[],\"schema\":2,\"generatedAt\":5,\"connection\":\"connected\",\"new\":1}"));
    EXPECT_EQ(laterSchema.schema(), 2);
}

TEST(ScreenSaveSnapshotFile, StaleOrForeignDataReadsAsUnavailable)
{
    const TimePoint now = referenceTime(1000);
    // With now at 1000 and a maximum age of 10, the stamp 990 is exactly 10 old and still shown,
    // while 989.999 is 10.001 old and hidden. A stamp of 1001 would have a negative age, so it
    // needs its own rule to be hidden.
    const struct {
        std::string name;
        double generatedAt;
        bool shown;
    } cases[] = {
        {"just now", 1000, true},
        {"exactly the maximum age", 990, true},
        {"a moment past it", 989.999, false},
        {"stamped in the future", 1001, false},
    };
    for (const auto &test : cases) {
        const ScreenSaveSnapshot snapshot(referenceTime(test.generatedAt), ScreenSaveConnection::connected,
                                          {fullAgent()});
        const ScreenSaveSnapshot shown = snapshot.hidingStaleData(now, 10);
        EXPECT_EQ(shown, test.shown ? snapshot : ScreenSaveSnapshot::unavailable(now)) << test.name;
    }

    // Stamped with the current time, so age can't be the reason for hiding it and only the schema
    // is left. The replacement carries schema 1 and no agents.
    JSONValue::Object object = *JSONValue::parse(fileJSON(agentJSON())).objectValue();
    object["schema"] = 2;
    object["generatedAt"] = 1000;
    const ScreenSaveSnapshot foreign = ScreenSaveSnapshot::decode(JSONValue(object));
    const ScreenSaveSnapshot hidden = foreign.hidingStaleData(now, 10);
    EXPECT_EQ(hidden, ScreenSaveSnapshot::unavailable(now));
    EXPECT_EQ(hidden.schema(), 1);
    EXPECT_TRUE(hidden.agents.empty());
}

TEST(ScreenSaveSnapshotFile, EnumerationsUseTheirRawTexts)
{
    // Each text must lead back to its own value, and the lists fix both the spelling and the order
    // of the cases. Status files hold these texts, so a changed one would no longer decode.
    std::vector<std::string> statuses;
    for (ScreenSaveStatus status : allCases<ScreenSaveStatus>) {
        statuses.emplace_back(rawValue(status));
        EXPECT_EQ(screenSaveStatusFromRawValue(rawValue(status)), status);
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"blocked", "working", "done", "idle", "unknown"}));
    std::vector<std::string> connections;
    for (ScreenSaveConnection connection : allCases<ScreenSaveConnection>) {
        connections.emplace_back(rawValue(connection));
        EXPECT_EQ(screenSaveConnectionFromRawValue(rawValue(connection)), connection);
    }
    EXPECT_EQ(connections, (std::vector<std::string>{"connecting", "connected", "unavailable"}));
}

} // namespace
} // namespace velquin
