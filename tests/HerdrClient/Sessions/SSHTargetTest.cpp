/*
 * Runs SSHTarget::isValid over a table of accepted and rejected targets, one named test per row.
 * Hyphens and non-ASCII letters inside a name pass; a leading hyphen, white space, control
 * characters and invisible separators do not.
 */
#include "HerdrClient/Sessions/SSHTarget.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace velquin;

namespace {

// The title becomes the test name's suffix, so it must be unique and made of letters, digits or
// underscores.
struct TargetCase {
    const char *title;
    std::string target;
    bool valid;
};

// Test names carry the title; the case itself is not worth printing.
void PrintTo(const TargetCase &c, std::ostream *out) { *out << c.title; }

class SSHTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(SSHTargetTest, AcceptsOnlyTextSSHCannotReadAsAnOptionOrSplit)
{
    EXPECT_EQ(SSHTarget::isValid(GetParam().target), GetParam().valid) << GetParam().target;
}

// The NUL row passes its length, 7, because building the string from the bare literal would stop
// at the NUL and test just "dev".
INSTANTIATE_TEST_SUITE_P(
    Targets, SSHTargetTest,
    ::testing::Values(TargetCase{"empty", "", false}, TargetCase{"loneHyphen", "-", false},
                      TargetCase{"optionInjection", "-oProxyCommand=x", false}, TargetCase{"plainHost", "devbox", true},
                      TargetCase{"innerHyphen", "dev-box", true}, TargetCase{"userAtHost", "me@dev.example.com", true},
                      TargetCase{"nonASCIILetter", "h\u00F4te", true}, TargetCase{"innerSpace", "dev box", false},
                      TargetCase{"trailingTab", "devbox\t", false}, TargetCase{"trailingLineFeed", "devbox\n", false},
                      TargetCase{"nextLine", "dev\u0085box", false}, TargetCase{"noBreakSpace", "dev\u00A0box", false},
                      TargetCase{"zeroWidthSpace", "dev\u200Bbox", false},
                      TargetCase{"lineSeparator", "dev\u2028box", false},
                      TargetCase{"nulByte", std::string("dev\0box", 7), false},
                      TargetCase{"escape", "dev\x1b[0mbox", false}),
    [](const ::testing::TestParamInfo<TargetCase> &info) { return std::string(info.param.title); });

} // namespace
