/*
 * Feeds hand-built JSON text through the parser and into the update manifest decoder, then checks
 * what is refused, what is tolerated and what comes out normalised. One helper builds the entries,
 * so a case can spoil a single member while the shared constants keep the rest valid. Refusals run
 * as a table that compares the error's kind and payload, and dates run as a second table against
 * the date parser directly. The remaining tests decode whole entries and separate the decoder's
 * own errors from those of the JSON reader.
 */
#include "VelquinApp/UpdateFeed/UpdateManifestDecoding.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velquin {
namespace {

using Kind = UpdateManifestError::Kind;

// 64 hex characters, the length the decoder accepts; the cases with 63 and 65 fail.
const std::string digest(64, 'a');
const std::string download = "https://github.com/Dolvenby/velquin/releases/download/v1.4.0/Velquin-1.4.0.tar.gz";
const std::string notes = "https://github.com/Dolvenby/velquin/releases/tag/v1.4.0";

// The arguments are pasted in unescaped, so a quote or backslash in one would change the JSON.
// `extra` lands just before the closing brace and must bring its own leading comma.
std::string entry(const std::string &version, const std::string &downloadURL, const std::string &notesURL,
                  const std::string &sha, const std::string &extra = {})
{
    return "{\"version\":\"" + version + "\",\"downloadURL\":\"" + downloadURL + "\",\"releaseNotesURL\":\"" +
           notesURL + "\",\"sha256\":\"" + sha + "\"" + extra + "}";
}

struct RefusalCase {
    const char *name;
    std::string json;
    Kind kind;
    // The refused text for a version, the member's name for a link, and empty for a digest.
    std::string payload;
};

class UpdateManifestRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(UpdateManifestRefusalTest, TheFirstBrokenRuleEndsDecoding)
{
    const RefusalCase &c = GetParam();
    // Only UpdateManifestError is caught, so a JSONError from the parser or reader escapes and
    // fails the case.
    try {
        UpdateManifestDecoding::decode(JSONValue::parse(c.json));
        FAIL() << "decoded";
    } catch (const UpdateManifestError &error) {
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.payload, c.payload);
    }
}

// Entries with several faults pin the order of the checks: "v2" is reported although both links
// and the digest are bad too, and with two bad links downloadURL is named first. The look-alike
// host starts with github.com, so a prefix match would let it through. InnerSpace has 32 + 1 + 31
// = 64 characters and NotHex 63 + 1 = 64, so a length check alone would pass both.
INSTANTIATE_TEST_SUITE_P(
    Entries, UpdateManifestRefusalTest,
    ::testing::Values(
        RefusalCase{"Version", entry("1.4-beta", download, notes, digest), Kind::invalidVersion, "1.4-beta"},
        RefusalCase{"VersionBeforeLinks", entry("v2", "http://x", "http://y", "z"), Kind::invalidVersion, "v2"},
        RefusalCase{"MinimumSystem", entry("1.4", download, notes, digest, ",\"minimumSystemVersion\":\"twelve\""),
                    Kind::invalidMinimumSystemVersion, "twelve"},
        RefusalCase{"HTTP", entry("1.4", "http://github.com/a.tar.gz", notes, digest), Kind::untrustedURL,
                    "downloadURL"},
        RefusalCase{"UserInfo", entry("1.4", "https://me:pw@github.com/a.tar.gz", notes, digest), Kind::untrustedURL,
                    "downloadURL"},
        RefusalCase{"OtherHost", entry("1.4", "https://example.org/a.tar.gz", notes, digest), Kind::untrustedURL,
                    "downloadURL"},
        RefusalCase{"LookAlikeHost", entry("1.4", "https://github.com.example.org/a", notes, digest),
                    Kind::untrustedURL, "downloadURL"},
        RefusalCase{"BothLinks", entry("1.4", "ftp://github.com/a", "http://github.com/b", digest), Kind::untrustedURL,
                    "downloadURL"},
        RefusalCase{"NotesLink", entry("1.4", download, "https://example.org/notes", digest), Kind::untrustedURL,
                    "releaseNotesURL"},
        RefusalCase{"ShortDigest", entry("1.4", download, notes, std::string(63, 'a')), Kind::invalidDigest, ""},
        RefusalCase{"LongDigest", entry("1.4", download, notes, std::string(65, 'a')), Kind::invalidDigest, ""},
        RefusalCase{"InnerSpace", entry("1.4", download, notes, std::string(32, 'a') + " " + std::string(31, 'a')),
                    Kind::invalidDigest, ""},
        RefusalCase{"NotHex", entry("1.4", download, notes, std::string(63, 'a') + "g"), Kind::invalidDigest, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UpdateManifestDecodingTest, AcceptsAWellFormedEntryLeniently)
{
    // The space before the version, the capitals in the host, the padded digest, the null minimum
    // and the unknown member must all be tolerated.
    const UpdateManifest manifest = UpdateManifestDecoding::decode(JSONValue::parse(
        entry(" 1.4.0", "https://GITHUB.COM/Dolvenby/velquin/a.tar.gz", notes,
              "  " + std::string(32, 'A') + std::string(32, 'f') + " ",
              ",\"minimumSystemVersion\":null,\"publishedAt\":\"2025-03-01T10:00:00.250Z\",\"extra\":1")));
    EXPECT_EQ(manifest.version, "1.4.0");
    EXPECT_FALSE(manifest.minimumSystemVersion.has_value());
    // The host is matched without regard to case, but the link is kept as written.
    EXPECT_EQ(manifest.downloadURL, "https://GITHUB.COM/Dolvenby/velquin/a.tar.gz");
    // The digest is trimmed and lowercased, so the 32 capital A's come back as a's.
    EXPECT_EQ(manifest.sha256, std::string(32, 'a') + std::string(32, 'f'));
    ASSERT_TRUE(manifest.publishedAt.has_value());
    // 10:00:00 UTC that day is 1740823200 seconds after the epoch; the last 250 are the fraction's
    // milliseconds, which must survive parsing.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(manifest.publishedAt->time_since_epoch()).count(),
              1740823200250);
}

struct DateCase {
    std::string text;
    bool parses;
};

class UpdateManifestDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(UpdateManifestDateTest, OnlyInternetDateTimesCount)
{
    // A time needs a zone, either Z or an offset: the same text without one yields no date.
    EXPECT_EQ(UpdateManifestDecoding::publicationDate(GetParam().text).has_value(), GetParam().parses)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, UpdateManifestDateTest,
                         ::testing::Values(DateCase{"2025-03-01T10:00:00Z", true},
                                           DateCase{"2025-03-01T10:00:00.250Z", true},
                                           DateCase{"2025-03-01T12:00:00+02:00", true}, DateCase{"2025-03-01", false},
                                           DateCase{"2025-03-01T10:00:00", false}, DateCase{"yesterday", false}));

TEST(UpdateManifestDecodingTest, AnUnreadableDateIsNoDateAndAMissingMemberIsTheReadersError)
{
    // Unlike a bad minimum system version, a bad date doesn't refuse the entry; it only leaves the
    // field empty.
    EXPECT_FALSE(UpdateManifestDecoding::decode(
                     JSONValue::parse(entry("1.4", download, notes, digest, ",\"publishedAt\":\"2025-03-01\"")))
                     .publishedAt.has_value());
    // A valid version gets past the first rule, and the absent links then surface as JSONError,
    // not as UpdateManifestError.
    EXPECT_THROW(UpdateManifestDecoding::decode(JSONValue::parse("{\"version\":\"1.4\"}")), JSONError);
    EXPECT_THROW(UpdateManifestDecoding::decode(JSONValue::parse("{\"version\":14}")), JSONError);
}

} // namespace
} // namespace velquin
