/*
 * Checks that canonicallyEqual treats different encodings of the same character as equal, and that
 * nfcNormalized gives the composed form. Spaces, case and compatibility forms still count as
 * differences.
 */
#include "HerdrClient/Support/Text/Normalization.h"

#include <gtest/gtest.h>

using namespace velquin::text;

namespace {

struct EqualityCase {
    const char *name;
    std::string lhs;
    std::string rhs;
    bool equal;
};

// Only canonical equivalence counts: the angstrom sign equals A with ring, but the fi ligature
// stays different from "fi", as that mapping belongs to the compatibility forms.
const EqualityCase equalityCases[] = {
    {"same ASCII", "prod-db", "prod-db", true},
    {"precomposed and decomposed e acute", "caf\u00E9", "cafe\u0301", true},
    {"Hangul syllable and its jamo", "\uD55C", "\u1112\u1161\u11AB", true},
    {"angstrom sign and A with ring", "\u212B", "\u00C5", true},
    {"trailing space counts", "prod-db", "prod-db ", false},
    {"case counts", "PROD-DB", "prod-db", false},
    {"compatibility forms differ", "\uFB01le", "file", false},
    {"different accent", "caf\u00E9", "caf\u00E8", false},
    {"empty equals empty", "", "", true},
};

} // namespace

TEST(TextNormalization, CanonicallyEquivalentTextsAreEqualAndNothingElse)
{
    for (const EqualityCase &test : equalityCases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(canonicallyEqual(test.lhs, test.rhs), test.equal);
        // Asked both ways round, since equality must not depend on which side is decomposed.
        EXPECT_EQ(canonicallyEqual(test.rhs, test.lhs), test.equal);
    }
}

TEST(TextNormalization, NFCComposesAndLeavesIllFormedTextAlone)
{
    // The letter e and the combining accent become one code point, so six bytes shrink to five.
    EXPECT_EQ(nfcNormalized("cafe\u0301"), "caf\u00E9");
    EXPECT_EQ(nfcNormalized("plain"), "plain");
    // Ill-formed input still compares equal to itself.
    EXPECT_TRUE(canonicallyEqual("\xFF\xFE", "\xFF\xFE"));
}
