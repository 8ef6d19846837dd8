// The pin picker's names: the named local sessions that run now, the default left out, sorted; and a
// listing that fails changes nothing.
#include "VelquinApp/SettingsWindow/LocalSessionDiscovery.h"

#include "HerdrClient/Sessions/SessionDirectory.h"
#include "support/FakeCommandRunner.h"

#include <gtest/gtest.h>

#include <memory>

namespace velquin {
namespace {

using test::FakeCommandRunner;

TEST(LocalSessionDiscovery, KeepsTheRunningNamedSessionsSorted)
{
    // The runner stands in for the command, so what the directory sees is just the text queued
    // here.
    const auto runner = std::make_shared<FakeCommandRunner>();
    // Neither work nor build has a running field, and both still count as running; asleep goes
    // because of its explicit false. Work is listed before build, so the expected order can only
    // come from sorting.
    runner->respond(test::commandOutput(0, R"({"sessions":[{"name":"work","socket_path":"/tmp/w.sock"},)"
                                           R"({"name":"default"},)"
                                           R"({"name":"asleep","socket_path":"/tmp/a.sock","running":false},)"
                                           R"({"name":"build","socket_path":"/tmp/b.sock"}]})"));
    const SessionDirectory directory(runner, "/usr/bin/herdr", std::nullopt);
    EXPECT_EQ(discoverLocalSessionNames(directory), (std::vector<std::string>{"build", "work"}));
}

// Failure is nullopt and not an empty list, so a caller can tell a listing that failed from one
// that found no named session.
TEST(LocalSessionDiscovery, AFailedListingGivesNothing)
{
    const auto withoutHerdr = std::make_shared<FakeCommandRunner>();
    EXPECT_EQ(discoverLocalSessionNames(SessionDirectory(withoutHerdr, std::nullopt, std::nullopt)), std::nullopt);

    const auto broken = std::make_shared<FakeCommandRunner>();
    // The exit code is 0, so only reading the output can fail here.
    broken->respond(test::commandOutput(0, "not json"));
    EXPECT_EQ(discoverLocalSessionNames(SessionDirectory(broken, "/usr/bin/herdr", std::nullopt)), std::nullopt);
}

} // namespace
} // namespace velquin
