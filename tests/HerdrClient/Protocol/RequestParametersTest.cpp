/*
 * Pins the JSON form of the request parameter records and of the pane read result: the exact text
 * they encode to, what they accept when decoded, and how malformed input is refused. The larger
 * tests are tables whose rows hold an input and its expected outcome, run by a loop that traces
 * the row, so one failing row does not hide the next. Rows about refusal go through a helper that
 * turns a thrown JSONError into an optional kind, which lets success and failure share a single
 * comparison. Rows about encoding go on through text, parser and decoder to show that nothing is
 * lost.
 */
#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Protocol/PaneReadResult.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

// Runs the callable and gives back the kind of the JSONError it throws, or an empty optional when
// it returns normally. Other exception types are not caught here, so they end the calling test as
// a failure instead of passing for an expected refusal.
std::optional<JSONError::Kind> decodeFailure(const std::function<void()> &decode)
{
    try {
        decode();
    } catch (const JSONError &error) {
        return error.kind;
    }
    return std::nullopt;
}

// Each params record as the request client puts it on the wire (sorted, compact), and whether
// decoding those bytes gives back the same object.
TEST(RequestParametersTest, EncodesTheParamsObjects)
{
    // The rows mix several record types, each with its own static decode. Wrapping decode and
    // encode in a function from JSONValue to JSONValue hides the type, so one table and one loop
    // can serve them all. A new row must name the decoder that matches its params, or the round
    // trip below checks the wrong record.
    const struct {
        const char *name;
        JSONValue params;
        std::function<JSONValue(const JSONValue &)> decodeAgain;
        const char *expected;
    } cases[] = {
        {"detection read",
         asJSONValue(PaneReadParams{.paneID = "p_3",
                                    .source = ReadSource::detection,
                                    .lines = std::nullopt,
                                    .format = std::nullopt,
                                    .stripAnsi = std::nullopt}),
         [](const JSONValue &v) { return PaneReadParams::decode(v).encode(); },
         R"({"pane_id":"p_3","source":"detection"})"},
        {"visible read with colours",
         asJSONValue(PaneReadParams{.paneID = "p_3",
                                    .source = ReadSource::visible,
                                    .lines = std::nullopt,
                                    .format = "ansi",
                                    .stripAnsi = false}),
         [](const JSONValue &v) { return PaneReadParams::decode(v).encode(); },
         R"({"format":"ansi","pane_id":"p_3","source":"visible","strip_ansi":false})"},
        {"mode probe",
         asJSONValue(PaneReadParams{
             .paneID = "p_3", .source = ReadSource::visible, .lines = 16, .format = "text", .stripAnsi = true}),
         [](const JSONValue &v) { return PaneReadParams::decode(v).encode(); },
         R"({"format":"text","lines":16,"pane_id":"p_3","source":"visible","strip_ansi":true})"},
        {"recent output",
         asJSONValue(PaneReadParams{.paneID = "p_3",
                                    .source = ReadSource::recentUnwrapped,
                                    .lines = 200,
                                    .format = "text",
                                    .stripAnsi = true}),
         [](const JSONValue &v) { return PaneReadParams::decode(v).encode(); },
         R"({"format":"text","lines":200,"pane_id":"p_3","source":"recent_unwrapped","strip_ansi":true})"},
        {"recent read",
         asJSONValue(PaneReadParams{.paneID = "p",
                                    .source = ReadSource::recent,
                                    .lines = 0,
                                    .format = std::nullopt,
                                    .stripAnsi = std::nullopt}),
         [](const JSONValue &v) { return PaneReadParams::decode(v).encode(); },
         R"({"lines":0,"pane_id":"p","source":"recent"})"},
        {"text with newline, quotes and non-ASCII",
         asJSONValue(PaneSendTextParams{.paneID = "p_1", .text = "yes, \"go\"\nnaïve ✓ / done"}),
         [](const JSONValue &v) { return PaneSendTextParams::decode(v).encode(); },
         R"({"pane_id":"p_1","text":"yes, \"go\"\nnaïve ✓ / done"})"},
        {"empty key list", asJSONValue(PaneSendKeysParams{.paneID = "p_1", .keys = {}}),
         [](const JSONValue &v) { return PaneSendKeysParams::decode(v).encode(); }, R"({"keys":[],"pane_id":"p_1"})"},
        {"keys in order", asJSONValue(PaneSendKeysParams{.paneID = "p_1", .keys = {"Down", "Down", "Enter"}}),
         [](const JSONValue &v) { return PaneSendKeysParams::decode(v).encode(); },
         R"({"keys":["Down","Down","Enter"],"pane_id":"p_1"})"},
        {"focus", asJSONValue(FocusParams{.paneID = "p_2"}),
         [](const JSONValue &v) { return FocusParams::decode(v).encode(); }, R"({"pane_id":"p_2"})"},
        {"bare input", asJSONValue(PaneSendInputParams{.paneID = "p_1", .text = std::nullopt, .keys = std::nullopt}),
         [](const JSONValue &v) { return PaneSendInputParams::decode(v).encode(); }, R"({"pane_id":"p_1"})"},
        {"full input",
         asJSONValue(PaneSendInputParams{.paneID = "p_1", .text = "ls", .keys = std::vector<std::string>{}}),
         [](const JSONValue &v) { return PaneSendInputParams::decode(v).encode(); },
         R"({"keys":[],"pane_id":"p_1","text":"ls"})"},
        {"bare notification",
         asJSONValue(NotificationShowParams{
             .title = "Done", .body = std::nullopt, .position = std::nullopt, .sound = NotificationShowSound::none}),
         [](const JSONValue &v) { return NotificationShowParams::decode(v).encode(); },
         R"({"sound":"none","title":"Done"})"},
        {"full notification",
         asJSONValue(NotificationShowParams{
             .title = "Ask", .body = "pi asks", .position = "top-right", .sound = NotificationShowSound::request}),
         [](const JSONValue &v) { return NotificationShowParams::decode(v).encode(); },
         R"({"body":"pi asks","position":"top-right","sound":"request","title":"Ask"})"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // Comparing the whole text pins the key order and the treatment of optionals. An absent
        // optional leaves no key behind, so the detection read yields just pane_id and source.
        // Presence decides, not the value: lines set to 0 is still written as "lines":0, stripAnsi
        // set to false as "strip_ansi":false, and an empty key list as "keys":[].
        EXPECT_EQ(entry.params.serialized(), entry.expected);
        // The records are not compared directly. The serialized text is parsed, decoded into a
        // record and encoded again, and that JSON must equal the first. A member that decode
        // forgot to read would be absent from the second encoding and show up here.
        EXPECT_EQ(entry.decodeAgain(JSONValue::parse(entry.params.serialized())), entry.params);
    }
}

// Conversion is checked in both directions for the listed values. Text that names no value gives
// an empty optional at this level; it becomes a dataCorrupted error only when a params record is
// decoded, as the next test shows.
TEST(RequestParametersTest, EnumerationsConvertStrictly)
{
    const std::vector<std::pair<const char *, ReadSource>> sources{{"visible", ReadSource::visible},
                                                                   {"recent", ReadSource::recent},
                                                                   {"recent_unwrapped", ReadSource::recentUnwrapped},
                                                                   {"detection", ReadSource::detection}};
    for (const auto &[text, source] : sources) {
        EXPECT_EQ(rawValue(source), text);
        EXPECT_EQ(readSourceFromRawValue(text), source);
    }
    // The encoding table above uses only none and request, so this list is where the spelling of
    // done is pinned.
    const std::vector<std::pair<const char *, NotificationShowSound>> sounds{
        {"none", NotificationShowSound::none},
        {"done", NotificationShowSound::done},
        {"request", NotificationShowSound::request}};
    for (const auto &[text, sound] : sounds) {
        EXPECT_EQ(rawValue(sound), text);
        EXPECT_EQ(notificationShowSoundFromRawValue(text), sound);
    }
    // Matching is exact, with no case folding and no swapping of separators. The enumerator's own
    // C++ spelling, recentUnwrapped, is refused too, because the wire form is recent_unwrapped.
    for (const char *text : {"", "Visible", "recentUnwrapped", "recent-unwrapped", "screen"})
        EXPECT_EQ(readSourceFromRawValue(text), std::nullopt) << text;
    for (const char *text : {"", "None", "chime"})
        EXPECT_EQ(notificationShowSoundFromRawValue(text), std::nullopt) << text;
}

// Three kinds of failure are kept apart. A required member that is missing or null gives
// keyNotFound, a member of the wrong JSON type gives typeMismatch, and a string of the right type
// that names no known value gives dataCorrupted. So source set to 1 and source set to "screen"
// fail differently. Optional members may be null, but a present value must still have the right
// type.
TEST(RequestParametersTest, DecodingParamsChecksMembers)
{
    const struct {
        const char *name;
        std::function<void()> decode;
        std::optional<JSONError::Kind> failure;
    } cases[] = {
        {"unknown read source",
         [] { PaneReadParams::decode(JSONValue::parse(R"({"pane_id":"p","source":"screen"})")); },
         JSONError::Kind::dataCorrupted},
        {"numeric read source", [] { PaneReadParams::decode(JSONValue::parse(R"({"pane_id":"p","source":1})")); },
         JSONError::Kind::typeMismatch},
        {"read without source", [] { PaneReadParams::decode(JSONValue::parse(R"({"pane_id":"p"})")); },
         JSONError::Kind::keyNotFound},
        {"read with fractional lines",
         [] { PaneReadParams::decode(JSONValue::parse(R"({"pane_id":"p","source":"recent","lines":2.5})")); },
         JSONError::Kind::typeMismatch},
        {"read with null optionals",
         [] {
             // An empty failure says only that decoding did not throw, so this row makes its own
             // checks inside the callback. Null must read the same as a missing member for these
             // three optionals.
             const PaneReadParams params = PaneReadParams::decode(
                 JSONValue::parse(R"({"pane_id":"p","source":"recent","lines":null,"format":null,"strip_ansi":null})"));
             EXPECT_EQ(params.lines, std::nullopt);
             EXPECT_EQ(params.format, std::nullopt);
             EXPECT_EQ(params.stripAnsi, std::nullopt);
         },
         std::nullopt},
        {"text without text", [] { PaneSendTextParams::decode(JSONValue::parse(R"({"pane_id":"p"})")); },
         JSONError::Kind::keyNotFound},
        {"keys holding a number",
         [] { PaneSendKeysParams::decode(JSONValue::parse(R"({"pane_id":"p","keys":["Enter",13]})")); },
         JSONError::Kind::typeMismatch},
        {"keys null", [] { PaneSendKeysParams::decode(JSONValue::parse(R"({"pane_id":"p","keys":null})")); },
         JSONError::Kind::keyNotFound},
        {"focus without pane", [] { FocusParams::decode(JSONValue::parse("{}")); }, JSONError::Kind::keyNotFound},
        {"input keys not a list",
         [] { PaneSendInputParams::decode(JSONValue::parse(R"({"pane_id":"p","keys":"Enter"})")); },
         JSONError::Kind::typeMismatch},
        {"unknown sound", [] { NotificationShowParams::decode(JSONValue::parse(R"({"title":"t","sound":"chime"})")); },
         JSONError::Kind::dataCorrupted},
        {"notification without sound", [] { NotificationShowParams::decode(JSONValue::parse(R"({"title":"t"})")); },
         JSONError::Kind::keyNotFound},
        {"params that are not an object", [] { FocusParams::decode(JSONValue::parse(R"(["p"])")); },
         JSONError::Kind::typeMismatch},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // Both sides are optionals, so a row fails when decoding throws the wrong kind, when it
        // throws although success was expected, and when it succeeds although a kind was expected.
        EXPECT_EQ(decodeFailure(entry.decode), entry.failure);
    }
}

// Only text is required here. Source and format are kept as plain strings, so "hologram" and
// "sixel" decode unchanged, while PaneReadParams refuses a source it does not know. Extra members
// such as rows are ignored, but a known member of the wrong type still fails.
TEST(PaneReadResultTest, DecodesTheReadMember)
{
    const struct {
        const char *json;
        std::optional<PaneReadResult> expected; // absent: decoding fails
    } cases[] = {
        {R"({"text":""})",
         PaneReadResult{.text = "", .source = std::nullopt, .format = std::nullopt, .paneID = std::nullopt}},
        {R"({"text":"❯ 1. Yes\n  2. No\n","source":"detection","format":"text","pane_id":"p_3"})",
         PaneReadResult{.text = "❯ 1. Yes\n  2. No\n", .source = "detection", .format = "text", .paneID = "p_3"}},
        {R"({"text":"x","source":"hologram","format":"sixel","rows":48})",
         PaneReadResult{.text = "x", .source = "hologram", .format = "sixel", .paneID = std::nullopt}},
        {R"({"text":"x","source":null,"format":null,"pane_id":null})",
         PaneReadResult{.text = "x", .source = std::nullopt, .format = std::nullopt, .paneID = std::nullopt}},
        {R"({"source":"visible"})", std::nullopt},
        {R"({"text":null})", std::nullopt},
        {R"({"text":["a"]})", std::nullopt},
        {R"({"text":"x","source":3})", std::nullopt},
        {R"("just text")", std::nullopt},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.json);
        // Parsing stays outside decodeFailure, so a badly written literal in the table surfaces as
        // an uncaught exception and cannot pass for an expected decoding failure.
        const JSONValue json = JSONValue::parse(entry.json);
        if (!entry.expected) {
            // Any JSONError kind satisfies this check; the rows say that decoding fails, not how.
            EXPECT_NE(decodeFailure([&] { PaneReadResult::decode(json); }), std::nullopt);
            continue;
        }
        const PaneReadResult result = PaneReadResult::decode(json);
        EXPECT_EQ(result, *entry.expected);
        // The comparison starts from the decoded record and not from the row's text, so the row
        // with the unknown rows member passes although encoding does not bring that member back.
        EXPECT_EQ(PaneReadResult::decode(JSONValue::parse(result.encode().serialized())), result);
    }
}

TEST(PaneReadResultTest, EncodingLeavesOutAbsentMembers)
{
    const PaneReadResult bare{.text = "a/b", .source = std::nullopt, .format = std::nullopt, .paneID = std::nullopt};
    // The slash is written as it is, not escaped with a backslash.
    EXPECT_EQ(bare.encode().serialized(), R"({"text":"a/b"})");
    const PaneReadResult full{.text = "", .source = "recent", .format = "ansi", .paneID = "p"};
    // An empty text is still written, since text is a required member and decoding fails without
    // it.
    EXPECT_EQ(full.encode().serialized(), R"({"format":"ansi","pane_id":"p","source":"recent","text":""})");
    // A source that is present but empty differs from an absent one. The extra parentheses keep
    // the preprocessor from splitting the braced initializer at its commas into separate macro
    // arguments.
    EXPECT_NE(bare, (PaneReadResult{.text = "a/b", .source = "", .format = std::nullopt, .paneID = std::nullopt}));
}

} // namespace
} // namespace velquin
