/*
 * Pins the JSON form of the fixture records: annotations, region, sanitization and the metadata
 * document that nests them. Expected text is compared byte for byte where the encoding must be
 * canonical, and decoding is checked by equality with the sample values from the test support
 * header. The failure tests start from a document that decodes, spoil one member and expect
 * JSONError, so a throw can be traced to that member. No test here touches the disk or compares a
 * digest with the text it belongs to.
 */
#include "HerdrClient/Capture/PaneFixtureAnnotations.h"
#include "HerdrClient/Capture/PaneFixtureMetadata.h"
#include "HerdrClient/Capture/PaneFixtureRegion.h"
#include "HerdrClient/Capture/PaneFixtureSanitization.h"

#include "HerdrClient/Capture/PaneFixtureTestSupport.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::fixtureTests;

namespace {

// The exact serialized form of sampleAnnotations(), so the two must be changed together. Keys are
// in sorted order, there is no white space between tokens, and slashes stand unescaped. The
// adjacent raw literals join into one string.
constexpr std::string_view fullAnnotationsJSON =
    R"({"expected_response_plans":{"approve":["key:1","enter"],"deny":["key:2"]},)"
    R"("interaction_kind":"approval","manifest_rule":"claude/approval","name":"claude approval/bash",)"
    R"("notes":["seen on 2.1"],"observed_checked_indexes":[0,2],"observed_cursor_index":0,)"
    R"("option_descriptions":["run it","skip"],"option_labels":["Yes","No"],"progress":"1/2",)"
    R"("response_mechanism":"keys","selected_choice_preview":"Yes","title":"Run bash/sh?"})";

// Clears the five optional fields of the sample. Of its 13 fields 8 remain, which is the member
// count the round-trip test expects.
PaneFixtureAnnotations withoutOptionals()
{
    PaneFixtureAnnotations annotations = sampleAnnotations();
    annotations.progress.reset();
    annotations.title.reset();
    annotations.selectedChoicePreview.reset();
    annotations.observedCursorIndex.reset();
    annotations.manifestRule.reset();
    return annotations;
}

// Returns a copy, made while the parsed temporary is still alive. The text must hold a JSON
// object, because the result of objectValue() is dereferenced without a check.
JSONValue::Object objectOf(std::string_view json) { return *JSONValue::parse(json).objectValue(); }

// A metadata document that decodes; tests take members out or change them.
JSONValue::Object validMetadataObject()
{
    JSONValue::Object object;
    object["schema_version"] = JSONValue(1);
    // The three digests have the length of a SHA-256 in hex, 64 characters, but belong to no text.
    // Decoding accepts them, so comparing digests with content is left to fixture verification.
    object["artifact_sha256"] = JSONValue(std::string(64, 'a'));
    object["sanitization"] = JSONValue("none");
    object["fixture_detection_sha256"] = JSONValue(std::string(64, 'b'));
    object["fixture_visible_ansi_sha256"] = JSONValue(std::string(64, 'c'));
    // Nested records are built by their own encoders, so this document follows changes to their
    // format without edits here.
    object["source_capture"] = sampleBundle("d", "v").metadata.encode();
    object["annotations"] = sampleAnnotations().encode();
    return object;
}

} // namespace

TEST(PaneFixtureAnnotationsTest, EncodesCanonicallyWithSortedKeysAndPlanKeysAndBareSlashes)
{
    // The sample lists the "deny" plan before "approve", while the expected text has "approve"
    // first, so this also shows that the plan keys are sorted.
    EXPECT_EQ(sampleAnnotations().encode().serialized(), fullAnnotationsJSON);
}

TEST(PaneFixtureAnnotationsTest, AbsentOptionalsAreLeftOutAndRoundTrip)
{
    const PaneFixtureAnnotations annotations = withoutOptionals();
    const JSONValue encoded = annotations.encode();
    // An empty optional must leave no member behind, not even a null one.
    for (const char *key : {"progress", "title", "selected_choice_preview", "observed_cursor_index", "manifest_rule"})
        EXPECT_EQ(encoded.member(key), nullptr) << key;
    EXPECT_EQ(encoded.objectValue()->size(), 8u);
    EXPECT_EQ(PaneFixtureAnnotations::decode(JSONValue::parse(encoded.serialized())), annotations);
    // The decoder must also read the full form, with the five optionals present.
    EXPECT_EQ(PaneFixtureAnnotations::decode(JSONValue::parse(fullAnnotationsJSON)), sampleAnnotations());
}

TEST(PaneFixtureAnnotationsTest, NullOptionalsReadAsAbsentAndUnknownKeysAreIgnored)
{
    JSONValue::Object object = *withoutOptionals().encode().objectValue();
    // An explicit null takes the place of each key the encoder left out, and the result must equal
    // the record in which those fields are empty.
    for (const char *key : {"progress", "title", "selected_choice_preview", "observed_cursor_index", "manifest_rule"})
        object[key] = JSONValue(nullptr);
    object["reviewer"] = JSONValue("someone");
    EXPECT_EQ(PaneFixtureAnnotations::decode(JSONValue(object)), withoutOptionals());
}

TEST(PaneFixtureAnnotationsTest, EachRequiredKeyMissingOrMistypedFailsToDecode)
{
    for (const char *key : {"name", "interaction_kind", "option_labels", "option_descriptions",
                            "observed_checked_indexes", "response_mechanism", "expected_response_plans", "notes"}) {
        // A fresh copy on each pass keeps earlier removals from adding up, so the throw comes from
        // this key alone.
        JSONValue::Object object = objectOf(fullAnnotationsJSON);
        object.erase(key);
        EXPECT_THROW(PaneFixtureAnnotations::decode(JSONValue(object)), JSONError) << key;
    }
    // Values of the wrong shape: 1.5 is a number but no integer, "1" is a string, and a plan must
    // be an array of strings, so neither a bare string nor [1] will do. observed_cursor_index may
    // be absent, but a present value of the wrong type is still an error and is not read as
    // absent.
    const struct {
        const char *key;
        const char *json;
    } mistyped[] = {
        {"observed_checked_indexes", "[1.5]"},
        {"observed_checked_indexes", R"(["1"])"},
        {"observed_cursor_index", R"("0")"},
        {"expected_response_plans", R"({"approve":"key:1"})"},
        {"expected_response_plans", R"({"approve":[1]})"},
        {"notes", R"("one note")"},
    };
    for (const auto &entry : mistyped) {
        JSONValue::Object object = objectOf(fullAnnotationsJSON);
        object[entry.key] = JSONValue::parse(entry.json);
        EXPECT_THROW(PaneFixtureAnnotations::decode(JSONValue(object)), JSONError) << entry.key << " " << entry.json;
    }
}

TEST(PaneFixtureRegionTest, EncodesAndDecodesWithOptionalEndMarker)
{
    // An empty end marker is omitted from the text, and a present one comes first because
    // "end_marker" sorts before "start_marker".
    EXPECT_EQ((PaneFixtureRegion{.startMarker = "Do you/want", .endMarker = std::nullopt}).encode().serialized(),
              R"({"start_marker":"Do you/want"})");
    EXPECT_EQ((PaneFixtureRegion{.startMarker = "a", .endMarker = "b"}).encode().serialized(),
              R"({"end_marker":"b","start_marker":"a"})");

    // A null end marker counts as absent and the unknown key "x" is skipped, the same leniency the
    // annotations have.
    EXPECT_EQ(PaneFixtureRegion::decode(JSONValue::parse(R"({"start_marker":"a","end_marker":null,"x":1})")),
              (PaneFixtureRegion{.startMarker = "a", .endMarker = std::nullopt}));
    EXPECT_EQ(PaneFixtureRegion::decode(JSONValue::parse(R"({"end_marker":"b","start_marker":"a"})")),
              (PaneFixtureRegion{.startMarker = "a", .endMarker = "b"}));
    // The start marker is required: an end marker alone does not make a region.
    EXPECT_THROW(PaneFixtureRegion::decode(JSONValue::parse(R"({"end_marker":"b"})")), JSONError);
}

TEST(PaneFixtureSanitizationTest, RawValuesAreStrict)
{
    EXPECT_EQ(rawValue(PaneFixtureSanitization::none), "none");
    EXPECT_EQ(rawValue(PaneFixtureSanitization::explicitReplacement), "explicit_replacement");
    EXPECT_EQ(paneFixtureSanitizationFromRawValue("none"), PaneFixtureSanitization::none);
    EXPECT_EQ(paneFixtureSanitizationFromRawValue("explicit_replacement"),
              PaneFixtureSanitization::explicitReplacement);
    // Matching is exact. Other letter case, the enumerator's C++ spelling and a trailing space
    // each give nullopt, with no trimming or folding.
    for (const char *text : {"", "None", "explicitReplacement", "explicit_replacement "})
        EXPECT_EQ(paneFixtureSanitizationFromRawValue(text), std::nullopt) << text;
    EXPECT_EQ(decodePaneFixtureSanitization(JSONValue("none")), PaneFixtureSanitization::none);
    // The decoder turns an unknown name into JSONError, where the raw value lookup returns
    // nullopt. A value that is no string fails the same way.
    EXPECT_THROW(decodePaneFixtureSanitization(JSONValue("sanitized")), JSONError);
    EXPECT_THROW(decodePaneFixtureSanitization(JSONValue(1)), JSONError);
}

TEST(PaneFixtureMetadataTest, DecodesWithOrWithoutRegionAndIgnoresUnknownKeys)
{
    JSONValue::Object object = validMetadataObject();
    object["future"] = JSONValue("ignored");
    const PaneFixtureMetadata decoded = PaneFixtureMetadata::decode(JSONValue(object));
    EXPECT_EQ(decoded.schemaVersion(), 1);
    EXPECT_EQ(decoded.sanitization(), PaneFixtureSanitization::none);
    EXPECT_EQ(decoded.region(), std::nullopt);
    EXPECT_EQ(decoded.sourceCapture(), sampleBundle("d", "v").metadata);
    EXPECT_EQ(decoded.annotations(), sampleAnnotations());
    // Encoding writes what was decoded: an absent region gets no member, and the unknown key is
    // not carried over.
    EXPECT_EQ(decoded.encode().member("region"), nullptr);
    EXPECT_EQ(decoded.encode().member("future"), nullptr);

    // A null region must decode to the same record as a missing one.
    object["region"] = JSONValue(nullptr);
    EXPECT_EQ(PaneFixtureMetadata::decode(JSONValue(object)), decoded);

    object["region"] = JSONValue::parse(R"({"start_marker":"a/b"})");
    const PaneFixtureMetadata withRegion = PaneFixtureMetadata::decode(JSONValue(object));
    EXPECT_EQ(withRegion.region(), (PaneFixtureRegion{.startMarker = "a/b", .endMarker = std::nullopt}));
    // The round trip goes through text, so the slash in the marker passes the serializer and the
    // parser too.
    EXPECT_EQ(PaneFixtureMetadata::decode(JSONValue::parse(withRegion.encode().serialized())), withRegion);
}

TEST(PaneFixtureMetadataTest, MissingKeysAndUnknownSanitizationFailToDecode)
{
    for (const char *key : {"schema_version", "artifact_sha256", "sanitization", "fixture_detection_sha256",
                            "fixture_visible_ansi_sha256", "source_capture", "annotations"}) {
        // Built anew for each key, so one member is missing at a time.
        JSONValue::Object object = validMetadataObject();
        object.erase(key);
        EXPECT_THROW(PaneFixtureMetadata::decode(JSONValue(object)), JSONError) << key;
    }
    JSONValue::Object object = validMetadataObject();
    object["sanitization"] = JSONValue("redacted");
    EXPECT_THROW(PaneFixtureMetadata::decode(JSONValue(object)), JSONError);

    // A broken nested record fails the whole document.
    object = validMetadataObject();
    // This is a copy of the nested object, so the removal takes effect only once the copy is
    // stored back under "annotations".
    JSONValue::Object annotations = *object["annotations"].objectValue();
    annotations.erase("notes");
    object["annotations"] = JSONValue(annotations);
    EXPECT_THROW(PaneFixtureMetadata::decode(JSONValue(object)), JSONError);
}
