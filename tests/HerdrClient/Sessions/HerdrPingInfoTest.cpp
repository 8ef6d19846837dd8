#include "HerdrClient/Sessions/HerdrPingInfo.h"

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Sessions/HerdrSetupReport.h"
#include "support/AwaitTask.h"
#include "support/HerdrStandIn.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Outcome = HerdrSetupReport::Outcome;

// An absent version or protocol means the JSON lacked the field or held something that could not
// be used; decoding does not throw for either.
struct PingCase {
    // Becomes the test name's suffix through the lambda that ends the table, so it must be unique
    // there and valid within a C++ identifier.
    const char *name;
    const char *resultJSON;
    std::optional<std::string> version;
    std::optional<std::int64_t> protocol;
    const char *summary;
    bool supported;
};

class HerdrPingInfoDecodingTest : public testing::TestWithParam<PingCase> {};

TEST_P(HerdrPingInfoDecodingTest, FieldsSummaryAndSupport)
{
    const HerdrPingInfo info = HerdrPingInfo::fromResult(JSONValue::parse(GetParam().resultJSON));
    EXPECT_EQ(info, HerdrPingInfo(GetParam().version, GetParam().protocol));
    EXPECT_EQ(info.summary(), GetParam().summary);
    EXPECT_EQ(info.isSupported(), GetParam().supported);
}

// Support follows the protocol alone: 17 without a version is supported, 15 with version 0.7.3 is
// not. Numbers are cut toward zero, so 16.9 passes as 16 and -3.7 becomes -3, while 1e30 does not
// fit 64 bits and leaves the field absent. A string may have one sign and then only digits, which
// rules out "+-16", " 16" and "16a". 9223372036854775808 is one above the largest 64-bit value and
// is dropped, whereas its negative is the lowest value and is kept.
INSTANTIATE_TEST_SUITE_P(
    Results, HerdrPingInfoDecodingTest,
    testing::Values(
        PingCase{"versionAndProtocol", R"({"version":"0.7.4","protocol":16})", "0.7.4", 16,
                 "herdr 0.7.4 \u00B7 protocol 16", true},
        PingCase{"neither", "{}", std::nullopt, std::nullopt, "herdr (version unknown)", false},
        PingCase{"notAnObject", R"(["0.7.4",16])", std::nullopt, std::nullopt, "herdr (version unknown)", false},
        PingCase{"nullResult", "null", std::nullopt, std::nullopt, "herdr (version unknown)", false},
        PingCase{"protocolOnly", R"({"protocol":17})", std::nullopt, 17, "herdr (version unknown) \u00B7 protocol 17",
                 true},
        PingCase{"protocol15", R"({"version":"0.7.3","protocol":15})", "0.7.3", 15, "herdr 0.7.3 \u00B7 protocol 15",
                 false},
        PingCase{"fractionTruncated", R"({"protocol":16.9})", std::nullopt, 16,
                 "herdr (version unknown) \u00B7 protocol 16", true},
        PingCase{"negativeFractionTowardZero", R"({"protocol":-3.7})", std::nullopt, -3,
                 "herdr (version unknown) \u00B7 protocol -3", false},
        PingCase{"protocolString", R"({"protocol":"16"})", std::nullopt, 16,
                 "herdr (version unknown) \u00B7 protocol 16", true},
        PingCase{"protocolStringPlus", R"({"protocol":"+16"})", std::nullopt, 16,
                 "herdr (version unknown) \u00B7 protocol 16", true},
        PingCase{"protocolStringMinus", R"({"protocol":"-2"})", std::nullopt, -2,
                 "herdr (version unknown) \u00B7 protocol -2", false},
        PingCase{"protocolStringLowest", R"({"protocol":"-9223372036854775808"})", std::nullopt,
                 std::numeric_limits<std::int64_t>::min(),
                 "herdr (version unknown) \u00B7 protocol -9223372036854775808", false},
        PingCase{"protocolStringTooLarge", R"({"protocol":"9223372036854775808"})", std::nullopt, std::nullopt,
                 "herdr (version unknown)", false},
        PingCase{"protocolStringEmpty", R"({"protocol":""})", std::nullopt, std::nullopt, "herdr (version unknown)",
                 false},
        PingCase{"protocolStringSignOnly", R"({"protocol":"+"})", std::nullopt, std::nullopt, "herdr (version unknown)",
                 false},
        PingCase{"protocolStringTrailingLetter", R"({"protocol":"16a"})", std::nullopt, std::nullopt,
                 "herdr (version unknown)", false},
        PingCase{"protocolStringLeadingSpace", R"({"protocol":" 16"})", std::nullopt, std::nullopt,
                 "herdr (version unknown)", false},
        PingCase{"protocolStringDoubleSign", R"({"protocol":"+-16"})", std::nullopt, std::nullopt,
                 "herdr (version unknown)", false},
        PingCase{"protocolBoolean", R"({"protocol":true})", std::nullopt, std::nullopt, "herdr (version unknown)",
                 false},
        PingCase{"protocolHuge", R"({"protocol":1e30})", std::nullopt, std::nullopt, "herdr (version unknown)", false},
        PingCase{"versionNotAString", R"({"version":7,"protocol":16})", std::nullopt, 16,
                 "herdr (version unknown) \u00B7 protocol 16", true}),
    [](const testing::TestParamInfo<PingCase> &info) { return std::string(info.param.name); });

TEST(HerdrPingInfoTest, MinimumsShownByTheWizard)
{
    EXPECT_EQ(HerdrPingInfo::minimumVersion, "0.7.4");
    EXPECT_EQ(HerdrPingInfo::minimumProtocol, 16);
}

struct OutcomeCase {
    const char *name;
    bool cliFound;
    // Number of running sessions; it matters only once a supported ping is present.
    std::size_t running;
    std::optional<HerdrPingInfo> ping;
    Outcome expected;
};

class HerdrSetupOutcomeTest : public testing::TestWithParam<OutcomeCase> {};

TEST_P(HerdrSetupOutcomeTest, Decides)
{
    const std::optional<std::string> cliPath =
        GetParam().cliFound ? std::optional<std::string>("/usr/bin/herdr") : std::nullopt;
    EXPECT_EQ(HerdrSetupReport::outcomeFor(cliPath, GetParam().running, GetParam().ping), GetParam().expected);
}

// The rows fix the order of the checks. Without a ping, the tool path separates notInstalled from
// notRunning, even with 3 sessions counted. With one, support comes before the count, so protocol
// 15 with two sessions is tooOld and not chooseSessions. A supported ping needs no tool, and 0 or
// 1 sessions both give ready.
INSTANTIATE_TEST_SUITE_P(
    Cases, HerdrSetupOutcomeTest,
    testing::Values(OutcomeCase{"noAnswerNoTool", false, 0, std::nullopt, Outcome::notInstalled},
                    OutcomeCase{"noAnswerWithTool", true, 3, std::nullopt, Outcome::notRunning},
                    OutcomeCase{"supportedNoSessionsListed", false, 0, HerdrPingInfo("0.7.4", 16), Outcome::ready},
                    OutcomeCase{"supportedOneSession", true, 1, HerdrPingInfo("0.7.4", 16), Outcome::ready},
                    OutcomeCase{"supportedTwoSessions", true, 2, HerdrPingInfo(std::nullopt, 99),
                                Outcome::chooseSessions},
                    OutcomeCase{"protocol15", true, 2, HerdrPingInfo("0.7.3", 15), Outcome::tooOld},
                    OutcomeCase{"noProtocol", false, 0, HerdrPingInfo("0.9.0", std::nullopt), Outcome::tooOld}),
    [](const testing::TestParamInfo<OutcomeCase> &info) { return std::string(info.param.name); });

// --- over a real socket -------------------------------------------------------------------

TEST(HerdrPingInfoRequestTest, SendsPingWithEmptyParamsAndIdOne)
{
    // Declared before the client, so it is destroyed after it and the socket outlives its user.
    test::HerdrStandIn standIn;
    HerdrClient client(HerdrEndpoint::unixSocket(standIn.socketPath()), 5.0);
    const HerdrPingInfo info = test::awaitTask(pingInfo(client), 10s);
    EXPECT_EQ(info, HerdrPingInfo("0.7.4", 16));
    // Compares the full text, so key order, the string id and the empty params object all count,
    // and a second request would fail the test too.
    EXPECT_EQ(standIn.receivedLines(), std::vector<std::string>{R"({"id":"1","method":"ping","params":{}})"});
}

TEST(HerdrPingInfoRequestTest, ErrorReplyPassesThroughUnchanged)
{
    test::HerdrStandIn standIn;
    standIn.setErrorReply("ping", "busy", "try later");
    HerdrClient client(HerdrEndpoint::unixSocket(standIn.socketPath()), 5.0);
    try {
        test::awaitTask(pingInfo(client), 10s);
        // Reached only when the call returns normally; without it a missing exception would let
        // the test pass.
        ADD_FAILURE() << "no error";
    } catch (const HerdrError &error) {
        EXPECT_EQ(error, HerdrError::api("busy", "try later"));
    }
}

} // namespace
} // namespace velquin
