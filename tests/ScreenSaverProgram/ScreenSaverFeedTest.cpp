/*
 * Each test writes status and configuration files into a temporary folder, has a ScreenSaverFeed
 * read them with refresh(), and compares what snapshot() and configuration() then give. The
 * current time is passed in, so ages are exact and no test has to wait. One test walks a table of
 * file states with a new feed for each row. The other keeps one feed alive while its status file
 * is replaced and then removed.
 */
#include "ScreenSaverProgram/ScreenSaverFeed.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace velquin {
namespace {

using namespace std::chrono_literals;

// A fixed instant, so the age limit can be tested to the millisecond whatever the real clock says.
const TimePoint now = TimePoint(std::chrono::seconds(1'800'000'000));

// A status file stamped `age` before now, one agent, in schema `schema`.
std::string statusFile(std::chrono::milliseconds age, int schema = 1)
{
    ScreenSaveAgentSnapshot agent;
    agent.id = "local:default/p1";
    agent.agentName = "Claude Code";
    agent.status = ScreenSaveStatus::working;
    // A negative age puts the stamp after now: -1s gives now + 1s, as the "from the future" row
    // needs.
    JSONValue encoded = ScreenSaveSnapshot(now - age, ScreenSaveConnection::connected, {agent}).encode();
    std::string text = encoded.serialized();
    // Patches the number in the encoded text. The pattern is 10 characters long, the count
    // replaced; if the text did not contain it, replace() would throw std::out_of_range.
    if (schema != 1)
        text.replace(text.find("\"schema\":1"), 10, "\"schema\":" + std::to_string(schema));
    return text;
}

// What the program shows for each state of the files: the agents only from a fresh status file of
// its schema, the style only from a configuration of its schema.
TEST(ScreenSaverFeed, ShowsTheUnavailablePictureAndTheDefaultForWhatItCannotTrust)
{
    struct Case {
        const char *name;
        // With nullopt the file is not created, while an empty string creates an empty file.
        std::optional<std::string> status;
        std::optional<std::string> configuration;
        bool agentsShown;
        ScreenSaveStyleID style;
    };
    // The age limit is inclusive: 10s is still shown, 10001ms is not. A configuration without a
    // schema keeps its style, while one with schema 2 falls back to classic.
    for (const Case &c : {
             Case{"no files", std::nullopt, std::nullopt, false, ScreenSaveStyleID::classic},
             Case{"fresh files", statusFile(2s), R"({"schema":1,"style":"aurora","wallpapers":[]})", true,
                  ScreenSaveStyleID::aurora},
             Case{"exactly the maximum age", statusFile(10s), R"({"style":"current-wallpaper"})", true,
                  ScreenSaveStyleID::currentWallpaper},
             Case{"stale", statusFile(10001ms), std::nullopt, false, ScreenSaveStyleID::classic},
             Case{"from the future", statusFile(-1s), std::nullopt, false, ScreenSaveStyleID::classic},
             Case{"another schema", statusFile(1s, 2), R"({"schema":2,"style":"aurora"})", false,
                  ScreenSaveStyleID::classic},
             Case{"broken files", "{\"schema\":1,", "[1,2", false, ScreenSaveStyleID::classic},
             Case{"empty files", "", "", false, ScreenSaveStyleID::classic},
         }) {
        test::TemporaryFolder folder;
        // Each stream is a temporary that closes at the end of its statement, so the text has
        // reached the file before refresh() reads it.
        if (c.status)
            std::ofstream(ScreenSaveSnapshotLocation::fileURL(folder.path())) << *c.status;
        if (c.configuration)
            std::ofstream(ScreenSaveConfigurationLocation::fileURL(folder.path())) << *c.configuration;
        ScreenSaverFeed feed(folder.path());
        feed.refresh();
        const ScreenSaveSnapshot shown = feed.snapshot(now);
        EXPECT_EQ(!shown.agents.empty(), c.agentsShown) << c.name;
        if (!c.agentsShown) {
            EXPECT_EQ(shown, ScreenSaveSnapshot::unavailable(now)) << c.name;
        }
        EXPECT_EQ(feed.configuration().style, c.style) << c.name;
    }
}

// The publisher replaces the files as wholes; the feed follows, and never writes.
TEST(ScreenSaverFeed, FollowsReplacedFilesAndWritesNothing)
{
    test::TemporaryFolder folder;
    const std::filesystem::path status = ScreenSaveSnapshotLocation::fileURL(folder.path());
    std::ofstream(status) << statusFile(1s);
    ScreenSaverFeed feed(folder.path());
    feed.refresh();
    EXPECT_EQ(feed.snapshot(now).agents.size(), 1u);

    // Written beside the status file and renamed over it, so the path changes from one whole file
    // to the other with no half-written state.
    const std::filesystem::path next = folder.path() / ".next";
    std::ofstream(next) << "not json";
    std::filesystem::rename(next, status);
    feed.refresh();
    EXPECT_TRUE(feed.snapshot(now).agents.empty());
    std::filesystem::remove(status);
    feed.refresh();
    EXPECT_EQ(feed.snapshot(now), ScreenSaveSnapshot::unavailable(now));
    // The rename took .next away and the status file was removed, so an entry left here would come
    // from the feed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
}

} // namespace
} // namespace velquin
