/*
 * Checks how the rows shown to the user turn into the snapshot the screen saver gets. The row
 * helper builds display models through their Input, either with the optional fields or without
 * them, and the first test compares the projected agents field by field. The second walks through
 * the status and connection conversions and an empty list. Times derive from one fixed instant, so
 * they compare exactly.
 */
#include "VelquinApp/ScreenSave/ScreenSaveProjection.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velquin {
namespace {

using namespace std::chrono_literals;

const TimePoint now{std::chrono::seconds(1'800'000'000)};

// withOptionals switches the session label, model, start time and remote flag together; the
// remaining fields are the same in both variants, including the ids.
InteractionAttentionDisplayModel row(RollupStatus status, bool withOptionals)
{
    InteractionAttentionDisplayModel::Input input;
    input.paneID = "p7";
    input.sessionID = "ssh:box/default";
    if (withOptionals) {
        input.sessionLabel = "box";
        input.modelName = "opus";
        input.activeSince = now - 90s;
    }
    input.isRemote = withOptionals;
    input.taskTitle = "Ship it";
    input.agentName = "claude";
    input.workspaceLabel = "velquin";
    input.tabTitle = "main";
    input.status = status;
    // Set on purpose, so that the first test can show it does not reach the encoded snapshot.
    input.completionSummary = "a summary that is never published";
    input.now = now;
    input.isSelected = true;
    return InteractionAttentionDisplayModel(input);
}

TEST(ScreenSaveProjection, CarriesEachRowsNamesStatusAndStartInOrder)
{
    const InteractionAttentionDisplayModel full = row(RollupStatus::blocked, true);
    const InteractionAttentionDisplayModel bare = row(RollupStatus::idle, false);
    // Both rows carry the same session and pane ids, yet two agents must come out: rows are
    // projected one by one, without merging.
    const ScreenSaveSnapshot snapshot = screenSaveSnapshot({full, bare}, SessionRuntime::Connection::connected, now);
    EXPECT_EQ(snapshot.schema(), 1);
    EXPECT_EQ(snapshot.generatedAt, now);
    EXPECT_EQ(snapshot.connection, ScreenSaveConnection::connected);
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(snapshot.agents.size(), 2u);
    // The id joins session and pane with a slash: "ssh:box/default" and "p7" give
    // "ssh:box/default/p7". The state text is taken from the model, so a change of wording there
    // does not break this test.
    EXPECT_EQ(snapshot.agents[0], (ScreenSaveAgentSnapshot{.id = "ssh:box/default/p7",
                                                           .sessionLabel = "box",
                                                           .isRemote = true,
                                                           .taskTitle = "Ship it",
                                                           .agentName = "claude",
                                                           .modelName = "opus",
                                                           .workspaceLabel = "velquin",
                                                           .tabTitle = "main",
                                                           .status = ScreenSaveStatus::blocked,
                                                           .stateText = full.stateText,
                                                           .activeSince = now - 90s}));
    // Absent stays absent, never an empty text.
    EXPECT_EQ(snapshot.agents[1].sessionLabel, std::nullopt);
    EXPECT_EQ(snapshot.agents[1].modelName, std::nullopt);
    EXPECT_EQ(snapshot.agents[1].activeSince, std::nullopt);
    EXPECT_EQ(snapshot.agents[1].status, ScreenSaveStatus::idle);
    // The summary's own text contains this word, so it would be found under whatever key it was
    // written.
    EXPECT_EQ(snapshot.encode().serialized().find("summary"), std::string::npos);
}

TEST(ScreenSaveProjection, MapsStatusesAndConnectionsCaseByCase)
{
    const std::pair<RollupStatus, ScreenSaveStatus> statuses[] = {
        {RollupStatus::blocked, ScreenSaveStatus::blocked}, {RollupStatus::working, ScreenSaveStatus::working},
        {RollupStatus::done, ScreenSaveStatus::done},       {RollupStatus::idle, ScreenSaveStatus::idle},
        {RollupStatus::unknown, ScreenSaveStatus::unknown},
    };
    // The raw value names the failing status in the message.
    for (const auto &[rollup, expected] : statuses)
        EXPECT_EQ(screenSaveStatus(rollup), expected) << rawValue(rollup);
    EXPECT_EQ(screenSaveConnection(SessionRuntime::Connection::connecting), ScreenSaveConnection::connecting);
    EXPECT_EQ(screenSaveConnection(SessionRuntime::Connection::connected), ScreenSaveConnection::connected);
    EXPECT_EQ(screenSaveConnection(SessionRuntime::Connection::unavailable), ScreenSaveConnection::unavailable);

    // Without rows there is still a full snapshot, carrying the time and connection with an empty
    // agent list.
    const ScreenSaveSnapshot empty = screenSaveSnapshot({}, SessionRuntime::Connection::connecting, now);
    EXPECT_EQ(empty, ScreenSaveSnapshot(now, ScreenSaveConnection::connecting, {}));
}

} // namespace
} // namespace velquin
