/*
 * Pins down how a pending prompt becomes a fingerprint: selected fields are written as
 * length-prefixed parts joined by "|", and that canonical text is hashed with SHA-256. Display
 * text is normalised first, while pane IDs, interaction IDs and shortcut keys go in as they are.
 * Some tests spell out the canonical text by hand and compare hashes; others mutate a rich base
 * prompt and expect the fingerprint to stay or change. Raw value conversion, normalisation and the
 * small record types are checked on their own. Changing the part order, framing or normalisation
 * changes the expected hashes here.
 */
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Protocol/SHA256Digest.h"

#include "support/PromptPrinting.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

using namespace velquin;

namespace {

// Nothing selected, checked or previewed. The fingerprint ignores the presentation, so these
// values do not appear in the canonical texts below.
InteractionPresentation plainPresentation()
{
    return InteractionPresentation(std::nullopt, {}, std::nullopt, InteractionMechanism::numberedShortcut,
                                   std::nullopt);
}

// Evidence takes part in prompt equality but not in the fingerprint, so the revision and captured
// text here have no effect on the expected hashes.
InteractionEvidence screenEvidence()
{
    return InteractionEvidence{
        .source = InteractionSourceKind::screen,
        .providerID = "claude-screen",
        .agentID = "claude",
        .paneRevision = 12,
        .confidence = InteractionConfidence::exact,
        .capturedText = "Run it?\n1. Yes",
    };
}

// Without keys, such a choice contributes its kind and label followed by three empty parts, for
// description, keys and draft: option("Production") gives "6:option|10:Production|0:|0:|0:".
InteractionChoice option(std::string label, std::vector<std::string> keys = {})
{
    return InteractionChoice{.kind = InteractionChoiceKind::option,
                             .label = std::move(label),
                             .description = std::nullopt,
                             .shortcutKeys = std::move(keys),
                             .draft = std::nullopt};
}

// The worked example: an approval in pane "p1" titled "Run  it?" with one option "Yes" (key "y").
PendingInteraction workedExample()
{
    // The double space in the title is deliberate: the canonical text must hold "Run it?", which
    // is 7 bytes, not 8.
    return PendingInteraction{
        .paneID = "p1",
        .interactionID = std::nullopt,
        .kind = InteractionKind::approval,
        .title = "Run  it?",
        .header = std::nullopt,
        .body = std::nullopt,
        .progress = std::nullopt,
        .choices = {option("Yes", {"y"})},
        .steps = {},
        .presentation = plainPresentation(),
        .capabilities = {InteractionCapability::approve, InteractionCapability::selectOne},
        .evidence = screenEvidence(),
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

// A wizard question with every part the fingerprint reads: progress, choices with
// descriptions, keys and a draft, steps, and a diff.
PendingInteraction richPrompt()
{
    PendingInteraction prompt = workedExample();
    prompt.kind = InteractionKind::question;
    prompt.interactionID = "ask-1";
    prompt.title = "Which target?";
    prompt.body = "Deploy step";
    // The three numbers differ from one another, so swapping any two of them in the canonical text
    // would change the hash.
    prompt.progress = InteractionProgress{.current = 2, .total = 3, .unanswered = 1};
    // The choices cover a description with two keys, a bare option, and a text entry with a draft,
    // so each optional choice part occurs both filled and empty. The mutation tests below address
    // these by index, so keep their order.
    prompt.choices = {
        InteractionChoice{.kind = InteractionChoiceKind::option,
                          .label = "Staging",
                          .description = "safe default",
                          .shortcutKeys = {"1", "s"},
                          .draft = std::nullopt},
        option("Production"),
        InteractionChoice{.kind = InteractionChoiceKind::textEntry,
                          .label = "Type something.",
                          .description = std::nullopt,
                          .shortcutKeys = {},
                          .draft = "blue cluster"},
    };
    // The flag pairs are 1/0, 0/0 and 0/1, which tells the answered flag apart from the submit
    // flag in the canonical text.
    prompt.steps = {
        InteractionStep{.label = "Scope", .isAnswered = true, .isSubmit = false},
        InteractionStep{.label = "Target", .isAnswered = false, .isSubmit = false},
        InteractionStep{.label = "Submit", .isAnswered = false, .isSubmit = true},
    };
    // The removal and the addition share number 12, and the context line has none, which covers
    // the empty line-number part. Tests that call std::get for a diff rely on this alternative
    // being held.
    prompt.contentEvidence = InteractionDiffEvidence{
        .filePath = "src/deploy.sh",
        .lines =
            {
                InteractionDiffLine{.lineNumber = 12, .kind = InteractionDiffLineKind::removal, .text = "old"},
                InteractionDiffLine{.lineNumber = 12, .kind = InteractionDiffLineKind::addition, .text = "new"},
                InteractionDiffLine{
                    .lineNumber = std::nullopt, .kind = InteractionDiffLineKind::context, .text = "same"},
            },
    };
    return prompt;
}

// Lets a test state the readable canonical text instead of an opaque digest, so a mismatch can be
// traced to a particular part.
std::string hashOf(const std::string &canonicalText) { return SHA256Digest::hex(canonicalText); }

} // namespace

// ---- raw values --------------------------------------------------------------------------

template <typename Enum>
void expectRawValuesRoundTrip(std::optional<Enum> (*fromRawValue)(std::string_view))
{
    // Enum is deduced from the converter passed in, and the cases come from allCases, so a case
    // added to that list is covered without editing this helper.
    for (Enum value : allCases<Enum>) {
        const std::string text(rawValue(value));
        EXPECT_EQ(fromRawValue(text), value) << text;
        std::string upper = text;
        // Assumes a non-empty raw value that starts with a lowercase ASCII letter: "stale" becomes
        // "Stale". Any other first character would be shifted to an unrelated one.
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        EXPECT_EQ(fromRawValue(upper), std::nullopt) << upper;
        // A trailing space must fail too, so the converters may not trim their input.
        EXPECT_EQ(fromRawValue(text + " "), std::nullopt) << text;
    }
    EXPECT_EQ(fromRawValue(""), std::nullopt);
}

TEST(InteractionRawValueTest, EveryCaseConvertsBackExactlyAndOnlyExactly)
{
    // Each enum needs its own call here; a new enum is not picked up automatically.
    expectRawValuesRoundTrip(interactionSourceKindFromRawValue);
    expectRawValuesRoundTrip(interactionKindFromRawValue);
    expectRawValuesRoundTrip(interactionChoiceKindFromRawValue);
    expectRawValuesRoundTrip(interactionMechanismFromRawValue);
    expectRawValuesRoundTrip(interactionCapabilityFromRawValue);
    expectRawValuesRoundTrip(interactionConfidenceFromRawValue);
    expectRawValuesRoundTrip(interactionDiffLineKindFromRawValue);
    expectRawValuesRoundTrip(interactionSafetyStateFromRawValue);
}

TEST(InteractionRawValueTest, RawValuesAreTheCaseNames)
{
    // The round trip above would still pass if a case were renamed consistently in both
    // directions. These literals fix the actual spelling, mostly for names with an inner capital.
    EXPECT_EQ(rawValue(InteractionKind::reviewSubmit), "reviewSubmit");
    EXPECT_EQ(rawValue(InteractionKind::freeText), "freeText");
    EXPECT_EQ(rawValue(InteractionChoiceKind::textEntry), "textEntry");
    EXPECT_EQ(rawValue(InteractionMechanism::explicitShortcut), "explicitShortcut");
    EXPECT_EQ(rawValue(InteractionCapability::manualTerminal), "manualTerminal");
    EXPECT_EQ(rawValue(InteractionSafetyState::responding), "responding");
    // Tests a wrong inner capital, which the helper's change to the first letter does not reach.
    EXPECT_EQ(interactionKindFromRawValue("reviewsubmit"), std::nullopt);
}

// ---- records -------------------------------------------------------------------------------

TEST(InteractionPresentationTest, HoldsCheckedIndexesAscendingWithDuplicates)
{
    // The constructor sorts {3, 1, 3} into {1, 3, 3} and keeps the repeated 3, so the member is a
    // sorted list, not a set.
    const InteractionPresentation presentation(0, {3, 1, 3}, std::nullopt, InteractionMechanism::multiSelect,
                                               std::nullopt);
    EXPECT_EQ(presentation.checkedChoiceIndexes, (std::vector<std::int64_t>{1, 3, 3}));
}

TEST(InteractionDiffEvidenceTest, CountsAdditionsAndRemovals)
{
    // Held by value because richPrompt() returns a temporary; a reference into it would dangle
    // after this statement. The context line counts in neither total.
    const auto diff = std::get<InteractionDiffEvidence>(*richPrompt().contentEvidence);
    EXPECT_EQ(diff.additions(), 1);
    EXPECT_EQ(diff.removals(), 1);
    EXPECT_EQ((InteractionDiffEvidence{.filePath = "a", .lines = {}}).additions(), 0);
}

// ---- normalisation -------------------------------------------------------------------------

struct NormalizeCase {
    const char *name;
    // Optional because normalize also accepts absent text; the result is a plain string, so absent
    // and empty both come out as "".
    std::optional<std::string> text;
    std::string expected;
};

// GoogleTest finds this through argument-dependent lookup and prints the case name instead of the
// parameter's raw contents.
void PrintTo(const NormalizeCase &value, std::ostream *out) { *out << value.name; }

class NormalizeTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTest, TrimsCollapsesAndStrips)
{
    EXPECT_EQ(PendingInteraction::normalize(GetParam().text), GetParam().expected);
}

// The cases fix the order of work as well as the character set. In "a\x1B[0m \x1B[31mb" the
// escapes go and one space remains. A combining mark placed on a space is dropped with that space,
// while one on a letter is kept. U+200B survives because it does not count as white space.
INSTANTIATE_TEST_SUITE_P(Cases, NormalizeTest,
                         ::testing::Values(NormalizeCase{"absent", std::nullopt, ""}, NormalizeCase{"empty", "", ""},
                                           NormalizeCase{"all white space", " \t\r\n\u00A0\u3000\u2028 ", ""},
                                           NormalizeCase{"inner runs", "  Run  it?\n", "Run it?"},
                                           NormalizeCase{"line breaks and indentation",
                                                         "first\r\n    second\n\n\tthird", "first second third"},
                                           NormalizeCase{"no-break and ideographic spaces", "a\u00A0\u3000b", "a b"},
                                           NormalizeCase{"styling removed", "\x1B[1mBold\x1B[0m  text", "Bold text"},
                                           NormalizeCase{"escape between words", "a\x1B[0m \x1B[31mb", "a b"},
                                           NormalizeCase{"mark on a space goes with it", "a \u0301b", "a b"},
                                           NormalizeCase{"mark on a letter stays", " e\u0301 ", "e\u0301"},
                                           NormalizeCase{"zero-width space is not white space", "a\u200Bb",
                                                         "a\u200Bb"}),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so "inner runs" becomes "inner_runs". Case names
                             // must stay distinct after this replacement.
                             std::string name = info.param.name;
                             // The cast to unsigned char matters: passing a negative char to
                             // std::isalnum is undefined behaviour.
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// ---- fingerprint ---------------------------------------------------------------------------

TEST(InteractionFingerprintTest, WorkedExampleHashesItsCanonicalText)
{
    // Each part is its byte length, a colon and the text. In order: pane, interaction ID, kind,
    // title, body, three progress numbers, then five parts for the choice (kind, label,
    // description, keys, draft) and the content marker. An absent value is "0:", and a missing
    // step list adds no part at all.
    const std::string canonical = "2:p1|0:|8:approval|7:Run it?|0:|0:|0:|0:|6:option|3:Yes|0:|1:y|0:|12:content:none";
    const InteractionFingerprint fingerprint = workedExample().fingerprint();
    // hashOf uses the project's own digest, so this check alone could miss an error in it. The
    // fixed hex value below does not depend on that code.
    EXPECT_EQ(fingerprint.rawValue, hashOf(canonical));
    // Computed outside this code base (sha256sum) from the text above.
    EXPECT_EQ(fingerprint.rawValue, "cf5003ea5f4712994f35f8dfcc05782f0ca57950acfe1907a192f5bf2d1c0ba0");
}

TEST(InteractionFingerprintTest, GenericFixtureHashesNinePartsWithNormalisedBody)
{
    // Runs a real adapter on a screen fixture, so this also fails if the adapter starts to fill
    // other fingerprinted fields, such as a title. The revision passed in does not reach the hash.
    const PendingInteraction prompt = GenericScreenAdapter().parse(ScreenAdapterInput{
        .paneID = "%7",
        .agentID = std::nullopt,
        .detectionText = test::loadScreenFixture("screens/generic/shell-styled.txt"),
        .visibleANSIText = std::nullopt,
        .paneRevision = 3,
        .currentTabLabel = std::nullopt,
    });
    // No choices, steps, progress or content: nine parts. The body loses its styling, its
    // hyperlink, its indentation and its trailing blank lines.
    const std::string canonical = "2:%7|0:|7:unknown|0:|"
                                  "60:$ printf \"a\\n\" > C:\\temp Compiling velquin v0.1.0 docs ready"
                                  "|0:|0:|0:|12:content:none";
    // The length 60 counts the bytes of the text itself: the doubled backslashes and escaped
    // quotes in the literal are one byte each.
    EXPECT_EQ(prompt.fingerprint().rawValue, hashOf(canonical));
    // Computed outside this code base (Python's hashlib) from the text above.
    EXPECT_EQ(prompt.fingerprint().rawValue, "1c46cc8583186f42015d95cf6e48d8081404a73bbf692fd08c757f29e3b3c5aa");
}

TEST(InteractionFingerprintTest, CoversProgressChoicesStepsAndDiffInOrder)
{
    // After the shared parts come the choices, then the steps as label, answered, submit, then the
    // diff as tag, path and three parts per line. Keys form a single part joined by the unit
    // separator, so "1" and "s" give 3 bytes. Flags are written as 1 or 0.
    const std::string canonical =
        "2:p1|5:ask-1|8:question|13:Which target?|11:Deploy step|1:2|1:3|1:1"
        "|6:option|7:Staging|12:safe default|3:1\x1Fs|0:"
        "|6:option|10:Production|0:|0:|0:"
        "|9:textEntry|15:Type something.|0:|0:|12:blue cluster"
        "|5:Scope|1:1|1:0|6:Target|1:0|1:0|6:Submit|1:0|1:1"
        "|4:diff|13:src/deploy.sh|2:12|7:removal|3:old|2:12|8:addition|3:new|0:|7:context|4:same";
    EXPECT_EQ(richPrompt().fingerprint().rawValue, hashOf(canonical));
}

TEST(InteractionFingerprintTest, CoversCommandEvidenceAndNegativeNumbers)
{
    PendingInteraction prompt = workedExample();
    // Covers a negative, an absent and a zero number: they become "2:-1", "0:" and "1:0", so zero
    // stays distinct from absent.
    prompt.progress = InteractionProgress{.current = -1, .total = std::nullopt, .unanswered = 0};
    prompt.contentEvidence =
        InteractionCommandEvidence{.environment = std::nullopt, .reason = "  clean  up ", .command = "rm -rf build"};
    // The command evidence is tagged "command" and followed by environment, reason and command.
    // The reason is normalised from "  clean  up " to the 8 bytes of "clean up".
    const std::string canonical = "2:p1|0:|8:approval|7:Run it?|0:|2:-1|0:|1:0|6:option|3:Yes|0:|1:y|0:"
                                  "|7:command|0:|8:clean up|12:rm -rf build";
    EXPECT_EQ(prompt.fingerprint().rawValue, hashOf(canonical));
}

TEST(InteractionFingerprintTest, FramesByUTF8Bytes)
{
    PendingInteraction prompt = workedExample();
    prompt.choices = {option("\u00E9")};
    // The accented letter is one code point but two bytes in UTF-8, hence the prefix 2. Counting
    // characters would give 1 and a different hash.
    const std::string canonical = "2:p1|0:|8:approval|7:Run it?|0:|0:|0:|0:|6:option|2:\u00E9|0:|0:|0:|12:content:none";
    EXPECT_EQ(prompt.fingerprint().rawValue, hashOf(canonical));
}

TEST(InteractionFingerprintTest, IsStableAndLowercaseHex)
{
    const PendingInteraction prompt = richPrompt();
    const std::string first = prompt.fingerprint().rawValue;
    EXPECT_EQ(prompt.fingerprint().rawValue, first);
    // A copy must give the same result, so the fingerprint may depend only on the values and not
    // on the object's address or history.
    EXPECT_EQ(PendingInteraction(prompt).fingerprint().rawValue, first);
    // SHA-256 yields 32 bytes, written as two hex digits each. The length is asserted first
    // because an empty string would pass the character check below.
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// One named edit to a prompt. The two suites below share this type and differ only in whether the
// fingerprint must stay equal or change.
struct PromptChange {
    const char *name;
    // Receives a copy of richPrompt(), so an edit may index its choices and steps and dereference
    // its progress, interaction ID and diff without checking.
    std::function<void(PendingInteraction &)> apply;
};

void PrintTo(const PromptChange &value, std::ostream *out) { *out << value.name; }

// Uses the name unchanged, so each PromptChange name must already be a valid GoogleTest identifier
// and unique within its suite.
std::string testName(const ::testing::TestParamInfo<PromptChange> &info) { return info.param.name; }

// Changes that leave what the user is asked untouched keep the fingerprint, while the prompt
// values themselves differ.
class FingerprintKeptTest : public ::testing::TestWithParam<PromptChange> {};

TEST_P(FingerprintKeptTest, KeepsTheFingerprint)
{
    const PendingInteraction base = richPrompt();
    PendingInteraction changed = base;
    // Only the copy is edited; base stays as the reference for the comparison.
    GetParam().apply(changed);
    EXPECT_EQ(changed.fingerprint(), base.fingerprint());
}

// Two groups are listed: fields that the fingerprint does not read, such as cursor, header,
// evidence and safety state, and spacing or styling that normalisation removes. For example,
// "safe\ndefault" reads as "safe default" again. Moving a field into the fingerprint means moving
// its entry to the other suite.
INSTANTIATE_TEST_SUITE_P(
    Changes, FingerprintKeptTest,
    ::testing::Values(
        PromptChange{"cursor", [](auto &p) { p.presentation.selectedChoiceIndex = 1; }},
        PromptChange{"checked",
                     [](auto &p) {
                         // Assigning the member directly skips the constructor's sorting, so the
                         // indexes are given in ascending order here.
                         p.presentation.checkedChoiceIndexes = {0, 2};
                     }},
        PromptChange{"activeTab", [](auto &p) { p.presentation.activeStepIndex = 1; }},
        PromptChange{"mechanism", [](auto &p) { p.presentation.mechanism = InteractionMechanism::arrowNavigate; }},
        PromptChange{"preview", [](auto &p) { p.presentation.selectedChoicePreview = "preview"; }},
        PromptChange{"colourEscapes", [](auto &p) { p.title = "\x1B[1mWhich\x1B[0m target?"; }},
        PromptChange{"indentation", [](auto &p) { p.body = "    Deploy step"; }},
        PromptChange{"lineBreaks", [](auto &p) { p.choices[0].description = "safe\ndefault"; }},
        PromptChange{"runsOfSpaces", [](auto &p) { p.steps[1].label = " Target  "; }},
        PromptChange{"diffTextSpacing",
                     [](auto &p) { std::get<InteractionDiffEvidence>(*p.contentEvidence).lines[2].text = "  same"; }},
        PromptChange{"header", [](auto &p) { p.header = "Deploy"; }},
        PromptChange{"capabilities", [](auto &p) { p.capabilities = {InteractionCapability::deny}; }},
        PromptChange{"revision", [](auto &p) { p.evidence.paneRevision = 99; }},
        PromptChange{"capturedText", [](auto &p) { p.evidence.capturedText = "other"; }},
        PromptChange{"confidence", [](auto &p) { p.evidence.confidence = InteractionConfidence::inferred; }},
        PromptChange{"provider", [](auto &p) { p.evidence.providerID = "generic-screen"; }},
        PromptChange{"userPromptContext", [](auto &p) { p.userPromptContext = "deploy it"; }},
        PromptChange{"safetyState", [](auto &p) { p.safetyState = InteractionSafetyState::stale; }}),
    testName);

TEST(InteractionFingerprintTest, PresentationChangesStillMakeUnequalPrompts)
{
    // Equality is stricter than the fingerprint: it compares safety state and capabilities too.
    // Code that needs to know whether it is the same question should therefore compare
    // fingerprints.
    PendingInteraction changed = richPrompt();
    changed.safetyState = InteractionSafetyState::settled;
    EXPECT_NE(changed, richPrompt());
    // Starting again from a new prompt makes the capability the only difference in the second
    // check.
    changed = richPrompt();
    changed.capabilities.insert(InteractionCapability::deny);
    EXPECT_NE(changed, richPrompt());
    EXPECT_EQ(richPrompt(), richPrompt());
}

TEST(InteractionFingerprintTest, AbsentEmptyAndBlankReadAlike)
{
    // The body becomes "0:" in all three variants, since blank text normalises to nothing.
    PendingInteraction absent = workedExample();
    absent.body = std::nullopt;
    PendingInteraction empty = absent;
    empty.body = "";
    PendingInteraction blank = absent;
    blank.body = " \n\t ";
    EXPECT_EQ(empty.fingerprint(), absent.fingerprint());
    EXPECT_EQ(blank.fingerprint(), absent.fingerprint());

    PendingInteraction bareProgress = absent;
    // A progress record without numbers writes the same three empty parts as no record, so its
    // mere presence is not visible in the hash.
    bareProgress.progress =
        InteractionProgress{.current = std::nullopt, .total = std::nullopt, .unanswered = std::nullopt};
    EXPECT_EQ(bareProgress.fingerprint(), absent.fingerprint());

    PendingInteraction noEnvironment = absent;
    // The environment follows the same rule inside command evidence: absent and "" both give "0:".
    noEnvironment.contentEvidence =
        InteractionCommandEvidence{.environment = std::nullopt, .reason = std::nullopt, .command = "ls"};
    PendingInteraction emptyEnvironment = absent;
    emptyEnvironment.contentEvidence =
        InteractionCommandEvidence{.environment = "", .reason = std::nullopt, .command = "ls"};
    EXPECT_EQ(emptyEnvironment.fingerprint(), noEnvironment.fingerprint());
}

// The counterpart of FingerprintKeptTest: each edit alters something the fingerprint reads, so
// treating the result as the same prompt would be wrong.
class FingerprintChangedTest : public ::testing::TestWithParam<PromptChange> {};

TEST_P(FingerprintChangedTest, ChangesTheFingerprint)
{
    const PendingInteraction base = richPrompt();
    PendingInteraction changed = base;
    GetParam().apply(changed);
    EXPECT_NE(changed.fingerprint(), base.fingerprint());
}

// The trailing-space entries prove that pane ID, interaction ID and keys are not normalised:
// "2:p1" becomes "3:p1 ". Swapping choices changes the hash because order counts. Giving the last
// diff line a number turns its "0:" into "2:13".
INSTANTIATE_TEST_SUITE_P(
    Changes, FingerprintChangedTest,
    ::testing::Values(
        PromptChange{"paneTrailingSpace", [](auto &p) { p.paneID += " "; }},
        PromptChange{"interactionIDTrailingSpace", [](auto &p) { *p.interactionID += " "; }},
        PromptChange{"interactionIDAbsent", [](auto &p) { p.interactionID = std::nullopt; }},
        PromptChange{"shortcutKeyTrailingSpace", [](auto &p) { p.choices[0].shortcutKeys[1] += " "; }},
        PromptChange{"kind", [](auto &p) { p.kind = InteractionKind::reviewSubmit; }},
        PromptChange{"title", [](auto &p) { p.title = "Which target now?"; }},
        PromptChange{"body", [](auto &p) { p.body = std::nullopt; }},
        PromptChange{"progressCurrent", [](auto &p) { p.progress->current = 3; }},
        PromptChange{"progressAbsent", [](auto &p) { p.progress = std::nullopt; }},
        PromptChange{"stepAnswered", [](auto &p) { p.steps[1].isAnswered = true; }},
        PromptChange{"stepSubmit", [](auto &p) { p.steps[0].isSubmit = true; }},
        PromptChange{"choiceOrder", [](auto &p) { std::swap(p.choices[0], p.choices[1]); }},
        PromptChange{"choiceAdded", [](auto &p) { p.choices.push_back(option("Later")); }},
        PromptChange{"choiceRemoved", [](auto &p) { p.choices.pop_back(); }},
        PromptChange{"choiceKind", [](auto &p) { p.choices[1].kind = InteractionChoiceKind::cancel; }},
        PromptChange{"draftTyped", [](auto &p) { *p.choices[2].draft += "s"; }},
        PromptChange{"descriptionChanged", [](auto &p) { p.choices[0].description = "safe"; }},
        PromptChange{"diffLineText", [](auto &p) {
            std::get<InteractionDiffEvidence>(*p.contentEvidence).lines[0].text = "older";
        }},
        PromptChange{"diffLineKind", [](auto &p) {
            std::get<InteractionDiffEvidence>(*p.contentEvidence).lines[2].kind = InteractionDiffLineKind::addition;
        }},
        PromptChange{"diffLineNumber", [](auto &p) {
            std::get<InteractionDiffEvidence>(*p.contentEvidence).lines[2].lineNumber = 13;
        }},
        PromptChange{"diffPath", [](auto &p) {
            std::get<InteractionDiffEvidence>(*p.contentEvidence).filePath = "src/other.sh";
        }},
        PromptChange{"contentRemoved", [](auto &p) { p.contentEvidence = std::nullopt; }},
        PromptChange{"commandInsteadOfDiff", [](auto &p) {
            // The command repeats the diff's path as its text, so the evidence kinds must be told
            // apart by more than that shared string.
            p.contentEvidence = InteractionCommandEvidence{
                .environment = std::nullopt, .reason = std::nullopt, .command = "src/deploy.sh"};
        }}),
    testName);

TEST(InteractionFingerprintTest, SeparatorsInsideTextsCannotForgeParts)
{
    // Joined naively with "|" both would read "a|b|c".
    PendingInteraction first = workedExample();
    // With lengths the two prompts give "3:a|b|1:c" and "1:a|3:b|c", so the separators inside the
    // texts do not act as part boundaries.
    first.title = "a|b";
    first.body = "c";
    PendingInteraction second = workedExample();
    second.title = "a";
    second.body = "b|c";
    EXPECT_NE(first.fingerprint(), second.fingerprint());

    // A label that spells out a framed part of its own.
    PendingInteraction third = workedExample();
    // Here the title itself contains "|0:", which looks like the end of one part and an empty next
    // one. The framed results are "4:a|0:|0:" and "1:a|3:|0:", and they differ.
    third.title = "a|0:";
    third.body = std::nullopt;
    PendingInteraction fourth = workedExample();
    fourth.title = "a";
    fourth.body = "|0:";
    EXPECT_NE(third.fingerprint(), fourth.fingerprint());
}

TEST(InteractionFingerprintTest, HashesAsItsText)
{
    const InteractionFingerprint fingerprint{"abc"};
    // The hash is that of the wrapped string, which agrees with equality on the same text, as
    // unordered containers require.
    EXPECT_EQ(std::hash<InteractionFingerprint>{}(fingerprint), std::hash<std::string>{}("abc"));
    EXPECT_EQ(fingerprint, InteractionFingerprint{"abc"});
    EXPECT_NE(fingerprint, InteractionFingerprint{"abd"});
}
