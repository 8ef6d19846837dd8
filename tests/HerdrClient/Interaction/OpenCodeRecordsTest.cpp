/*
 * Pins how raw JSON from OpenCode turns into permission requests and session messages, and how
 * provider errors read as text. Each table-driven test parses a JSON string, hands the value to a
 * static decode function and compares the result, or expects a JSONError. Absent or null optional
 * keys take fallbacks, while a present key of the wrong type is rejected. The tests share no
 * state, so rows and tests can be added in any order.
 */
#include "HerdrClient/Interaction/OpenCodeNativeProviderError.h"
#include "HerdrClient/Interaction/OpenCodePermissionRequest.h"
#include "HerdrClient/Interaction/OpenCodeSessionMessage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

// One JSON input and the fields expected from it; the id and session are the same in every row, so
// the loop checks them as constants.
struct PermissionCase {
    std::string json;
    std::string permission;
    // Stays nullopt when the JSON has no title, even where the permission name falls back to a
    // default.
    std::optional<std::string> title;
    std::vector<std::string> patterns;
    // Expected to equal the patterns when the JSON has no "always" key; an explicit empty list
    // stays empty.
    std::vector<std::string> always;
};

TEST(OpenCodePermissionRequest, DecodesWithItsFallbacks)
{
    // The permission name comes from "permission" first, can be filled from "type" or "title", and
    // ends at the literal "permission". "patterns" wins over "pattern", whose single string
    // becomes a one-element list: "git push" gives {"git push"} for both patterns and always.
    const std::vector<PermissionCase> cases{
        {R"({"id":"r","sessionID":"s","permission":"bash","type":"x","title":"T","patterns":["ls"],"always":["ls *"]})",
         "bash",
         "T",
         {"ls"},
         {"ls *"}},
        {R"({"id":"r","sessionID":"s","type":"edit"})", "edit", std::nullopt, {}, {}},
        {R"({"id":"r","sessionID":"s","permission":null,"type":"edit"})", "edit", std::nullopt, {}, {}},
        {R"({"id":"r","sessionID":"s","title":"Run it"})", "Run it", "Run it", {}, {}},
        {R"({"id":"r","sessionID":"s"})", "permission", std::nullopt, {}, {}},
        {R"({"id":"r","sessionID":"s","pattern":"git push"})", "permission", std::nullopt, {"git push"}, {"git push"}},
        {R"({"id":"r","sessionID":"s","pattern":["a","b"]})", "permission", std::nullopt, {"a", "b"}, {"a", "b"}},
        {R"({"id":"r","sessionID":"s","patterns":null})", "permission", std::nullopt, {}, {}},
        {R"({"id":"r","sessionID":"s","patterns":["p"],"pattern":"ignored"})",
         "permission",
         std::nullopt,
         {"p"},
         {"p"}},
        {R"({"id":"r","sessionID":"s","patterns":["p"],"always":[]})", "permission", std::nullopt, {"p"}, {}},
    };
    for (const PermissionCase &c : cases) {
        const auto request = OpenCodePermissionRequest::decode(JSONValue::parse(c.json));
        EXPECT_EQ(request.id, "r") << c.json;
        EXPECT_EQ(request.sessionID, "s") << c.json;
        EXPECT_EQ(request.permission, c.permission) << c.json;
        EXPECT_EQ(request.title, c.title) << c.json;
        EXPECT_EQ(request.patterns, c.patterns) << c.json;
        EXPECT_EQ(request.always, c.always) << c.json;
    }
}

TEST(OpenCodePermissionRequest, KeepsMetadata)
{
    // The unknown key "extra" must neither fail the decode nor leak into the metadata, and the
    // null inside the nested array must survive.
    const auto request = OpenCodePermissionRequest::decode(
        JSONValue::parse(R"({"id":"r","sessionID":"s","metadata":{"k":[1,null]},"extra":5})"));
    EXPECT_EQ(JSONValue(request.metadata), JSONValue::parse(R"({"k":[1,null]})"));
}

TEST(OpenCodePermissionRequest, RejectsWrongShapes)
{
    // Only "pattern" may be a bare string; "patterns" must be a list. A numeric id is refused, not
    // converted to text.
    const std::vector<std::string> cases{
        R"({"sessionID":"s"})",
        R"({"id":"r"})",
        R"({"id":5,"sessionID":"s"})",
        R"({"id":"r","sessionID":"s","pattern":7})",
        R"({"id":"r","sessionID":"s","pattern":[1]})",
        R"({"id":"r","sessionID":"s","patterns":"ls"})",
        R"({"id":"r","sessionID":"s","always":[true]})",
        R"({"id":"r","sessionID":"s","metadata":[]})",
        R"({"id":"r","sessionID":"s","title":3})",
        R"("text")",
    };
    // Parsing also runs inside the expectation, so a new entry must be well-formed JSON for the
    // throw to say anything about decode.
    for (const std::string &json : cases)
        EXPECT_THROW(OpenCodePermissionRequest::decode(JSONValue::parse(json)), JSONError) << json;
}

TEST(OpenCodePermissionRequest, OneBadElementFailsTheList)
{
    // The first element is valid and the second lacks its id: the whole call throws, with no
    // partial list returned.
    EXPECT_THROW(
        OpenCodePermissionRequest::decodeList(JSONValue::parse(R"([{"id":"a","sessionID":"s"},{"sessionID":"s"}])")),
        JSONError);
    EXPECT_THROW(OpenCodePermissionRequest::decodeList(JSONValue::parse(R"({"id":"a"})")), JSONError);
    EXPECT_EQ(OpenCodePermissionRequest::decodeList(JSONValue::parse("[]")).size(), 0u);
}

struct UserTextCase {
    std::string json;
    // Expected as nullopt, not an empty string, when no usable text remains.
    std::optional<std::string> userText;
};

TEST(OpenCodeSessionMessage, UserTextTakesOnlyTheUsersOwnText)
{
    // The role must match "user" in exact case. Each text part is trimmed, blank, synthetic or
    // ignored ones are dropped, and the rest are joined with a newline: " fix it \n", an ignored
    // "x" and "please" give "fix it\nplease". A text part without text is skipped.
    const std::vector<UserTextCase> cases{
        {R"({"info":{"role":"assistant"},"parts":[{"type":"text","text":"hi"}]})", std::nullopt},
        {R"({"info":{"role":"User"},"parts":[{"type":"text","text":"hi"}]})", std::nullopt},
        {R"({"info":{"role":"user"},"parts":[{"type":"text","text":"  \n "},{"type":"text","text":"x","synthetic":true},{"type":"file","text":"f"}]})",
         std::nullopt},
        {R"({"info":{"role":"user"},"parts":[{"type":"text","text":" fix it \n"},{"type":"text","text":"x","ignored":true},{"type":"text","text":"please"}]})",
         "fix it\nplease"},
        {R"({"info":{"role":"user"},"parts":[{"type":"text","text":"a","synthetic":false,"ignored":null},{"type":"text"}]})",
         "a"},
        {R"({"info":{"role":"user"},"parts":[]})", std::nullopt},
    };
    for (const UserTextCase &c : cases)
        EXPECT_EQ(OpenCodeSessionMessage::decode(JSONValue::parse(c.json)).userText(), c.userText) << c.json;
}

TEST(OpenCodeSessionMessage, RejectsWrongShapes)
{
    // A part needs its "type", but "text" may be absent; when present it must be a string, as
    // "synthetic" must be a boolean.
    const std::vector<std::string> cases{
        R"({"parts":[]})",
        R"({"info":{},"parts":[]})",
        R"({"info":{"role":"user"}})",
        R"({"info":{"role":"user"},"parts":[{"text":"x"}]})",
        R"({"info":{"role":"user"},"parts":[{"type":"text","synthetic":"yes"}]})",
        R"({"info":{"role":"user"},"parts":[{"type":"text","text":1}]})",
    };
    for (const std::string &json : cases)
        EXPECT_THROW(OpenCodeSessionMessage::decode(JSONValue::parse(json)), JSONError) << json;
}

TEST(OpenCodeNativeProviderError, PlainTextualForm)
{
    // EXPECT_STREQ compares the characters behind what(); EXPECT_EQ would compare pointers.
    EXPECT_STREQ(OpenCodeNativeProviderError::rejectedStatus(500).what(), "rejectedStatus(500)");
    EXPECT_STREQ(OpenCodeNativeProviderError::invalidResponse().what(), "invalidResponse");
    EXPECT_STREQ(OpenCodeNativeProviderError::descriptorMissing("p1").what(), "descriptorMissing(paneID: \"p1\")");
    EXPECT_STREQ(OpenCodeNativeProviderError::noPendingPermission("p1").what(), "noPendingPermission(paneID: \"p1\")");
    EXPECT_EQ(OpenCodeNativeProviderError::rejectedStatus(404), OpenCodeNativeProviderError::rejectedStatus(404));
    // Equality covers the status code, not just the kind of error.
    EXPECT_FALSE(OpenCodeNativeProviderError::rejectedStatus(404) == OpenCodeNativeProviderError::rejectedStatus(500));
}

} // namespace
} // namespace velquin
