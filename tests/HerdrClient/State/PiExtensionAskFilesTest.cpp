// Details files as the shipped pi extension writes them (tests/fixtures/pi-asks, made by running
// the extension's two tools) decode on this side with every field kept, so the writer and the
// reader cannot drift apart unnoticed.

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/State/NeedsHumanSignal.h"
#include "support/FileContent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

namespace fs = std::filesystem;
using Category = HardFloorVerdict::Category;

const fs::path folder = fs::path(VELQUIN_TEST_DATA_DIR) / "fixtures/pi-asks";

// An empty optional here means the decoded signal must hold no value for that field, which differs
// from a zero or an empty list. The first case expects rec 0, so a reader that took zero for "not
// given" would fail it.
struct AskFileCase {
    std::string file;
    NeedsHumanSignal::Kind kind;
    std::string question;
    std::optional<std::vector<std::string>> options;
    std::optional<std::int64_t> rec;
    std::optional<NeedsHumanSignal::Floor> floor;
};

TEST(PiExtensionAskFiles, WhatTheExtensionWritesDecodesWithEveryField)
{
    const std::vector<AskFileCase> cases = {
        {"question.json", NeedsHumanSignal::Kind::question, "Which database should the migration target?",
         std::vector<std::string>{"staging", "production"}, 0, std::nullopt},
        {"approval-floor.json", NeedsHumanSignal::Kind::approval,
         "Deploy the release to production\n\n  kubectl rollout restart deploy/api",
         std::vector<std::string>{"Approve", "Deny"}, std::nullopt,
         NeedsHumanSignal::Floor{true, Category::production, "prod-cluster", "The release fixes the login outage",
                                 "kubectl rollout restart deploy/api"}},
        // No marker the model did not give.
        {"approval-plain.json", NeedsHumanSignal::Kind::approval, "Remove the build folder",
         std::vector<std::string>{"Approve", "Deny"}, std::nullopt, std::nullopt},
    };
    for (const AskFileCase &testCase : cases) {
        SCOPED_TRACE(testCase.file);
        const JSONValue written = JSONValue::parse(test::fileContent((folder / testCase.file).string()));
        // The id comes from the fixture's own JSON, so the table need not repeat it. The
        // dereferences rely on the fixture having a string "id".
        const std::string id = *written.member("id")->stringValue();
        // The token the extension sets names the file it wrote.
        const std::map<std::string, std::string> tokens{{"nh", "v1:" + id}};
        // The fixtures carry descriptive names, while the lookup goes by id, so question.json is
        // copied to a folder of its own under the name id + ".json". Overwriting lets a copy left
        // by an interrupted run be replaced instead of failing the test.
        fs::path asks = fs::temp_directory_path() / ("vq-asks-" + id);
        fs::create_directories(asks);
        fs::copy_file(folder / testCase.file, asks / (id + ".json"), fs::copy_options::overwrite_existing);

        const std::optional<NeedsHumanSignal> signal = NeedsHumanSignal::decode(tokens, "pane-7", asks, true);
        // Removed before the first ASSERT, because a failing ASSERT returns from the test and
        // would leave the folder behind. The checks below therefore work on what decode already
        // loaded.
        fs::remove_all(asks);
        ASSERT_TRUE(signal);
        EXPECT_TRUE(signal->hasDetails()) << "the details were dropped";
        EXPECT_EQ(signal->id, id);
        EXPECT_EQ(signal->kind, testCase.kind);
        EXPECT_EQ(signal->q, testCase.question);
        EXPECT_EQ(signal->options, testCase.options);
        EXPECT_EQ(signal->rec, testCase.rec);
        EXPECT_EQ(signal->floor, testCase.floor);
        EXPECT_EQ(signal->pane, std::optional<std::string>("pane-7"));
        EXPECT_GT(signal->since, 0);
        // The cast to an integer drops any fraction, so 1500.5 would come back as 1500 and compare
        // unequal.
        EXPECT_EQ(signal->since, static_cast<double>(static_cast<std::int64_t>(signal->since)))
            << "since is not a whole number of milliseconds";
    }
}

} // namespace
} // namespace velquin
