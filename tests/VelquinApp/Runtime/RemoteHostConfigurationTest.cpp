/*
 * Checks how a remote host's settings are read from JSON and written back. Each table row pairs a
 * JSON text with the configuration it must decode to, or with no value when decoding must throw.
 * The encoding test compares exact serialized text, then decodes what it encoded, so the two
 * directions are held to each other.
 */
#include "VelquinApp/Runtime/RemoteHostConfiguration.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

struct HostDecodeCase {
    const char *name;
    const char *json;
    // Empty means decoding must throw JSONError; the test body branches on it.
    std::optional<RemoteHostConfiguration> expected;
};

class RemoteHostDecoding : public testing::TestWithParam<HostDecodeCase> {};

TEST_P(RemoteHostDecoding, NeedsATextTarget)
{
    const JSONValue value = JSONValue::parse(GetParam().json);
    if (GetParam().expected)
        EXPECT_EQ(RemoteHostConfiguration::decode(value), *GetParam().expected);
    else
        EXPECT_THROW(RemoteHostConfiguration::decode(value), JSONError);
}

// A null session name reads like a missing one, but an empty string stays a present name, so the
// two rows expect different values. A session name of the wrong type fails the whole decode even
// when the target is good.
INSTANTIATE_TEST_SUITE_P(
    Table, RemoteHostDecoding,
    testing::Values(HostDecodeCase{"TargetOnly", R"({"target":"box"})", RemoteHostConfiguration{"box", std::nullopt}},
                    HostDecodeCase{"WithSession", R"({"target":"me@box","sessionName":"w"})",
                                   RemoteHostConfiguration{"me@box", "w"}},
                    HostDecodeCase{"NullSessionIsAbsent", R"({"target":"box","sessionName":null})",
                                   RemoteHostConfiguration{"box", std::nullopt}},
                    HostDecodeCase{"EmptySessionIsKept", R"({"target":"box","sessionName":""})",
                                   RemoteHostConfiguration{"box", ""}},
                    HostDecodeCase{"OtherMembersIgnored", R"({"target":"box","port":22})",
                                   RemoteHostConfiguration{"box", std::nullopt}},
                    HostDecodeCase{"NoTarget", R"({"sessionName":"w"})", std::nullopt},
                    HostDecodeCase{"TargetNotText", R"({"target":7})", std::nullopt},
                    HostDecodeCase{"SessionNotText", R"({"target":"box","sessionName":3})", std::nullopt},
                    HostDecodeCase{"NotAnObject", R"("box")", std::nullopt}),
    [](const testing::TestParamInfo<HostDecodeCase> &info) { return info.param.name; });

TEST(RemoteHostEncoding, WritesTheSessionNameOnlyWhenPresent)
{
    EXPECT_EQ((RemoteHostConfiguration{"box", std::nullopt}).encode().serialized(), R"({"target":"box"})");
    const RemoteHostConfiguration named{"me@box", "w"};
    // The text is compared whole, so member order counts: sessionName is written ahead of target
    // although the struct lists target first.
    EXPECT_EQ(named.encode().serialized(), R"({"sessionName":"w","target":"me@box"})");
    EXPECT_EQ(RemoteHostConfiguration::decode(named.encode()), named);
}

} // namespace
} // namespace velquin
