#include "HerdrClient/State/PiAgentFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin {
namespace {

struct FoldersCase {
    std::string name;
    PiAgentFolders::Environment environment;
    std::string appHome;
    std::string agentDirectory;
};

// Every reader and writer of pi's folders takes them from here: pi's own variable first, then the
// pi home override, then the home folder; empty values count as unset.
TEST(PiAgentFolders, PisOwnVariableThenThePiHomeThenTheHomeFolder)
{
    const std::vector<FoldersCase> cases = {
        {"nothing set", {}, "/home/u", "/home/u/.pi/agent"},
        {"pi's agent folder", {{"PI_CODING_AGENT_DIR", "/x/agent"}}, "/home/u", "/x/agent"},
        {"pi's agent folder empty", {{"PI_CODING_AGENT_DIR", ""}}, "/home/u", "/home/u/.pi/agent"},
        {"pi home", {{"VELQUIN_PI_HOME", "/pi-home"}}, "/pi-home", "/pi-home/.pi/agent"},
        {"pi home empty", {{"VELQUIN_PI_HOME", ""}}, "/home/u", "/home/u/.pi/agent"},
        {"both", {{"VELQUIN_PI_HOME", "/pi-home"}, {"PI_CODING_AGENT_DIR", "/x/agent"}}, "/pi-home", "/x/agent"},
    };
    for (const FoldersCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(PiAgentFolders::appHome(testCase.environment, "/home/u"), testCase.appHome);
        EXPECT_EQ(PiAgentFolders::agentDirectory(testCase.environment, "/home/u"), testCase.agentDirectory);
        EXPECT_EQ(PiAgentFolders::asksDirectory(testCase.environment, "/home/u"),
                  std::filesystem::path(testCase.agentDirectory) / "velquin/asks");
    }
}

} // namespace
} // namespace velquin
