/*
 * Checks the ssh connection-sharing options as plain argument lists, without starting ssh. Tunnel
 * options come out the same for two different targets, while discovery options carry a control
 * path built from the folder and a digest of the target.
 */
#include "HerdrClient/Sessions/SSHMultiplexing.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace velquin;

namespace {

TEST(SSHMultiplexingTest, TunnelsNeverShareAConnectionWhateverTheTarget)
{
    const std::vector<std::string> expected{"-o", "ControlMaster=no", "-o", "ControlPersist=no",
                                            "-o", "ControlPath=none"};
    EXPECT_EQ(SSHMultiplexing::tunnelArguments("devbox"), expected);
    EXPECT_EQ(SSHMultiplexing::tunnelArguments("other@host"), expected);
}

TEST(SSHMultiplexingTest, DiscoveryControlPathLivesInThePrivateFolderAndFollowsTheTarget)
{
    const auto arguments = SSHMultiplexing::discoveryArguments("devbox", "/run/user/7/velquin");
    // Asserted rather than expected, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(arguments[0], "-o");
    EXPECT_EQ(arguments[1], "ControlMaster=no");
    EXPECT_EQ(arguments[2], "-o");
    EXPECT_TRUE(std::regex_match(arguments[3], std::regex("ControlPath=/run/user/7/velquin/velquin-ssh-[0-9a-f]{12}")))
        << arguments[3];
    EXPECT_EQ(arguments[4], "-o");
    EXPECT_EQ(arguments[5], "PermitLocalCommand=no");

    // SHA-256 of "devbox" begins with these 12 digits.
    EXPECT_EQ(SSHMultiplexing::controlPath("devbox", "/p/"), "/p/velquin-ssh-" + std::string("2ff8ddd61f5e"));
    // A repeated call has to name the same control path, or a later discovery could not find the
    // earlier one's socket.
    EXPECT_EQ(SSHMultiplexing::discoveryArguments("devbox", "/p"), SSHMultiplexing::discoveryArguments("devbox", "/p"));
    EXPECT_NE(SSHMultiplexing::controlPath("devbox", "/p"), SSHMultiplexing::controlPath("devbox2", "/p"));
}

} // namespace
