/*
 * Checks how the members of a parsed JSON object are read as C++ values, and what a failed read
 * reports. The fixture parses one sample object and wraps it in a reader named "Sample", and its
 * tests pick keys from that object for the required and optional reads. A failure is compared by
 * error kind and full text, so message wording is pinned here too. The two tests outside the
 * fixture build their own values, one for the check made on construction and one for the limits of
 * int64.
 */
#include "HerdrClient/Protocol/JSONRecordReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace velquin {
namespace {

class JSONRecordReaderTest : public testing::Test {
protected:
    // Tests pick these keys by name and rely on their values: 2.5 and 0.25 are numbers but not
    // whole, 1e19 is whole but above the int64 maximum of about 9.22e18, and "nothing" is present
    // but null. Changing a value or its type changes the expected messages below.
    const JSONValue record = JSONValue::parse(R"({
        "text": "hello", "count": 42, "ratio": 0.25, "negative": -7, "flag": false,
        "list": [1, "a"], "map": {"k": "v"}, "nothing": null, "fraction": 2.5, "huge": 1e19,
        "unknown_extra": {"ignored": true}
    })");
    // Must stay declared after record, because members are initialised in declaration order and
    // the reader is built from it.
    const JSONRecordReader reader{record, "Sample"};
};

TEST_F(JSONRecordReaderTest, ReadsPresentMembers)
{
    EXPECT_EQ(reader.requiredString("text"), "hello");
    EXPECT_EQ(reader.optionalString("text"), "hello");
    EXPECT_EQ(reader.requiredNumber("ratio"), 0.25);
    EXPECT_EQ(reader.optionalNumber("count"), 42.0);
    EXPECT_EQ(reader.requiredInt("count"), 42);
    EXPECT_EQ(reader.optionalInt("negative"), -7);
    EXPECT_EQ(reader.requiredBool("flag"), false);
    // An optional holding false equals false but an empty one does not, so this tells a stored
    // false from an absent member.
    EXPECT_EQ(reader.optionalBool("flag"), false);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(reader.requiredArray("list"), (JSONValue::Array{1, "a"}));
    // A null pointer must end the test here, since the next line dereferences it.
    ASSERT_NE(reader.optionalArray("list"), nullptr);
    EXPECT_EQ(reader.optionalArray("list")->size(), 2u);
    EXPECT_EQ(reader.requiredObject("map").at("k"), JSONValue("v"));
    ASSERT_NE(reader.optionalObject("map"), nullptr);
    EXPECT_EQ(reader.requiredValue("list"), JSONValue::array({1, "a"}));
    ASSERT_NE(reader.optionalValue("map"), nullptr);
}

TEST_F(JSONRecordReaderTest, MissingOrNullOptionalMembersAreAbsent)
{
    // The first key is not in the record and the second holds null; both must give the same empty
    // result.
    for (const char *key : {"absent", "nothing"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(reader.optionalString(key), std::nullopt);
        EXPECT_EQ(reader.optionalNumber(key), std::nullopt);
        EXPECT_EQ(reader.optionalInt(key), std::nullopt);
        EXPECT_EQ(reader.optionalBool(key), std::nullopt);
        EXPECT_EQ(reader.optionalArray(key), nullptr);
        EXPECT_EQ(reader.optionalObject(key), nullptr);
        EXPECT_EQ(reader.optionalValue(key), nullptr);
    }
}

TEST_F(JSONRecordReaderTest, MissingOrNullRequiredMembersFailNamingRecordAndKey)
{
    // Wrapping the calls in std::function drops their different return types, so one loop can run
    // them against both keys.
    const std::function<void(const char *)> reads[] = {
        [&](const char *key) { reader.requiredString(key); }, [&](const char *key) { reader.requiredNumber(key); },
        [&](const char *key) { reader.requiredInt(key); },    [&](const char *key) { reader.requiredBool(key); },
        [&](const char *key) { reader.requiredArray(key); },  [&](const char *key) { reader.requiredObject(key); },
        [&](const char *key) { reader.requiredValue(key); },
    };
    for (const char *key : {"absent", "nothing"}) {
        for (const auto &read : reads) {
            try {
                read(key);
                // Reached only if the read returned; it records the failure without leaving the
                // loop, so the other reads still run.
                ADD_FAILURE() << key << " was read";
            } catch (const JSONError &error) {
                EXPECT_EQ(error.kind, JSONError::Kind::keyNotFound);
                EXPECT_EQ(std::string(error.what()),
                          "Sample." + std::string(key) + ": required member is missing or null");
            }
        }
    }
}

TEST_F(JSONRecordReaderTest, WrongTypesFailAsTypeMismatch)
{
    // Each message is built from record name, dot, key, expected type and found type. Optional
    // reads appear too, because they forgive absence but not a wrong type.
    const struct {
        const char *name;
        std::function<void()> read;
        std::string message;
    } cases[] = {
        {"string from number", [&] { reader.requiredString("count"); },
         "Sample.count: expected a string, found a number"},
        {"optional string from bool", [&] { reader.optionalString("flag"); },
         "Sample.flag: expected a string, found a boolean"},
        {"number from string", [&] { reader.requiredNumber("text"); },
         "Sample.text: expected a number, found a string"},
        {"optional number from array", [&] { reader.optionalNumber("list"); },
         "Sample.list: expected a number, found an array"},
        {"int from fraction", [&] { reader.requiredInt("fraction"); },
         "Sample.fraction: expected a whole number in the 64-bit range, found a number"},
        {"optional int from fraction", [&] { reader.optionalInt("ratio"); },
         "Sample.ratio: expected a whole number in the 64-bit range, found a number"},
        {"int beyond int64", [&] { reader.requiredInt("huge"); },
         "Sample.huge: expected a whole number in the 64-bit range, found a number"},
        {"int from string", [&] { reader.requiredInt("text"); },
         "Sample.text: expected a whole number in the 64-bit range, found a string"},
        {"bool from number", [&] { reader.requiredBool("count"); }, "Sample.count: expected a boolean, found a number"},
        {"optional bool from string", [&] { reader.optionalBool("text"); },
         "Sample.text: expected a boolean, found a string"},
        {"array from object", [&] { reader.requiredArray("map"); }, "Sample.map: expected an array, found an object"},
        {"optional array from string", [&] { reader.optionalArray("text"); },
         "Sample.text: expected an array, found a string"},
        {"object from array", [&] { reader.requiredObject("list"); },
         "Sample.list: expected an object, found an array"},
        {"optional object from number", [&] { reader.optionalObject("count"); },
         "Sample.count: expected an object, found a number"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            testCase.read();
            ADD_FAILURE() << "was read";
        } catch (const JSONError &error) {
            EXPECT_EQ(error.kind, JSONError::Kind::typeMismatch);
            EXPECT_EQ(std::string(error.what()), testCase.message);
        }
    }
}

TEST(JSONRecordReader, RejectsValuesThatAreNotObjects)
{
    const struct {
        const char *json;
        const char *message;
    } cases[] = {
        {"[]", "PaneInfo: expected an object, found an array"},
        {"null", "PaneInfo: expected an object, found null"},
        {"\"pane\"", "PaneInfo: expected an object, found a string"},
        {"1", "PaneInfo: expected an object, found a number"},
    };
    for (const auto &testCase : cases) {
        const JSONValue value = JSONValue::parse(testCase.json);
        try {
            // The constructor itself throws, before any member is asked for, so the message has
            // the record name but no key.
            JSONRecordReader reader(value, "PaneInfo");
            ADD_FAILURE() << testCase.json << " accepted";
        } catch (const JSONError &error) {
            EXPECT_EQ(error.kind, JSONError::Kind::typeMismatch);
            EXPECT_STREQ(error.what(), testCase.message);
        }
    }
}

TEST(JSONRecordReader, IntegersAtTheInt64Edges)
{
    // The value for "high" is 2^63, one more than int64 can hold, while "low" is exactly -2^63 and
    // fits. The value for "below" is 2^63 - 1024, the largest double under 2^63, so it survives
    // being held as a double.
    const JSONValue value = JSONValue::parse(R"({"low": -9223372036854775808, "high": 9223372036854775808,
        "below": 9223372036854774784, "negativeZero": -0, "exponent": 1e3})");
    const JSONRecordReader reader(value, "Edges");
    EXPECT_EQ(reader.requiredInt("low"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(reader.requiredInt("below"), 9223372036854774784);
    EXPECT_EQ(reader.requiredInt("negativeZero"), 0);
    EXPECT_EQ(reader.requiredInt("exponent"), 1000);
    EXPECT_THROW(reader.requiredInt("high"), JSONError);
}

} // namespace
} // namespace velquin
