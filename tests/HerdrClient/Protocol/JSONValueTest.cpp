/*
 * Exercises the JSON value type in four groups: parsing, writing, typed access and equality. Tests
 * typically walk a table of cases, often with the case text as a trace so that a failure names its
 * row. The groups rest on one another: expected values are built with the constructors and
 * compared with ==, and round trips send written text back through the parser. A break in equality
 * or parsing can therefore show up in several groups at once. Errors are told apart by kind:
 * malformed text, too many values and numbers that cannot be written each have their own.
 */
#include "HerdrClient/Protocol/JSONValue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace velquin {
namespace {

using namespace std::string_literals;

// NaN is unequal to everything, itself included, so tests using it check for an error, an empty
// result or inequality.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Wraps inner in depth containers, with 1 as the innermost value when inner is empty. For example,
// nested(2, '{', '}') gives {"k":{"k":1}} and nested(2, '[', ']') gives [[1]]; the 1 adds no
// nesting level.
std::string nested(int depth, char open, char close, const std::string &inner = "")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open == '{' ? "{\"k\":" : std::string(1, open);
    text += inner.empty() ? "1" : inner;
    text.append(depth, close);
    return text;
}

// Returns the kind of the error that parsing raises. An accepted text is recorded as a failure at
// once.
JSONError::Kind parseErrorKind(std::string_view text)
{
    try {
        JSONValue::parse(text);
    } catch (const JSONError &error) {
        return error.kind;
    }
    ADD_FAILURE() << "parsed without error";
    // Only reached when nothing was thrown. The callers expect invalidJSON, so this other kind
    // makes their comparison fail as well.
    return JSONError::Kind::dataCorrupted;
}

// ---------------------------------------------------------------------------------------------
// Parsing

TEST(JSONValueParse, ValidDocumentsGiveTheirValues)
{
    // Expected values are compared with ==, which treats 0.0 and -0.0 as equal, so the -0 row does
    // not pin the sign of the zero. Object rows likewise do not depend on member order.
    const struct {
        std::string text;
        JSONValue expected;
    } cases[] = {
        {"true", JSONValue(true)},
        {"false", JSONValue(false)},
        {"null", JSONValue(nullptr)},
        {"1", JSONValue::number(1.0)},
        {"-0", JSONValue::number(0.0)},
        {"1.5E+2", JSONValue(150)},
        {"2.5e-1", JSONValue::number(0.25)},
        {"1e-400", JSONValue(0)}, // underflow rounds to zero
        {"-12345678901234567890", JSONValue::number(-12345678901234567890.0)},
        {"\"a/b\"", JSONValue("a/b")},
        {" \t\r\n [ 1 , \"x\" , null ] \r\n\t ", JSONValue::array({1, "x", nullptr})},
        {"{}", JSONValue(JSONValue::Object{})},
        {"[]", JSONValue(JSONValue::Array{})},
        {"{\"b\":1,\"a\":{\"c\":[true,false]}}",
         JSONValue::object({{"a", JSONValue::object({{"c", JSONValue::array({true, false})}})}, {"b", 1}})},
        {"{\"k\":1,\"k\":2}", JSONValue::object({{"k", 2}})}, // last repeat wins
        {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", JSONValue("é€😀")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(JSONValue::parse(testCase.text), testCase.expected);
    }
}

TEST(JSONValueParse, MalformedDocumentsFail)
{
    // The s suffix on "1\0" keeps the NUL as part of the text; as a plain literal it would end at
    // the NUL and be the valid document 1. The 1e400 group overflows a double, and 0.0000001e400
    // is still 1e393 despite its small leading digits. Overflow is an error, whereas the underflow
    // of 1e-400 above is accepted as zero.
    const std::string cases[] = {
        "", "   ", "tru", "True", "nul", "01", "1.", ".5", "+1", "1e", "1e+", "-", "0x10", "NaN", "Infinity", "[1,]",
        "[,1]", "[1 2]", "[", "{", "{\"a\":1,}", "{a:1}", "{\"a\" 1}", "{\"a\":}", "{1:2}", "\"abc", "\"\\x\"",
        "\"\\u12G4\"", "\"\\u12\"", "\"tab\there\"", "\"\x01\"", "1 2", "[1]x", "{}{}", "// comment\n1", "1\0"s,
        "'single'",
        "\xEF\xBB\xBF{}", // byte order mark
        "1e400", "-1e400", "1.8e308", "0.0000001e400",
        // invalid UTF-8
        "\xC3\xA9",                 // raw text outside a string
        "\"\xC3\"",                 // truncated sequence
        "\"\xC3(\"",                // bad continuation
        "\"\xC0\xAF\"",             // overlong '/'
        "\"\xE0\x80\xAF\"",         // overlong three-byte
        "\"\xED\xA0\x80\"",         // encoded surrogate
        "\"\xF4\x90\x80\x80\"",     // beyond U+10FFFF
        "\"\xF8\x88\x80\x80\x80\"", // five-byte form
        "\"\xFF\"", "\"\x80\"",
        "{\"\xFF\":1}", // in a key
    };
    for (const auto &text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(parseErrorKind(text), JSONError::Kind::invalidJSON);
    }
}

TEST(JSONValueParse, ErrorTextSaysWhereAndWhat)
{
    try {
        // Offsets count from zero: the bracket is byte 0, the two numbers are bytes 1 and 3, the
        // commas 2 and 4, so the stray brace is byte 5.
        JSONValue::parse("[1,2,}");
        FAIL() << "parsed";
    } catch (const JSONError &error) {
        EXPECT_STREQ(error.what(), "Invalid JSON at byte 5: unexpected character, expected a value");
    }
}

// Input that stops inside a value says so, a character cut short by the end included; bytes that
// are wrong where they stand do not.
TEST(JSONValueParse, EndOfInputIsToldFromBadBytes)
{
    // Position alone does not decide the flag. After the lead byte E0 a valid second byte starts
    // at A0, and after ED it stops at 9F, so E0 80 and ED A0 are already wrong and more input
    // could not mend them.
    const struct {
        std::string text;
        bool endOfInput;
    } cases[] = {
        {"[1,", true},
        {"{\"a\":\"caf", true},
        {"\"caf\xC3", true},      // two-byte character, one byte there
        {"\"\xE2\x9D", true},     // three-byte character, two bytes there
        {"\"\xF0\x9F\x98", true}, // four-byte character, three bytes there
        {"{\"\xE2", true},        // in a key
        {"[1}", false},
        {"\"\xC3(\"", false},        // bad continuation
        {"\"\xFF", false},           // no character starts so, even at the end
        {"\"\x80", false},           // a lone continuation byte
        {"\"\xE0\x80", false},       // overlong, whatever would follow
        {"\"\xED\xA0", false},       // a surrogate, whatever would follow
        {"\"\xC3\xA9\xC3\"", false}, // cut short, but not by the end
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testing::PrintToString(testCase.text));
        try {
            JSONValue::parse(testCase.text);
            ADD_FAILURE() << "parsed";
        } catch (const JSONError &error) {
            EXPECT_EQ(error.kind, JSONError::Kind::invalidJSON);
            EXPECT_EQ(error.endOfInput, testCase.endOfInput) << error.what();
        }
    }
}

// Every container, member and element counts; the first value past the bound ends the parse.
TEST(JSONValueParse, ValueBoundCountsEveryValue)
{
    // Keys are not counted. {"a":[1],"b":"x"} holds four values: the object, the array, the 1 and
    // the "x", so a bound of 4 accepts it and 3 does not. A bound of 0 refuses even a lone number.
    const struct {
        std::string text;
        std::size_t maxValues;
        bool parses;
    } cases[] = {
        {"[1,2]", 3, true},
        {"[1,2,3]", 3, false},
        {R"({"a":[1],"b":"x"})", 4, true},
        {R"({"a":[1],"b":"x"})", 3, false},
        {"[[],{},null]", 4, true},
        {"[[],{},null]", 3, false},
        {"7", 1, true},
        {"7", 0, false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.text + " within " + std::to_string(testCase.maxValues));
        if (testCase.parses) {
            EXPECT_EQ(JSONValue::parse(testCase.text, testCase.maxValues), JSONValue::parse(testCase.text));
            continue;
        }
        try {
            JSONValue::parse(testCase.text, testCase.maxValues);
            ADD_FAILURE() << "parsed";
        } catch (const JSONError &error) {
            // The text is well-formed but holds too many values, hence dataCorrupted and not the
            // invalidJSON that syntax errors give.
            EXPECT_EQ(error.kind, JSONError::Kind::dataCorrupted);
            EXPECT_EQ(error.what(), "JSON document holds more than " + std::to_string(testCase.maxValues) + " values");
        }
    }
}

TEST(JSONValueParse, NestingLimitIs512Levels)
{
    // Arrays and objects share one depth count: 256 arrays around 256 objects make 512 levels and
    // pass, while 256 around 257 make 513 and fail.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {nested(512, '[', ']'), true},
        {nested(513, '[', ']'), false},
        {nested(512, '{', '}'), true},
        {nested(513, '{', '}'), false},
        {nested(256, '[', ']', nested(256, '{', '}')), true},
        {nested(256, '[', ']', nested(257, '{', '}')), false},
        // Far beyond the limit: an error, not a stack overflow.
        {std::string(1'000'000, '['), false},
    };
    for (const auto &testCase : cases) {
        // Only the first 20 characters and the length go into the trace, since one case is a
        // million characters long.
        SCOPED_TRACE(testCase.text.substr(0, 20) + "... of " + std::to_string(testCase.text.size()));
        if (testCase.valid)
            EXPECT_NO_THROW(JSONValue::parse(testCase.text));
        else
            EXPECT_EQ(parseErrorKind(testCase.text), JSONError::Kind::invalidJSON);
    }
}

TEST(JSONValueParse, StringEscapesDecode)
{
    // Raw literals hand the backslashes to the parser untouched. A surrogate pair joins into one
    // character: D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Two expected texts are
    // split into separate literals because a b or A right after \xBD would be read as a further
    // hex digit.
    const struct {
        std::string json;
        std::string text;
    } cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "Aé€"},
        {R"("\u0000")", "\0"s},
        {R"("\uD83D\uDE00")", "😀"},
        {R"("\ud83d\ude00")", "😀"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
        // A lone surrogate reads as U+FFFD; what follows it is read on its own.
        {R"("\uD800")", "\xEF\xBF\xBD"},
        {R"("\uDC00")", "\xEF\xBF\xBD"},
        {R"("a\uD800b")", "a\xEF\xBF\xBD"
                          "b"},
        {R"("\uD800\u0041")", "\xEF\xBF\xBD"
                              "A"},
        {R"("\uD800\uD83D\uDE00")", "\xEF\xBF\xBD😀"},
        {R"("\uDE00\uD83D")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\uD800\n")", "\xEF\xBF\xBD\n"},
        {R"("plain then \n escaped then plain")", "plain then \n escaped then plain"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.json);
        const JSONValue value = JSONValue::parse(testCase.json);
        ASSERT_NE(value.stringValue(), nullptr);
        EXPECT_EQ(*value.stringValue(), testCase.text);
    }
}

// ---------------------------------------------------------------------------------------------
// Serialization

TEST(JSONValueSerialize, WritesCompactSortedText)
{
    const struct {
        JSONValue value;
        std::string text;
    } cases[] = {
        {JSONValue(200), "200"},
        {JSONValue::number(200.0), "200"},
        {JSONValue::number(0.5), "0.5"},
        {JSONValue::number(-0.0), "0"},
        {JSONValue::number(-2.5), "-2.5"},
        {JSONValue::number(9007199254740991.0), "9007199254740991"},
        {JSONValue(true), "true"},
        {JSONValue(nullptr), "null"},
        {JSONValue(JSONValue::Object{}), "{}"},
        {JSONValue(JSONValue::Array{}), "[]"},
        {JSONValue::array({1, JSONValue::array({}), JSONValue::object({})}), "[1,[],{}]"},
        {JSONValue::parse(R"( { "b" : 1 , "a" : "x/y" } )"), R"({"a":"x/y","b":1})"},
        {JSONValue::object({{"params", JSONValue::object({{"pane_id", "p1"}})}, {"method", "pane.get"}, {"id", "7"}}),
         R"({"id":"7","method":"pane.get","params":{"pane_id":"p1"}})"},
        {JSONValue::object({{"b", 1}, {"B", 2}, {"a_b", 3}, {"ab", 4}}), R"({"B":2,"a_b":3,"ab":4,"b":1})"},
        {JSONValue("quote\" backslash\\ slash/"), R"("quote\" backslash\\ slash/")"},
        {JSONValue("\b\f\n\r\t\x01\x1f\x7f"s), R"("\b\f\n\r\t\u0001\u001f)"
                                               "\x7f\""},
        {JSONValue("\0"s), R"("\u0000")"},
        {JSONValue("é€😀"), "\"é€😀\""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(testCase.value.serialized(), testCase.text);
    }
}

TEST(JSONValueSerialize, MemberInsertionOrderDoesNotMatter)
{
    const JSONValue first = JSONValue::object({{"x", 1}, {"y", JSONValue::array({"a"})}, {"z", nullptr}});
    const JSONValue second = JSONValue::object({{"z", nullptr}, {"y", JSONValue::array({"a"})}, {"x", 1}});
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.serialized(), second.serialized());
}

TEST(JSONValueSerialize, IllFormedUTF8BecomesReplacementCharacter)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        // One replacement stands for a sequence that was valid as far as it went: E2 82 gives one.
        // Where the second byte is already impossible, each byte is replaced by itself, so ED A0
        // 80 gives three and F4 90 80 80 gives four.
        std::string text;
        std::string written; // between the quotes
    } cases[] = {
        {"\xFF", fffd},
        {"\x80", fffd},
        {"a\xC3", "a" + fffd}, // cut two-byte sequence
        {"\xE2\x82", fffd},    // one replacement for the cut three-byte sequence
        {"\xE2\x82x", fffd + "x"},
        {"\xF0\x9F\x98", fffd},               // cut four-byte sequence
        {"\xC0\xAF", fffd + fffd},            // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd}, // encoded surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"ok\xC3\xA9\xFFok", "ok\xC3\xA9" + fffd + "ok"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testing::PrintToString(testCase.text));
        const std::string json = JSONValue(testCase.text).serialized();
        EXPECT_EQ(json, "\"" + testCase.written + "\"");
        // Reading back gives the repaired text, not the original bytes, so writing ill-formed text
        // loses information.
        EXPECT_EQ(JSONValue::parse(json), JSONValue(testCase.written));

        const std::string objectJSON = JSONValue::object({{testCase.text, 1}}).serialized();
        EXPECT_EQ(objectJSON, "{\"" + testCase.written + "\":1}");
        EXPECT_NO_THROW(JSONValue::parse(objectJSON));
    }
}

TEST(JSONValueSerialize, EveryControlCharacterRoundTrips)
{
    std::string text;
    for (int byte = 0; byte < 0x20; ++byte)
        text += static_cast<char>(byte);
    text += "\"\\/\x7f";
    const std::string json = JSONValue(text).serialized();
    // The enclosing quotes are stripped so that only the string's content is checked. The cast
    // matters where char is signed, as a byte of 0x80 or more would otherwise compare as negative.
    for (char c : json.substr(1, json.size() - 2))
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control character written";
    EXPECT_EQ(JSONValue::parse(json), JSONValue(text));
}

TEST(JSONValueSerialize, NumbersReadBackAsTheSameDouble)
{
    // Covers the edges of double: 5e-324 is the smallest positive value, 2.2250738585072014e-308
    // the smallest normal one and 1.7976931348623157e308 the largest. Beyond 2^53 not every
    // integer is a double, so digits lost in writing could show up as a neighbouring value.
    const double cases[] = {
        1e-7,
        0.1,
        -0.1,
        1.0 / 3.0,
        123456789012345678.0,
        9007199254740992.0, // 2^53
        9007199254740994.0, // 2^53 + 2
        -9007199254740994.0,
        9223372036854775808.0, // 2^63
        1e22,
        1e300,
        1.7976931348623157e308,
        5e-324,
        2.2250738585072014e-308,
        -123.456,
    };
    for (double number : cases) {
        SCOPED_TRACE(number);
        const std::string json = JSONValue::number(number).serialized();
        const auto back = JSONValue::parse(json).doubleValue();
        ASSERT_TRUE(back.has_value()) << json;
        // Comparing bit patterns demands the identical double, which is stricter than == since
        // that treats the two zeros as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(number)) << json;
    }
}

TEST(JSONValueSerialize, NonFiniteNumbersFailWithoutOutput)
{
    // In the last case the NaN sits behind output that could already have been written, such as
    // [1,{"deep":, so it shows whether a failure leaves partial text.
    const JSONValue cases[] = {
        JSONValue::number(nan),
        JSONValue::number(infinity),
        JSONValue::number(-infinity),
        JSONValue::array({1, JSONValue::object({{"deep", JSONValue::number(nan)}})}),
    };
    for (const JSONValue &value : cases) {
        try {
            value.serialized();
            ADD_FAILURE() << "serialized";
        } catch (const JSONError &error) {
            EXPECT_EQ(error.kind, JSONError::Kind::encoding);
        }
        // The buffer starts non-empty so that both leftover partial output and a cleared buffer
        // would be noticed.
        std::string out = "prefix";
        EXPECT_THROW(value.serializeInto(out), JSONError);
        EXPECT_EQ(out, "prefix");
    }
}

TEST(JSONValueSerialize, ParsedDocumentRoundTrips)
{
    // The text is already in the form the writer produces: sorted keys, no spaces, shortest
    // digits. Doubles near 1.2e17 are 16 apart and 123456789012345680 is a multiple of 16, so that
    // number is held exactly.
    const std::string text =
        R"({"a":[1,-2.5,0.001,1e+22,"x\ny",{"b":null,"c":true}],"d":{},"e":[],"f":"\u0001","g":123456789012345680})";
    EXPECT_EQ(JSONValue::parse(text).serialized(), text);
}

// ---------------------------------------------------------------------------------------------
// Accessors

// A record that keeps the value it was decoded from.
struct SeenValue {
    JSONValue value;
    static SeenValue decode(const JSONValue &value) { return {value}; }
};

TEST(JSONValueDecode, RecordSeesTheValueAsItWouldReadBack)
{
    struct Case {
        const char *name;
        JSONValue value;
        JSONValue seen;
    };
    // Only the first case goes through unchanged. The others hold something the writer alters:
    // broken UTF-8 in a string or key becomes U+FFFD, and -0.0 loses its sign.
    const Case cases[] = {
        {"plain document", JSONValue::parse(R"({"a":[1,"x",true,null],"b":{"c":-2.5}})"),
         JSONValue::parse(R"({"a":[1,"x",true,null],"b":{"c":-2.5}})")},
        {"ill-formed UTF-8 in a nested string", JSONValue::object({{"k", JSONValue::array({JSONValue("a\xff"s)})}}),
         JSONValue::object({{"k", JSONValue::array({JSONValue("a\xEF\xBF\xBD"s)})}})},
        {"ill-formed UTF-8 in a key", JSONValue::object({{"\xc3", JSONValue(1)}}),
         JSONValue::object({{"\xEF\xBF\xBD", JSONValue(1)}})},
        {"negative zero", JSONValue::array({JSONValue::number(-0.0)}), JSONValue::array({JSONValue::number(0.0)})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue seen = c.value.decode<SeenValue>().value;
        EXPECT_EQ(seen, c.seen);
        // Equality cannot see the sign of a zero, so it is checked apart. element(0) is null for
        // the object cases, which leaves the negative zero array as the one that gets here.
        if (const auto *number = seen.element(0); number && number->doubleValue()) {
            EXPECT_FALSE(std::signbit(*number->doubleValue()));
        }
    }
}

TEST(JSONValueDecode, NonFiniteNumbersFailAsWritingWould)
{
    const JSONValue value = JSONValue::object({{"n", JSONValue::number(nan)}});
    try {
        (void)value.decode<SeenValue>();
        FAIL() << "decoded a NaN";
    } catch (const JSONError &error) {
        EXPECT_EQ(error.kind, JSONError::Kind::encoding);
    }
}

TEST(JSONValueAccessors, NeverConvertBetweenAlternatives)
{
    const JSONValue boolean(true);
    const JSONValue one(1);
    const JSONValue digit("1");
    const JSONValue null;
    const JSONValue list = JSONValue::array({1});
    const JSONValue members = JSONValue::object({{"a", 1}});

    // An empty optional or a null pointer counts as false here. For optionals this asks whether
    // there is a value at all, so a conversion yielding 0 or false would be caught too.
    EXPECT_FALSE(boolean.intValue());
    EXPECT_FALSE(boolean.doubleValue());
    EXPECT_FALSE(one.boolValue());
    EXPECT_FALSE(one.stringValue());
    EXPECT_FALSE(digit.intValue());
    EXPECT_FALSE(digit.doubleValue());
    EXPECT_FALSE(null.boolValue());
    EXPECT_FALSE(null.stringValue());
    EXPECT_FALSE(list.objectValue());
    EXPECT_FALSE(members.arrayValue());

    EXPECT_EQ(boolean.boolValue(), true);
    EXPECT_EQ(one.intValue(), 1);
    EXPECT_EQ(one.doubleValue(), 1.0);
    EXPECT_EQ(*digit.stringValue(), "1");
    EXPECT_EQ(list.arrayValue()->size(), 1u);
    EXPECT_EQ(members.objectValue()->size(), 1u);
}

TEST(JSONValueAccessors, KindMatchesTheAlternative)
{
    const struct {
        JSONValue value;
        JSONValue::Kind kind;
    } cases[] = {
        {JSONValue(false), JSONValue::Kind::boolean},     {JSONValue(0), JSONValue::Kind::number},
        {JSONValue(""), JSONValue::Kind::string},         {JSONValue::array({}), JSONValue::Kind::array},
        {JSONValue::object({}), JSONValue::Kind::object}, {JSONValue(), JSONValue::Kind::null},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(testCase.value.kind(), testCase.kind);
        EXPECT_EQ(testCase.value.isNull(), testCase.kind == JSONValue::Kind::null);
    }
}

TEST(JSONValueAccessors, IntValueTruncatesWithinTheInt64Range)
{
    // Fractions are cut towards zero, so -2.7 gives -2, unlike the record reader's integer reads,
    // which refuse them. The range is lopsided: -2^63 fits but 2^63 does not. Converting NaN or an
    // out-of-range double to int64 is undefined behaviour in C++, so those rows must give no
    // value.
    const struct {
        double number;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {2.7, 2},
        {-2.7, -2},
        {-0.0, 0},
        {0.999, 0},
        {9.2e18, 9'200'000'000'000'000'000},
        {-9.2e18, -9'200'000'000'000'000'000},
        {9223372036854774784.0, 9223372036854774784}, // largest double below 2^63
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {9223372036854775808.0, std::nullopt}, // 2^63
        {9.3e18, std::nullopt},
        {-9.3e18, std::nullopt},
        {1e300, std::nullopt},
        {nan, std::nullopt},
        {infinity, std::nullopt},
        {-infinity, std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.number);
        EXPECT_EQ(JSONValue::number(testCase.number).intValue(), testCase.expected);
    }
}

TEST(JSONValueAccessors, MemberAndElementAreAbsentOutsideTheirAlternative)
{
    const JSONValue list = JSONValue::parse(R"([10, null])");
    const JSONValue members = JSONValue::parse(R"({"a": null, "b": 2})");

    ASSERT_NE(list.element(0), nullptr);
    EXPECT_EQ(*list.element(0), JSONValue(10));
    // Indexes are signed: negative ones are out of range and do not count from the end.
    EXPECT_EQ(list.element(-1), nullptr);
    EXPECT_EQ(list.element(2), nullptr);
    EXPECT_EQ(list.element(std::numeric_limits<std::int64_t>::min()), nullptr);
    EXPECT_EQ(list.member("a"), nullptr);
    EXPECT_EQ(members.element(0), nullptr);
    EXPECT_EQ(members.member("missing"), nullptr);
    EXPECT_EQ(JSONValue("a").member("a"), nullptr);

    // A member holding null is present.
    ASSERT_NE(members.member("a"), nullptr);
    EXPECT_TRUE(members.member("a")->isNull());
    ASSERT_NE(list.element(1), nullptr);
    EXPECT_TRUE(list.element(1)->isNull());
}

TEST(JSONValueAccessors, TakeMemberMovesItOutAndLeavesTheRest)
{
    JSONValue members = JSONValue::parse(R"({"result": {"panes": [1, 2]}, "id": "7"})");
    // Once taken, the member is gone entirely, not left behind as null, so a second take finds
    // nothing.
    const std::optional<JSONValue> result = members.takeMember("result");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, JSONValue::parse(R"({"panes": [1, 2]})"));
    EXPECT_EQ(members, JSONValue::parse(R"({"id": "7"})"));
    EXPECT_EQ(members.takeMember("result"), std::nullopt);

    JSONValue list = JSONValue::parse("[1]");
    EXPECT_EQ(list.takeMember("result"), std::nullopt);
    EXPECT_EQ(list, JSONValue::parse("[1]"));
}

TEST(JSONValueAccessors, IsNullOnlyForNull)
{
    const JSONValue cases[] = {JSONValue(0), JSONValue(""), JSONValue::array({}), JSONValue::object({}),
                               JSONValue(false)};
    for (const JSONValue &value : cases)
        EXPECT_FALSE(value.isNull()) << value.serialized();
    EXPECT_TRUE(JSONValue::parse("null").isNull());
}

// ---------------------------------------------------------------------------------------------
// Equality

TEST(JSONValueEquality, ComparesAlternativeThenPayload)
{
    // Numbers compare as doubles, so 1 and 1.0 are equal and NaN differs from itself, even inside
    // an array. No conversion takes place between kinds: 1, true and "1" are all different. Array
    // order counts, member order does not, and a member holding null is not the same as a missing
    // one.
    const struct {
        JSONValue lhs;
        JSONValue rhs;
        bool equal;
    } cases[] = {
        {JSONValue(1), JSONValue::number(1.0), true},
        {JSONValue::parse("1"), JSONValue::parse("1.0"), true},
        {JSONValue::number(0.0), JSONValue::number(-0.0), true},
        {JSONValue::number(nan), JSONValue::number(nan), false},
        {JSONValue::array({JSONValue::number(nan)}), JSONValue::array({JSONValue::number(nan)}), false},
        {JSONValue(1), JSONValue(true), false},
        {JSONValue(0), JSONValue(false), false},
        {JSONValue("1"), JSONValue(1), false},
        {JSONValue(), JSONValue(nullptr), true},
        {JSONValue(), JSONValue(0), false},
        {JSONValue::array({}), JSONValue::object({}), false},
        {JSONValue::array({1, 2}), JSONValue::array({1, 2}), true},
        {JSONValue::array({1, 2}), JSONValue::array({2, 1}), false},
        {JSONValue::array({1}), JSONValue::array({1, 1}), false},
        {JSONValue::object({{"a", 1}, {"b", "x"}}), JSONValue::object({{"b", "x"}, {"a", 1}}), true},
        {JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 1}, {"b", nullptr}}), false},
        {JSONValue::object({{"a", 1}}), JSONValue::object({{"b", 1}}), false},
        {JSONValue::parse(R"({"a":[{"b":null}]})"), JSONValue::parse(R"({ "a" : [ { "b" : null } ] })"), true},
    };
    for (const auto &testCase : cases) {
        // The operator is called directly and both ways round, because the result must be
        // symmetric and the table also has unequal pairs.
        EXPECT_EQ(testCase.lhs == testCase.rhs, testCase.equal);
        EXPECT_EQ(testCase.rhs == testCase.lhs, testCase.equal);
    }
}

TEST(JSONValueEquality, CopiesAreIndependent)
{
    JSONValue original = JSONValue::object({{"list", JSONValue::array({1, 2})}});
    // If the copy shared the nested array or object with the original, the reassignment below
    // could change it.
    const JSONValue copy = original;
    original = JSONValue::object({{"list", JSONValue::array({3})}});
    EXPECT_EQ(copy, JSONValue::object({{"list", JSONValue::array({1, 2})}}));
}

} // namespace
} // namespace velquin
