/*
 * Checks what a session descriptor derives from its kind, which is a local name or an SSH target
 * with a name: the ID, the label and the command a user would type to attach. A table of kinds
 * covers default and named sessions and names that need shell quoting. Two further tests cover the
 * ready-made local default and how equality, the ID and hashing treat the fields.
 */
#include "HerdrClient/Sessions/SessionDescriptor.h"

#include "HerdrClient/Sessions/SessionDescriptorPrinting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <unordered_set>

using namespace velquin;

namespace {

struct DescriptorCase {
    const char *title;
    SessionDescriptor::Kind kind;
    std::string id;
    std::string label;
    std::string attachCommand;
};

// Test names carry the title; the case itself is not worth printing.
void PrintTo(const DescriptorCase &c, std::ostream *out) { *out << c.title; }

class SessionDescriptorDerivedTest : public ::testing::TestWithParam<DescriptorCase> {};

// The default flag is false in every case, so the short command and label of a default session
// must come from the name "default" alone.
TEST_P(SessionDescriptorDerivedTest, DerivesIDLabelAndAttachCommandFromTheKind)
{
    const DescriptorCase &c = GetParam();
    const SessionDescriptor descriptor{c.kind, "/s.sock", false, true};
    EXPECT_EQ(descriptor.id(), c.id);
    EXPECT_EQ(descriptor.label(), c.label);
    EXPECT_EQ(descriptor.attachCommand(), c.attachCommand);
    // isRemote and the presence of an SSH target must agree, since callers may ask either way.
    EXPECT_EQ(descriptor.isRemote(), c.kind.sshTarget().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SessionDescriptorDerivedTest,
    ::testing::Values(
        DescriptorCase{"localDefault", SessionDescriptor::Kind::local("default"), "local:default", "default", "herdr"},
        DescriptorCase{"localNamed", SessionDescriptor::Kind::local("work"), "local:work", "work",
                       "herdr --session work"},
        // Only the exact name is the default one.
        DescriptorCase{"localCapitalDefault", SessionDescriptor::Kind::local("Default"), "local:Default", "Default",
                       "herdr --session Default"},
        DescriptorCase{"remoteDefault", SessionDescriptor::Kind::remote("devbox", "default"), "ssh:devbox/default",
                       "devbox", "herdr --remote devbox"},
        DescriptorCase{"remoteNamed", SessionDescriptor::Kind::remote("devbox", "work"), "ssh:devbox/work",
                       "devbox \u00B7 work", "herdr --remote devbox --session work"},
        DescriptorCase{"remoteUserAtHostPort", SessionDescriptor::Kind::remote("me@host.example:22", "w_1-2.x"),
                       "ssh:me@host.example:22/w_1-2.x", "me@host.example:22 \u00B7 w_1-2.x",
                       "herdr --remote me@host.example:22 --session w_1-2.x"},
        // Text a shell would split, expand or end is shown as one quoted word.
        DescriptorCase{"nameWithSpaceAndDollar", SessionDescriptor::Kind::local("my work $HOME"), "local:my work $HOME",
                       "my work $HOME", "herdr --session 'my work $HOME'"},
        DescriptorCase{"nameWithQuoteAndSemicolon", SessionDescriptor::Kind::remote("box;rm", "it's"),
                       "ssh:box;rm/it's", "box;rm \u00B7 it's", "herdr --remote 'box;rm' --session 'it'\\''s'"},
        DescriptorCase{"nonASCIITarget", SessionDescriptor::Kind::remote("h\u00F4te", "default"),
                       "ssh:h\u00F4te/default", "h\u00F4te", "herdr --remote 'h\u00F4te'"}),
    [](const ::testing::TestParamInfo<DescriptorCase> &info) { return std::string(info.param.title); });

TEST(SessionDescriptorTest, LocalDefaultIsTheDefaultRunningSessionAtThePath)
{
    const SessionDescriptor descriptor = SessionDescriptor::localDefault("/any/where.sock");
    // Ties the constant to the derived ID, so code that compares against localDefaultID finds this
    // session.
    EXPECT_EQ(descriptor.id(), SessionDescriptor::localDefaultID);
    EXPECT_EQ(descriptor.serverSocketPath, "/any/where.sock");
    EXPECT_TRUE(descriptor.isDefault);
    EXPECT_TRUE(descriptor.isRunning);
    EXPECT_FALSE(descriptor.sshTarget().has_value());
    EXPECT_EQ(descriptor.attachCommand(), "herdr");
}

// Two snapshots of one session can differ, which shows as a change, and still be matched to each
// other by ID.
TEST(SessionDescriptorTest, EqualityCoversEveryFieldWhileTheIDIgnoresTheRunningFlag)
{
    const SessionDescriptor running{SessionDescriptor::Kind::remote("devbox", "work"), "/r.sock", false, true};
    SessionDescriptor stopped = running;
    stopped.isRunning = false;
    EXPECT_NE(running, stopped);
    EXPECT_EQ(running.id(), stopped.id());

    // A local and a remote session of the same name and path are different sessions.
    const SessionDescriptor local{SessionDescriptor::Kind::local("work"), "/r.sock", false, true};
    EXPECT_NE(local, running);
    // The difference lies in the kind itself, as the path and both flags are the same in the two
    // descriptors.
    EXPECT_NE(local.kind, running.kind);

    const std::unordered_set<SessionDescriptor> set{running, stopped, local, running};
    // Four entries go in and three stay, because running is listed twice. Stopped has the same ID
    // as running but stays separate, so the set follows full equality and not the ID.
    EXPECT_EQ(set.size(), 3u);
}

} // namespace
