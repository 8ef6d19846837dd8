/*
 * Pins how a session snapshot and the records inside it (panes, tabs, workspaces and agents) move
 * between JSON and C++ values. One large fixture serves the decoding, duplicate and round-trip
 * tests, while a fully populated pane, held both as JSON and as a record, is the base that the
 * member tests change one key at a time. The strict and lenient status conversions are tested
 * first, since the record decoders give the lenient results. Throughout, an absent value, an empty
 * value and a value of the wrong type count as three different things.
 */
#include "HerdrClient/Protocol/AgentInfo.h"
#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Protocol/TabInfo.h"
#include "HerdrClient/Protocol/WorkspaceInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

// A realistic session: two workspaces, three tabs, four panes (one repeated), agent records and
// members this client does not know.
constexpr const char *fixtureSnapshot = R"({
  "version": "0.9.3",
  "protocol": 2,
  "focused_workspace_id": "w_1",
  "focused_tab_id": "t_2",
  "focused_pane_id": "p_3",
  "server_uptime_ms": 81234567,
  "workspaces": [
    {"workspace_id": "w_1", "number": 1, "label": "api", "focused": true, "pane_count": 3,
     "tab_count": 2, "active_tab_id": "t_2", "agent_status": "blocked",
     "tokens": {"project": "api"}, "layout": {"kind": "tiled"}},
    {"workspace_id": "w_2", "number": 2, "label": null, "focused": false, "agent_status": "idle"}
  ],
  "tabs": [
    {"tab_id": "t_1", "workspace_id": "w_1", "number": 1, "label": "server", "focused": false,
     "pane_count": 1, "agent_status": "working"},
    {"tab_id": "t_2", "workspace_id": "w_1", "number": 2, "label": "agents", "focused": true,
     "pane_count": 2, "agent_status": "blocked"},
    {"tab_id": "t_3", "workspace_id": "w_2", "number": 1}
  ],
  "panes": [
    {"pane_id": "p_1", "terminal_id": "term_1", "workspace_id": "w_1", "tab_id": "t_1",
     "focused": false, "agent_status": "working", "revision": 812, "agent": "claude",
     "display_agent": "Claude Code", "title": "claude", "cwd": "/home/ana/src/api",
     "scroll": {"offset_from_bottom": 0, "max_offset_from_bottom": 2000, "viewport_rows": 48},
     "tokens": {"opencode_model": "ignored-here"}},
    {"pane_id": "p_3", "terminal_id": "term_3", "workspace_id": "w_1", "tab_id": "t_2",
     "focused": true, "agent_status": "blocked", "revision": 4711, "agent": "pi",
     "display_agent": "pi", "custom_status": "waiting for approval", "label": "worker 2",
     "title": "pi — migrate schema", "cwd": "/home/ana/src/api",
     "foreground_cwd": "/home/ana/src/api/db",
     "scroll": {"offset_from_bottom": 12, "max_offset_from_bottom": 340, "viewport_rows": 48},
     "tokens": {"nh": "v1:ask-9f2c", "nh_parent": "p_2"},
     "pid": 4242, "size": {"cols": 180, "rows": 48}},
    {"pane_id": "p_2", "terminal_id": "term_2", "workspace_id": "w_1", "tab_id": "t_2",
     "focused": false, "agent_status": "idle", "revision": 0, "agent": null, "tokens": null,
     "scroll": null},
    {"pane_id": "p_3", "terminal_id": "term_3", "workspace_id": "w_1", "tab_id": "t_2",
     "focused": true, "agent_status": "working", "revision": 4712}
  ],
  "agents": [
    {"terminal_id": "term_1", "pane_id": "p_1", "tab_id": "t_1", "workspace_id": "w_1",
     "agent": "claude", "display_agent": "Claude Code", "agent_status": "working",
     "focused": false, "cwd": "/home/ana/src/api", "revision": 812},
    {"pane_id": "p_3", "agent": "pi", "agent_status": "needs_input", "revision": 4711}
  ]
})";

// A pane with every member present, and the record it must decode to.
JSONValue fullPaneJSON()
{
    // This text and fullPane() describe the same pane and must be changed together. The member
    // tests alter one key here, make the matching change on the record and expect equality, so any
    // other difference between the two would fail every row that decodes.
    return JSONValue::parse(R"({
        "pane_id": "p_1", "terminal_id": "term_1", "workspace_id": "w_1", "tab_id": "t_1",
        "focused": true, "agent_status": "working", "revision": 42, "agent": "claude",
        "display_agent": "Claude Code", "custom_status": "thinking", "label": "api",
        "title": "claude: fix tests", "cwd": "/home/ana/api", "foreground_cwd": "/home/ana/api/server",
        "scroll": {"offset_from_bottom": 3, "max_offset_from_bottom": 120, "viewport_rows": 40},
        "tokens": {"nh": "v1:ask-7", "nh_parent": "p_0"}
    })");
}

PaneInfo fullPane()
{
    return PaneInfo{
        .paneID = "p_1",
        .terminalID = "term_1",
        .workspaceID = "w_1",
        .tabID = "t_1",
        .focused = true,
        .agentStatus = AgentStatus::working,
        .revision = 42,
        .agent = "claude",
        .displayAgent = "Claude Code",
        .customStatus = "thinking",
        .label = "api",
        .title = "claude: fix tests",
        .cwd = "/home/ana/api",
        .foregroundCwd = "/home/ana/api/server",
        .scroll = PaneScrollInfo{.offsetFromBottom = 3, .maxOffsetFromBottom = 120, .viewportRows = 40},
        .tokens = std::map<std::string, std::string>{{"nh", "v1:ask-7"}, {"nh_parent", "p_0"}},
    };
}

// Only the ID and the title vary. That lets a test build two panes with the same ID and still tell
// by the title which of them was kept. All other optionals are absent, which also makes this the
// smallest pane for the encoding test.
PaneInfo barePane(std::string paneID, std::optional<std::string> title)
{
    return PaneInfo{
        .paneID = std::move(paneID),
        .terminalID = "term",
        .workspaceID = "w",
        .tabID = "t",
        .focused = false,
        .agentStatus = AgentStatus::idle,
        .revision = 1,
        .agent = std::nullopt,
        .displayAgent = std::nullopt,
        .customStatus = std::nullopt,
        .label = std::nullopt,
        .title = std::move(title),
        .cwd = std::nullopt,
        .foregroundCwd = std::nullopt,
        .scroll = std::nullopt,
        .tokens = std::nullopt,
    };
}

// `object` with `key` set to the parsed `memberJSON`, or removed when that is absent.
JSONValue withMember(const JSONValue &object, const std::string &key, std::optional<std::string> memberJSON)
{
    // The members are copied, so the object passed in stays as it was and one base can serve many
    // rows. The result of objectValue() is dereferenced without a check, so callers must pass a
    // JSON object.
    JSONValue::Object members = *object.objectValue();
    // The text "null" and an absent optional are different requests: the first stores the key with
    // a JSON null, the second removes the key. Rows use both to show where decoding treats the two
    // alike.
    if (memberJSON)
        members[key] = JSONValue::parse(*memberJSON);
    else
        members.erase(key);
    return JSONValue(std::move(members));
}

// Takes a finished JSONValue where withMember takes text, for members put together from parts of
// an already parsed document. The same precondition holds: the first argument must be a JSON
// object.
JSONValue withValue(const JSONValue &object, const std::string &key, JSONValue value)
{
    JSONValue::Object members = *object.objectValue();
    members[key] = std::move(value);
    return JSONValue(std::move(members));
}

// Turns a thrown JSONError into a value, so a table can state the expected kind and use an empty
// optional for success. Only JSONError is caught; another exception type still fails the test.
std::optional<JSONError::Kind> decodeFailure(const std::function<void()> &decode)
{
    try {
        decode();
    } catch (const JSONError &error) {
        return error.kind;
    }
    return std::nullopt;
}

// Checks the strict conversion, in which text either matches a status exactly or gives an empty
// optional. The order of allCases is pinned as well, because each status is compared with the text
// at the same index.
TEST(AgentStatusTest, RawValuesAreStrictAndRoundTrip)
{
    const std::vector<std::string> expected{"idle", "working", "blocked", "done", "unknown"};
    // This has to stop the test on failure: the loop uses one index for both lists and would read
    // past the end of a shorter one.
    ASSERT_EQ(allCases<AgentStatus>.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(rawValue(allCases<AgentStatus>[index]), expected[index]);
        EXPECT_EQ(agentStatusFromRawValue(expected[index]), allCases<AgentStatus>[index]);
    }
    // Neither letter case nor surrounding spaces are forgiven here. The lenient decoder accepts
    // such strings too, but as unknown.
    for (const char *text : {"", "Idle", "WORKING", " idle", "needs_input"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(agentStatusFromRawValue(text), std::nullopt);
    }
}

// The pane state has no value for done. The strict conversion therefore finds nothing for that
// text, while the lenient one falls back to unknown, so a status of done loses its meaning when
// read as a pane state.
TEST(AgentStatusTest, PaneAgentStateHasFourCasesWithoutDone)
{
    const std::vector<std::string> expected{"idle", "working", "blocked", "unknown"};
    ASSERT_EQ(allCases<PaneAgentState>.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(rawValue(allCases<PaneAgentState>[index]), expected[index]);
        EXPECT_EQ(paneAgentStateFromRawValue(expected[index]), allCases<PaneAgentState>[index]);
    }
    EXPECT_EQ(paneAgentStateFromRawValue("done"), std::nullopt);
    EXPECT_EQ(decodePaneAgentStateLeniently(JSONValue("done")), PaneAgentState::unknown);
    EXPECT_EQ(encode(PaneAgentState::blocked), JSONValue("blocked"));
}

// Leniency covers the text and not the type. A string that names no status becomes unknown, but a
// number, boolean, null, list or object is a typeMismatch. The result for null holds for these
// functions when called directly; a pane whose agent_status is null reports keyNotFound, as the
// pane table further down shows.
TEST(AgentStatusTest, LenientDecodingMapsEveryOtherStringToUnknown)
{
    const struct {
        const char *json;
        AgentStatus status;
        PaneAgentState state;
    } cases[] = {
        {R"("idle")", AgentStatus::idle, PaneAgentState::idle},
        {R"("working")", AgentStatus::working, PaneAgentState::working},
        {R"("blocked")", AgentStatus::blocked, PaneAgentState::blocked},
        {R"("done")", AgentStatus::done, PaneAgentState::unknown},
        {R"("unknown")", AgentStatus::unknown, PaneAgentState::unknown},
        {R"("")", AgentStatus::unknown, PaneAgentState::unknown},
        {R"("Idle")", AgentStatus::unknown, PaneAgentState::unknown},
        {R"("hibernating")", AgentStatus::unknown, PaneAgentState::unknown},
    };
    // Each string goes through both decoders. The expected results differ only for "done", which
    // is a status of its own but no pane state.
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.json);
        EXPECT_EQ(decodeAgentStatusLeniently(JSONValue::parse(entry.json)), entry.status);
        EXPECT_EQ(decodePaneAgentStateLeniently(JSONValue::parse(entry.json)), entry.state);
    }
    for (const char *json : {"1", "true", "null", "[]", R"({"status":"idle"})"}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(decodeFailure([&] { decodeAgentStatusLeniently(JSONValue::parse(json)); }),
                  JSONError::Kind::typeMismatch);
        EXPECT_EQ(decodeFailure([&] { decodePaneAgentStateLeniently(JSONValue::parse(json)); }),
                  JSONError::Kind::typeMismatch);
    }
}

// Follows the fixture from text to records. Members that the records do not have, such as
// server_uptime_ms, layout, pid and size, must not disturb decoding.
TEST(SnapshotModelTest, DecodesRealisticSnapshot)
{
    const Snapshot snapshot = Snapshot::decode(JSONValue::parse(fixtureSnapshot));
    EXPECT_EQ(snapshot.version, "0.9.3");
    EXPECT_EQ(snapshot.protocol, 2);
    EXPECT_EQ(snapshot.focusedWorkspaceID, "w_1");
    EXPECT_EQ(snapshot.focusedTabID, "t_2");
    EXPECT_EQ(snapshot.focusedPaneID, "p_3");
    // The sizes are asserted first because the checks below index into these lists. The four panes
    // include p_3 twice: decoding keeps repeated entries, and only uniquePanes() drops them.
    ASSERT_EQ(snapshot.workspaces.size(), 2u);
    ASSERT_EQ(snapshot.tabs.size(), 3u);
    ASSERT_EQ(snapshot.panes.size(), 4u);
    ASSERT_EQ(snapshot.agents.size(), 2u);

    // This is the first of the two p_3 entries, with revision 4711 and every optional filled in.
    // The later one at index 3 has revision 4712 and none of the optionals.
    const PaneInfo &pane = snapshot.panes[1];
    EXPECT_EQ(pane.id(), "p_3");
    EXPECT_EQ(pane.paneID, "p_3");
    EXPECT_EQ(pane.terminalID, "term_3");
    EXPECT_EQ(pane.workspaceID, "w_1");
    EXPECT_EQ(pane.tabID, "t_2");
    EXPECT_TRUE(pane.focused);
    EXPECT_EQ(pane.agentStatus, AgentStatus::blocked);
    EXPECT_EQ(pane.revision, 4711u);
    EXPECT_EQ(pane.agent, "pi");
    EXPECT_EQ(pane.displayAgent, "pi");
    EXPECT_EQ(pane.customStatus, "waiting for approval");
    EXPECT_EQ(pane.label, "worker 2");
    EXPECT_EQ(pane.title, "pi — migrate schema");
    EXPECT_EQ(pane.cwd, "/home/ana/src/api");
    EXPECT_EQ(pane.foregroundCwd, "/home/ana/src/api/db");
    EXPECT_EQ(pane.scroll, (PaneScrollInfo{.offsetFromBottom = 12, .maxOffsetFromBottom = 340, .viewportRows = 48}));
    EXPECT_EQ(pane.tokens, (std::map<std::string, std::string>{{"nh", "v1:ask-9f2c"}, {"nh_parent", "p_2"}}));

    // Pane p_2 spells agent, tokens and scroll as null, which must read as absent. Its revision of
    // 0 is a real value and not a sign that something is missing.
    const PaneInfo &plain = snapshot.panes[2];
    EXPECT_EQ(plain.revision, 0u);
    EXPECT_EQ(plain.agent, std::nullopt);
    EXPECT_EQ(plain.scroll, std::nullopt);
    EXPECT_EQ(plain.tokens, std::nullopt);

    EXPECT_EQ(snapshot.workspaces[0].id(), "w_1");
    EXPECT_EQ(snapshot.workspaces[0].activeTabID, "t_2");
    EXPECT_EQ(snapshot.workspaces[0].tokens, (std::map<std::string, std::string>{{"project", "api"}}));
    EXPECT_EQ(snapshot.workspaces[1].label, std::nullopt);
    EXPECT_EQ(snapshot.tabs[1].id(), "t_2");
    EXPECT_EQ(snapshot.tabs[1].agentStatus, AgentStatus::blocked);
    // An absent status stays absent. It is not turned into unknown, which is reserved for a string
    // that names no status.
    EXPECT_EQ(snapshot.tabs[2].agentStatus, std::nullopt);
    EXPECT_EQ(snapshot.agents[0].revision, 812u);
    // The fixture says "needs_input" here, which matches no status and so reads as unknown.
    EXPECT_EQ(snapshot.agents[1].agentStatus, AgentStatus::unknown);
    EXPECT_EQ(snapshot.agents[1].terminalID, std::nullopt);
}

// A missing key and a null are treated alike. Scalars become empty optionals and lists become
// empty vectors, so code that walks the lists needs no separate case for their absence.
TEST(SnapshotModelTest, EmptyOrNullListsDecodeAsEmptySnapshot)
{
    for (const char *json :
         {"{}", R"({"workspaces":null,"tabs":null,"panes":null,"agents":null,"version":null,"protocol":null})"}) {
        SCOPED_TRACE(json);
        const Snapshot snapshot = Snapshot::decode(JSONValue::parse(json));
        EXPECT_EQ(snapshot.version, std::nullopt);
        EXPECT_EQ(snapshot.protocol, std::nullopt);
        EXPECT_EQ(snapshot.focusedWorkspaceID, std::nullopt);
        EXPECT_EQ(snapshot.focusedTabID, std::nullopt);
        EXPECT_EQ(snapshot.focusedPaneID, std::nullopt);
        EXPECT_TRUE(snapshot.workspaces.empty());
        EXPECT_TRUE(snapshot.tabs.empty());
        EXPECT_TRUE(snapshot.panes.empty());
        EXPECT_TRUE(snapshot.agents.empty());
    }
}

// There is no partial result. One malformed element anywhere makes the decoding of the whole
// snapshot throw, and the error names the element that caused it.
TEST(SnapshotModelTest, OneBadElementFailsTheWholeSnapshot)
{
    const JSONValue fixture = JSONValue::parse(fixtureSnapshot);
    const JSONValue::Array &panes = *fixture.member("panes")->arrayValue();
    // The where text is a path with a zero-based index. In the first row panes[0] and panes[2] are
    // intact and the middle pane has lost its agent_status, so the path must end in panes[1]. A
    // list or scalar that is wrong as a whole has no index, as in Snapshot.panes.
    const struct {
        const char *name;
        JSONValue snapshot;
        JSONError::Kind kind;
        const char *where;
    } cases[] = {
        {"pane without agent_status",
         withValue(fixture, "panes",
                   JSONValue::Array{panes[0], withMember(panes[1], "agent_status", std::nullopt), panes[2]}),
         JSONError::Kind::keyNotFound, "Snapshot.panes[1]"},
        {"tab with a numeric status",
         withMember(fixture, "tabs", R"([{"tab_id":"t","workspace_id":"w","agent_status":3}])"),
         JSONError::Kind::typeMismatch, "Snapshot.tabs[0]"},
        {"agent with a negative revision", withMember(fixture, "agents", R"([{},{"revision":-1}])"),
         JSONError::Kind::typeMismatch, "Snapshot.agents[1]"},
        {"workspace that is not an object", withMember(fixture, "workspaces", R"(["w_1"])"),
         JSONError::Kind::typeMismatch, "Snapshot.workspaces[0]"},
        {"panes that are not a list", withMember(fixture, "panes", R"({"p_1":{}})"), JSONError::Kind::typeMismatch,
         "Snapshot.panes"},
        {"fractional protocol", withMember(fixture, "protocol", "2.5"), JSONError::Kind::typeMismatch,
         "Snapshot.protocol"},
        {"numeric version", withMember(fixture, "version", "9"), JSONError::Kind::typeMismatch, "Snapshot.version"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The try block is written out here because decodeFailure() returns only the kind, and
        // these rows check the message as well.
        try {
            Snapshot::decode(entry.snapshot);
            // Reached only when decoding returned normally. It records a failure without leaving
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << "decoded";
        } catch (const JSONError &error) {
            EXPECT_EQ(error.kind, entry.kind);
            // Only the path has to appear in the message, so the wording around it can change
            // without breaking the test.
            EXPECT_NE(std::string(error.what()).find(entry.where), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(decodeFailure([] { Snapshot::decode(JSONValue::parse("[]")); }), JSONError::Kind::typeMismatch);
}

// Each row changes one member of the full pane and states either the failure or the one difference
// it makes. The rows for revision mark out its range: whole numbers from 0 up to but not including
// 2^64. So "-0.0" reads as 0, while -1, 1.5 and the quoted "42" are type mismatches. The token
// rows show that every token value must be a string; a null inside the map fails although a null
// map is accepted.
TEST(SnapshotModelTest, PaneMembersDecodeOrFailByTheirRules)
{
    // The last field is a plain function pointer, which works because the lambdas capture nothing.
    // It is null in the rows that fail, and the loop moves on before it would be called. A row
    // without a failure must supply one, even if it does nothing.
    const struct {
        const char *key;
        std::optional<std::string> member; // absent: the member is removed
        std::optional<JSONError::Kind> failure;
        void (*expect)(PaneInfo &); // what changes from the full pane when it decodes
    } cases[] = {
        {"agent_status", std::nullopt, JSONError::Kind::keyNotFound, nullptr},
        {"agent_status", "null", JSONError::Kind::keyNotFound, nullptr},
        {"agent_status", "3", JSONError::Kind::typeMismatch, nullptr},
        {"agent_status", R"("")", std::nullopt, [](PaneInfo &p) { p.agentStatus = AgentStatus::unknown; }},
        {"agent_status", R"("Idle")", std::nullopt, [](PaneInfo &p) { p.agentStatus = AgentStatus::unknown; }},
        {"agent_status", R"("paused")", std::nullopt, [](PaneInfo &p) { p.agentStatus = AgentStatus::unknown; }},
        {"agent_status", R"("done")", std::nullopt, [](PaneInfo &p) { p.agentStatus = AgentStatus::done; }},
        {"pane_id", std::nullopt, JSONError::Kind::keyNotFound, nullptr},
        {"pane_id", "null", JSONError::Kind::keyNotFound, nullptr},
        {"terminal_id", "7", JSONError::Kind::typeMismatch, nullptr},
        {"workspace_id", std::nullopt, JSONError::Kind::keyNotFound, nullptr},
        {"tab_id", std::nullopt, JSONError::Kind::keyNotFound, nullptr},
        {"focused", R"("true")", JSONError::Kind::typeMismatch, nullptr},
        {"focused", std::nullopt, JSONError::Kind::keyNotFound, nullptr},
        {"revision", std::nullopt, JSONError::Kind::keyNotFound, nullptr},
        {"revision", "0", std::nullopt, [](PaneInfo &p) { p.revision = 0; }},
        {"revision", "-0.0", std::nullopt, [](PaneInfo &p) { p.revision = 0; }},
        {"revision", "9007199254740992", std::nullopt, [](PaneInfo &p) { p.revision = 9007199254740992ULL; }},
        {"revision", "9223372036854775808", std::nullopt, [](PaneInfo &p) { p.revision = 9223372036854775808ULL; }},
        // The largest double below 2^64.
        {"revision", "18446744073709549568", std::nullopt, [](PaneInfo &p) { p.revision = 18446744073709549568ULL; }},
        // 2^64 - 1 has no double of its own and reads as 2^64, which lies outside the range.
        {"revision", "18446744073709551615", JSONError::Kind::typeMismatch, nullptr},
        {"revision", "1e300", JSONError::Kind::typeMismatch, nullptr},
        {"revision", "-1", JSONError::Kind::typeMismatch, nullptr},
        {"revision", "1.5", JSONError::Kind::typeMismatch, nullptr},
        {"revision", R"("42")", JSONError::Kind::typeMismatch, nullptr},
        {"title", "null", std::nullopt, [](PaneInfo &p) { p.title.reset(); }},
        {"title", std::nullopt, std::nullopt, [](PaneInfo &p) { p.title.reset(); }},
        {"title", R"("")", std::nullopt, [](PaneInfo &p) { p.title = ""; }},
        {"title", "5", JSONError::Kind::typeMismatch, nullptr},
        {"cwd", "false", JSONError::Kind::typeMismatch, nullptr},
        {"tokens", R"({"nh":"v1:a","nh_parent":"p_9"})", std::nullopt,
         [](PaneInfo &p) {
             p.tokens = std::map<std::string, std::string>{{"nh", "v1:a"}, {"nh_parent", "p_9"}};
         }},
        {"tokens", "{}", std::nullopt, [](PaneInfo &p) { p.tokens = std::map<std::string, std::string>{}; }},
        {"tokens", "null", std::nullopt, [](PaneInfo &p) { p.tokens.reset(); }},
        {"tokens", R"({"nh":"v1:a","attempt":1})", JSONError::Kind::typeMismatch, nullptr},
        {"tokens", R"({"nh":null})", JSONError::Kind::typeMismatch, nullptr},
        {"tokens", R"(["nh"])", JSONError::Kind::typeMismatch, nullptr},
        {"scroll", "null", std::nullopt, [](PaneInfo &p) { p.scroll.reset(); }},
        {"scroll", R"({"offset_from_bottom":1,"max_offset_from_bottom":2})", JSONError::Kind::keyNotFound, nullptr},
        {"scroll", R"({"offset_from_bottom":1.5,"max_offset_from_bottom":2,"viewport_rows":3})",
         JSONError::Kind::typeMismatch, nullptr},
        {"scroll", R"({"offset_from_bottom":-1,"max_offset_from_bottom":2,"viewport_rows":3,"extra":"x"})",
         std::nullopt,
         [](PaneInfo &p) {
             // The values are the offset, the maximum offset and the viewport rows, in that order.
             // A negative offset is accepted, unlike a negative revision, and the extra member in
             // this row is ignored.
             p.scroll = PaneScrollInfo{-1, 2, 3};
         }},
        {"scroll", "[0,1,2]", JSONError::Kind::typeMismatch, nullptr},
        {"future_member", R"({"anything":[1,null,"x"]})", std::nullopt, [](PaneInfo &) {}},
    };
    for (const auto &entry : cases) {
        // The trace prints <missing> for a removed member, which keeps it apart from a row that
        // sets the member to null.
        SCOPED_TRACE(std::string(entry.key) + " = " + entry.member.value_or("<missing>"));
        // The base is built afresh for every row, so a change made for one row cannot reach the
        // next.
        const JSONValue json = withMember(fullPaneJSON(), entry.key, entry.member);
        if (entry.failure) {
            EXPECT_EQ(decodeFailure([&] { PaneInfo::decode(json); }), entry.failure);
            continue;
        }
        // The expected record starts as the full pane and receives the row's single change.
        // Comparing whole records then also proves that the other members were not affected. For
        // future_member the change is empty, so an unknown key must leave no trace.
        PaneInfo expected = fullPane();
        entry.expect(expected);
        EXPECT_EQ(PaneInfo::decode(json), expected);
    }
}

// Lenient decoding loses information. The pane keeps the status unknown and not the text "Idle",
// so encoding cannot give the original spelling back.
TEST(SnapshotModelTest, UnfamiliarStatusEncodesAsUnknown)
{
    const PaneInfo pane = PaneInfo::decode(withMember(fullPaneJSON(), "agent_status", R"("Idle")"));
    EXPECT_EQ(*pane.encode().member("agent_status"), JSONValue("unknown"));
}

// In these three records the status may be missing or null, whereas a pane without one fails with
// keyNotFound. When it is present the usual rules apply: "BLOCKED" reads as unknown, and a number
// or boolean is a type mismatch.
TEST(SnapshotModelTest, TabWorkspaceAndAgentStatusesAreOptionalButTyped)
{
    // These are the smallest objects that decode: a tab needs its own ID and its workspace's, a
    // workspace needs its own ID, and an agent needs nothing.
    const JSONValue tab = JSONValue::parse(R"({"tab_id":"t","workspace_id":"w"})");
    const JSONValue workspace = JSONValue::parse(R"({"workspace_id":"w"})");
    const JSONValue agent = JSONValue::parse("{}");
    const struct {
        // A null pointer means that the key is removed, while the text "null" stores a JSON null.
        const char *member; // absent: removed
        std::optional<AgentStatus> status;
        bool fails;
    } cases[] = {
        {nullptr, std::nullopt, false},
        {"null", std::nullopt, false},
        {R"("blocked")", AgentStatus::blocked, false},
        {R"("BLOCKED")", AgentStatus::unknown, false},
        {"3", std::nullopt, true},
        {"false", std::nullopt, true},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.member ? entry.member : "<missing>");
        // The pointer is tested first because building a std::string from a null pointer is
        // undefined behaviour.
        const std::optional<std::string> member =
            entry.member ? std::optional<std::string>(entry.member) : std::nullopt;
        const JSONValue tabJSON = withMember(tab, "agent_status", member);
        const JSONValue workspaceJSON = withMember(workspace, "agent_status", member);
        const JSONValue agentJSON = withMember(agent, "agent_status", member);
        // The flag is needed because an empty status alone is ambiguous: it stands both for a
        // valid absent status and for the rows that must throw.
        if (entry.fails) {
            EXPECT_EQ(decodeFailure([&] { TabInfo::decode(tabJSON); }), JSONError::Kind::typeMismatch);
            EXPECT_EQ(decodeFailure([&] { WorkspaceInfo::decode(workspaceJSON); }), JSONError::Kind::typeMismatch);
            EXPECT_EQ(decodeFailure([&] { AgentInfo::decode(agentJSON); }), JSONError::Kind::typeMismatch);
            continue;
        }
        EXPECT_EQ(TabInfo::decode(tabJSON).agentStatus, entry.status);
        EXPECT_EQ(WorkspaceInfo::decode(workspaceJSON).agentStatus, entry.status);
        EXPECT_EQ(AgentInfo::decode(agentJSON).agentStatus, entry.status);
    }
}

// Optional members are still typed: leaving one out is fine, but a wrong type fails the record.
// Counts and revisions must be whole numbers, so 0.5 tabs or a revision of 2.5 is a typeMismatch,
// and "yes" is not taken as a boolean.
TEST(SnapshotModelTest, TabWorkspaceAndAgentMembersFailOnWrongTypes)
{
    const struct {
        const char *name;
        std::function<void()> decode;
        std::optional<JSONError::Kind> failure;
    } cases[] = {
        {"tab without workspace_id", [] { TabInfo::decode(JSONValue::parse(R"({"tab_id":"t"})")); },
         JSONError::Kind::keyNotFound},
        {"tab with fractional number",
         [] { TabInfo::decode(JSONValue::parse(R"({"tab_id":"t","workspace_id":"w","number":1.5})")); },
         JSONError::Kind::typeMismatch},
        {"tab with textual focus",
         [] { TabInfo::decode(JSONValue::parse(R"({"tab_id":"t","workspace_id":"w","focused":"yes"})")); },
         JSONError::Kind::typeMismatch},
        {"workspace without id", [] { WorkspaceInfo::decode(JSONValue::parse(R"({"label":"x"})")); },
         JSONError::Kind::keyNotFound},
        {"workspace with numeric token",
         [] { WorkspaceInfo::decode(JSONValue::parse(R"({"workspace_id":"w","tokens":{"a":1}})")); },
         JSONError::Kind::typeMismatch},
        {"workspace with fractional tab count",
         [] { WorkspaceInfo::decode(JSONValue::parse(R"({"workspace_id":"w","tab_count":0.5})")); },
         JSONError::Kind::typeMismatch},
        {"agent with fractional revision", [] { AgentInfo::decode(JSONValue::parse(R"({"revision":2.5})")); },
         JSONError::Kind::typeMismatch},
        {"agent with numeric pane id", [] { AgentInfo::decode(JSONValue::parse(R"({"pane_id":3})")); },
         JSONError::Kind::typeMismatch},
        {"agent with nulls everywhere",
         [] {
             // Nulls for some members and no keys for the others must both give the same record as
             // a default-constructed AgentInfo. The check sits inside the callback because the
             // table itself records only whether decoding threw.
             const AgentInfo agent = AgentInfo::decode(
                 JSONValue::parse(R"({"pane_id":null,"revision":null,"focused":null,"agent_status":null,"cwd":null})"));
             EXPECT_EQ(agent, AgentInfo{});
         },
         std::nullopt},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(decodeFailure(entry.decode), entry.failure);
    }
}

// Two panes count as the same when their IDs match, whatever their other members say. The input
// p1, p2, p1, p3, p2 therefore shrinks to p1, p2, p3, in the order in which each ID first
// appeared.
TEST(SnapshotModelTest, UniquePanesKeepsFirstOccurrenceInOrder)
{
    Snapshot snapshot = Snapshot::decode(JSONValue::parse("{}"));
    snapshot.panes = {barePane("p1", "first"), barePane("p2", "two"), barePane("p1", "second"),
                      barePane("p3", std::nullopt), barePane("p2", "again")};
    const std::vector<PaneInfo> unique = snapshot.uniquePanes();
    ASSERT_EQ(unique.size(), 3u);
    // The titles tell which copy survived: "first" and "two" are kept, "second" and "again" are
    // dropped.
    EXPECT_EQ(unique[0], barePane("p1", "first"));
    EXPECT_EQ(unique[1], barePane("p2", "two"));
    EXPECT_EQ(unique[2], barePane("p3", std::nullopt));

    const Snapshot fixture = Snapshot::decode(JSONValue::parse(fixtureSnapshot));
    const std::vector<PaneInfo> fixturePanes = fixture.uniquePanes();
    ASSERT_EQ(fixturePanes.size(), 3u);
    // The earlier p_3 entry wins with revision 4711 although the repeated one carries the higher
    // 4712. Position decides, not the revision.
    EXPECT_EQ(fixturePanes[1].revision, 4711u);
}

// Equality looks at the content of the tokens, so the order of the keys in the JSON does not
// matter. A pane without tokens still differs from one with an empty map, and code that compares
// panes to detect changes will see that as a difference.
TEST(SnapshotModelTest, PaneEqualityComparesTokensAsMaps)
{
    const PaneInfo listedOneWay =
        PaneInfo::decode(withMember(fullPaneJSON(), "tokens", R"({"nh":"v1:a","nh_parent":"p_0"})"));
    const PaneInfo listedOtherWay =
        PaneInfo::decode(withMember(fullPaneJSON(), "tokens", R"({"nh_parent":"p_0","nh":"v1:a"})"));
    const PaneInfo otherValue =
        PaneInfo::decode(withMember(fullPaneJSON(), "tokens", R"({"nh":"v1:b","nh_parent":"p_0"})"));
    const PaneInfo noTokens = PaneInfo::decode(withMember(fullPaneJSON(), "tokens", std::nullopt));
    const PaneInfo emptyTokens = PaneInfo::decode(withMember(fullPaneJSON(), "tokens", "{}"));
    EXPECT_EQ(listedOneWay, listedOtherWay);
    EXPECT_NE(listedOneWay, otherValue);
    EXPECT_NE(noTokens, emptyTokens);

    // One nested field is moved from 40 to 41 to show that equality reaches into the scroll
    // record. The dereference relies on fullPane() having set scroll.
    PaneInfo scrolled = fullPane();
    scrolled.scroll->viewportRows += 1;
    EXPECT_NE(scrolled, fullPane());
    // An empty title and an absent title are different values, just as they are when decoded.
    PaneInfo emptyTitle = fullPane();
    emptyTitle.title = "";
    PaneInfo noTitle = fullPane();
    noTitle.title.reset();
    EXPECT_NE(emptyTitle, noTitle);
}

// Whether a member is written depends on its presence and not on its value. A tab with number 0
// and focused false keeps both keys, while optionals left empty disappear. The snapshot's four
// lists are an exception of sorts: they are not optional, so an empty snapshot still writes each
// of them as [].
TEST(SnapshotModelTest, EncodingLeavesOutAbsentMembers)
{
    const struct {
        const char *name;
        JSONValue encoded;
        const char *expected;
    } cases[] = {
        {"bare pane", barePane("p1", std::nullopt).encode(),
         R"({"agent_status":"idle","focused":false,"pane_id":"p1","revision":1,"tab_id":"t","terminal_id":"term","workspace_id":"w"})"},
        {"full pane", fullPane().encode(),
         R"({"agent":"claude","agent_status":"working","custom_status":"thinking","cwd":"/home/ana/api","display_agent":"Claude Code","focused":true,"foreground_cwd":"/home/ana/api/server","label":"api","pane_id":"p_1","revision":42,"scroll":{"max_offset_from_bottom":120,"offset_from_bottom":3,"viewport_rows":40},"tab_id":"t_1","terminal_id":"term_1","title":"claude: fix tests","tokens":{"nh":"v1:ask-7","nh_parent":"p_0"},"workspace_id":"w_1"})"},
        {"bare tab",
         TabInfo{.tabID = "t",
                 .workspaceID = "w",
                 .number = {},
                 .label = {},
                 .focused = {},
                 .paneCount = {},
                 .agentStatus = {}}
             .encode(),
         R"({"tab_id":"t","workspace_id":"w"})"},
        {"tab with false focus",
         TabInfo{.tabID = "t",
                 .workspaceID = "w",
                 .number = 0,
                 .label = {},
                 .focused = false,
                 .paneCount = {},
                 .agentStatus = AgentStatus::done}
             .encode(),
         R"({"agent_status":"done","focused":false,"number":0,"tab_id":"t","workspace_id":"w"})"},
        {"bare workspace", WorkspaceInfo::decode(JSONValue::parse(R"({"workspace_id":"w","label":null})")).encode(),
         R"({"workspace_id":"w"})"},
        {"empty agent", AgentInfo{}.encode(), "{}"},
        {"empty snapshot", Snapshot::decode(JSONValue::parse("{}")).encode(),
         R"({"agents":[],"panes":[],"tabs":[],"workspaces":[]})"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The expected texts are compact and have their keys sorted by name, inside nested objects
        // too: max_offset_from_bottom comes before offset_from_bottom. A member added to a record
        // has to be placed accordingly.
        EXPECT_EQ(entry.encoded.serialized(), entry.expected);
    }
}

// The comparison runs between two decoded snapshots and not against the fixture text. Unknown
// members are already gone after the first decoding, and the agent status "needs_input" has become
// unknown, so the text itself could not be reproduced.
TEST(SnapshotModelTest, EncodeDecodeRoundTrips)
{
    const Snapshot original = Snapshot::decode(JSONValue::parse(fixtureSnapshot));
    const JSONValue encoded = original.encode();
    // Going through serialized text and the parser tests the form that travels, not just the
    // in-memory JSON value.
    const Snapshot decoded = Snapshot::decode(JSONValue::parse(encoded.serialized()));
    // The members are compared one by one, so a failure names the part that was lost.
    EXPECT_EQ(decoded.version, original.version);
    EXPECT_EQ(decoded.protocol, original.protocol);
    EXPECT_EQ(decoded.focusedWorkspaceID, original.focusedWorkspaceID);
    EXPECT_EQ(decoded.focusedTabID, original.focusedTabID);
    EXPECT_EQ(decoded.focusedPaneID, original.focusedPaneID);
    EXPECT_EQ(decoded.workspaces, original.workspaces);
    EXPECT_EQ(decoded.tabs, original.tabs);
    EXPECT_EQ(decoded.panes, original.panes);
    EXPECT_EQ(decoded.agents, original.agents);
    // A second encoding must give the same JSON as the first, so decoding and encoding settle
    // after one pass.
    EXPECT_EQ(decoded.encode(), encoded);

    // The two extremes are a pane with every member set and one with nearly everything absent. The
    // second has an empty title, which must come back as empty and not as absent.
    for (const PaneInfo &pane : {fullPane(), barePane("p", "")}) {
        EXPECT_EQ(PaneInfo::decode(pane.encode()), pane);
    }
    PaneInfo bigRevision = fullPane();
    // This is 2^64 - 2048, the largest double below 2^64. It goes through text on purpose: the
    // number must be written with enough digits to read back as the same value, and rounding up by
    // one step would give 2^64, which decoding refuses.
    bigRevision.revision = 18446744073709549568ULL;
    EXPECT_EQ(PaneInfo::decode(JSONValue::parse(bigRevision.encode().serialized())), bigRevision);
}

} // namespace
} // namespace velquin
