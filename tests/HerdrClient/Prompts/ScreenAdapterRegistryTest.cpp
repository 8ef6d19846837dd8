#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "HerdrClient/Prompts/ClaudeScreenAdapter.h"
#include "HerdrClient/Prompts/CodexScreenAdapter.h"
#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Prompts/PiScreenAdapter.h"

#include "support/PromptPrinting.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace velquin;

namespace {

// The revision is unsigned here but signed in the expected evidence, which is why large values get
// a test of their own. Leaving it out means absent, which is different from passing 0.
ScreenAdapterInput input(std::optional<std::string> agent, std::string screen,
                         std::optional<std::uint64_t> revision = std::nullopt)
{
    return ScreenAdapterInput{
        .paneID = "%3",
        .agentID = std::move(agent),
        .detectionText = std::move(screen),
        .visibleANSIText = std::nullopt,
        .paneRevision = revision,
        .currentTabLabel = std::nullopt,
    };
}

// The generic reading, written out field by field.
PendingInteraction genericResult(std::optional<std::string> agent, std::string text,
                                 std::optional<std::int64_t> revision = std::nullopt)
{
    // The text fills both body and capturedText, so it is copied, while the agent is used once and
    // can be moved. Nothing is normalised here: a caller must pass text that already has LF line
    // ends. The pane id has to match the one set by input().
    return PendingInteraction{
        .paneID = "%3",
        .interactionID = std::nullopt,
        .kind = InteractionKind::unknown,
        .title = std::nullopt,
        .header = std::nullopt,
        .body = text,
        .progress = std::nullopt,
        .choices = {},
        .steps = {},
        .presentation =
            InteractionPresentation(std::nullopt, {}, std::nullopt, InteractionMechanism::manual, std::nullopt),
        .capabilities = {InteractionCapability::manualTerminal},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::screen,
                                        .providerID = "generic-screen",
                                        .agentID = std::move(agent),
                                        .paneRevision = revision,
                                        .confidence = InteractionConfidence::fallback,
                                        .capturedText = text},
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

// An adapter that claims names and marks what it parsed with its own id.
class NamedAdapter final : public ScreenAdapter {
public:
    // The arguments are taken by value and moved into the members. adapterID() and agentIDs() then
    // return references to those members, which stay valid only as long as the adapter lives.
    NamedAdapter(std::string id, std::set<std::string> names) : id_(std::move(id)), names_(std::move(names)) {}
    const std::string &adapterID() const override { return id_; }
    const std::set<std::string> &agentIDs() const override { return names_; }
    PendingInteraction parse(const ScreenAdapterInput &input) const override
    {
        // Starting from the generic reading leaves the provider id as the single difference, so a
        // registry test can tell who parsed the screen without needing a real prompt.
        PendingInteraction result = GenericScreenAdapter().parse(input);
        result.evidence.providerID = id_;
        return result;
    }

private:
    std::string id_;
    std::set<std::string> names_;
};

// Returns the base type as a shared pointer to const, the form in which these tests hand adapters
// to a registry.
std::shared_ptr<const ScreenAdapter> named(std::string id, std::set<std::string> names)
{
    return std::make_shared<const NamedAdapter>(std::move(id), std::move(names));
}

// ---- generic adapter ---------------------------------------------------------------------

TEST(GenericScreenAdapterTest, WrapsTheWholeScreenForTheTerminal)
{
    const GenericScreenAdapter adapter;
    EXPECT_EQ(adapter.adapterID(), "generic-screen");
    EXPECT_TRUE(adapter.agentIDs().empty());
    // Leading spaces and both trailing newlines must survive, since the expected value holds the
    // same untrimmed string. The next case shows that an empty screen yields an empty body, and
    // that the agent name is carried into the evidence although the adapter claims no names.
    EXPECT_EQ(adapter.parse(input(std::nullopt, "  $ make\n\n", 5)), genericResult(std::nullopt, "  $ make\n\n", 5));
    EXPECT_EQ(adapter.parse(input(std::string("opencode"), "")), genericResult(std::string("opencode"), ""));
}

TEST(GenericScreenAdapterTest, KeepsStylingLeadingSpacesAndTrailingBlankLines)
{
    // The fixture text serves as both input and expectation, so trimming it or stripping its
    // styling would break the equality.
    const std::string screen = test::loadScreenFixture("screens/generic/shell-styled.txt");
    EXPECT_EQ(GenericScreenAdapter().parse(input(std::nullopt, screen)), genericResult(std::nullopt, screen));
}

struct LineEndCase {
    const char *name;
    std::string screen;
    std::string normalised;
};

// GoogleTest finds this overload through the namespace of the type, so it must stay beside the
// struct. It prints the short name in place of the whole screen text.
void PrintTo(const LineEndCase &value, std::ostream *out) { *out << value.name; }

class GenericLineEndTest : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(GenericLineEndTest, TurnsCrLfAndLoneCrIntoLf)
{
    const PendingInteraction result = GenericScreenAdapter().parse(input(std::nullopt, GetParam().screen));
    // Both fields are checked because the normalised text has to reach the body and the captured
    // evidence alike.
    EXPECT_EQ(result.body, GetParam().normalised);
    EXPECT_EQ(result.evidence.capturedText, GetParam().normalised);
}

// In "crThenCrLf" the first CR stands alone and the second pairs with the LF, giving two line
// ends. Replacing each CR by itself would give three. The names become test name suffixes, so they
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, GenericLineEndTest,
                         ::testing::Values(LineEndCase{"mixed", "one\r\ntwo\rthree", "one\ntwo\nthree"},
                                           LineEndCase{"loneCr", "\r", "\n"},
                                           LineEndCase{"crThenCrLf", "\r\r\n", "\n\n"},
                                           LineEndCase{"lfOnly", "a\n\nb\n", "a\n\nb\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GenericScreenAdapterTest, RevisionBeyondSignedRangeIsAbsent)
{
    const GenericScreenAdapter adapter;
    // 9223372036854775808 is one more than the largest signed 64-bit value. It must come out as
    // absent, not wrap to a negative number, and the same holds for the unsigned maximum.
    EXPECT_EQ(adapter.parse(input(std::nullopt, "", 9223372036854775808ull)).evidence.paneRevision, std::nullopt);
    EXPECT_EQ(adapter.parse(input(std::nullopt, "", 18446744073709551615ull)).evidence.paneRevision, std::nullopt);
    // The largest signed value is still kept, and 0 is a real revision that must not be confused
    // with an absent one.
    EXPECT_EQ(adapter.parse(input(std::nullopt, "", 9223372036854775807ull)).evidence.paneRevision,
              9223372036854775807ll);
    EXPECT_EQ(adapter.parse(input(std::nullopt, "", 0)).evidence.paneRevision, 0);
}

// ---- registry ----------------------------------------------------------------------------

TEST(ScreenAdapterRegistryTest, SelectsByExactAgentName)
{
    // Both adapters claim "shared" to exercise a duplicate, and the fallback claims "pi" to show
    // that its names are not used for lookup.
    const ScreenAdapterRegistry registry({named("one", {"claude", "shared"}), named("two", {"shared", "codex"})},
                                         named("fallback", {"pi"}));
    const auto providerFor = [&registry](std::optional<std::string> agent) {
        return registry.parse(input(std::move(agent), "screen")).evidence.providerID;
    };
    EXPECT_EQ(providerFor(std::string("claude")), "one");
    EXPECT_EQ(providerFor(std::string("shared")), "one") << "the first adapter keeps a name";
    EXPECT_EQ(providerFor(std::string("codex")), "two");
    // Lookup neither folds case nor trims spaces, so "Claude" and " claude" both miss and go to
    // the fallback.
    EXPECT_EQ(providerFor(std::string("Claude")), "fallback");
    EXPECT_EQ(providerFor(std::string(" claude")), "fallback");
    EXPECT_EQ(providerFor(std::string("pi")), "fallback");
    EXPECT_EQ(providerFor(std::nullopt), "fallback");
    // The three entries are claude, shared and codex: the duplicate counts once and "pi" is left
    // out.
    EXPECT_EQ(registry.byAgentID().size(), 3u) << "the fallback's own names are not entered";
    EXPECT_EQ(registry.adapterID(std::nullopt), "fallback");
    EXPECT_EQ(registry.adapterID(std::string("shared")), "one");
}

TEST(ScreenAdapterRegistryTest, NullAdaptersAreSkippedAndANullFallbackIsGeneric)
{
    // The null comes first in the list, so the adapter after it must still be registered. With no
    // fallback given, an absent agent gets exactly the generic reading.
    const ScreenAdapterRegistry registry({nullptr, named("one", {"claude"})}, nullptr);
    EXPECT_EQ(registry.adapterID(std::string("claude")), "one");
    EXPECT_EQ(registry.parse(input(std::nullopt, "x")), genericResult(std::nullopt, "x"));
}

// ---- the standard registry ---------------------------------------------------------------

TEST(StandardScreenAdapterRegistryTest, MapsTheThreeFamilies)
{
    const ScreenAdapterRegistry &registry = ScreenAdapterRegistry::standard();
    EXPECT_EQ(registry.adapterID(std::string("claude")), "claude-screen");
    EXPECT_EQ(registry.adapterID(std::string("codex")), "codex-screen");
    EXPECT_EQ(registry.adapterID(std::string("pi")), "pi-screen");
    EXPECT_EQ(registry.adapterID(std::nullopt), "generic-screen");
    EXPECT_EQ(registry.adapterID(std::string("opencode")), "generic-screen");
    EXPECT_EQ(registry.adapterID(std::string("Claude")), "generic-screen");
    EXPECT_EQ(registry.byAgentID().size(), 3u);
    // Comparing addresses shows that repeated calls return the same object, not an equal copy.
    EXPECT_EQ(&ScreenAdapterRegistry::standard(), &registry);
}

const std::string claudePermission = "Do you want to proceed?\n"
                                     "\u276F 1. Yes\n"
                                     "  2. No\n"
                                     "Esc to cancel\n";

const std::string codexApproval = "  Would you like to run the following command?\n"
                                  "\n"
                                  "  $ cargo test\n"
                                  "\n"
                                  "\u203A 1. Yes, proceed (y)\n"
                                  "  2. Yes, and don't ask again for commands that start with `cargo test` (p)\n"
                                  "  3. No, and tell Codex what to do differently (esc)\n"
                                  "\n"
                                  "  Press enter to confirm or esc to cancel\n";

// Must stay above piQuestion, which reads it during start-up. Globals in one source file are
// initialised in the order they are written.
const std::string rule = "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500";

// The question sits between two rules, with ordinary agent output above the first one, so the
// sample covers a prompt that does not start at the top of the screen.
const std::string piQuestion = "Looked at the deploy scripts and the staging config first.\n"
                               "\n" +
                               rule +
                               "\nDeploy\n\nWhich target?\n\n"
                               "\u276F 1. Staging\n"
                               "   safe default\n"
                               "  2. Production\n"
                               "  3. Type something.\n" +
                               rule + "\nEnter to select \u00B7 Esc to cancel\n";

struct FamilyCase {
    const char *name;
    std::string agent;
    std::string screen;
    std::string providerID;
    // A separate instance from the one inside the registry, used to compute the expected result.
    std::shared_ptr<const ScreenAdapter> adapter;
};

void PrintTo(const FamilyCase &value, std::ostream *out) { *out << value.name; }

class StandardRegistryParseTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(StandardRegistryParseTest, GivesTheFamilyAdaptersResult)
{
    const ScreenAdapterInput prompt = input(GetParam().agent, GetParam().screen, 4);
    const PendingInteraction result = ScreenAdapterRegistry::standard().parse(prompt);
    EXPECT_EQ(result, GetParam().adapter->parse(prompt));
    // The equality above would also hold if both sides had fallen back to the generic reading.
    // Checking the provider id proves that the prompt was recognised.
    EXPECT_EQ(result.evidence.providerID, GetParam().providerID);

    // Without a prompt of its kind the family adapter answers with the generic reading.
    const ScreenAdapterInput plain = input(GetParam().agent, "$ ls\nsrc  tests\n", 4);
    // The provider here is "generic-screen" even though the registry maps this agent to its family
    // adapter. The id from adapterID() can therefore differ from the one in a parsed result.
    EXPECT_EQ(ScreenAdapterRegistry::standard().parse(plain), genericResult(GetParam().agent, "$ ls\nsrc  tests\n", 4));
}

INSTANTIATE_TEST_SUITE_P(Families, StandardRegistryParseTest,
                         ::testing::Values(FamilyCase{"claude", "claude", claudePermission, "claude-screen",
                                                      std::make_shared<const ClaudeScreenAdapter>()},
                                           FamilyCase{"codex", "codex", codexApproval, "codex-screen",
                                                      std::make_shared<const CodexScreenAdapter>()},
                                           FamilyCase{"pi", "pi", piQuestion, "pi-screen",
                                                      std::make_shared<const PiScreenAdapter>()}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StandardScreenAdapterRegistryTest, ConcurrentFirstUsesSeeOneRegistry)
{
    // Sized before any thread starts, so the vector never reallocates and each thread writes to
    // its own element without a lock.
    std::vector<const ScreenAdapterRegistry *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < seen.size(); ++index)
        threads.emplace_back([&seen, index] {
            // The index is captured by value because the loop variable changes while threads run.
            // Parsing straight away also uses the shared registry from several threads at once.
            seen[index] = &ScreenAdapterRegistry::standard();
            (void)seen[index]->parse(input(std::string("pi"), "plain"));
        });
    // All threads must be joined before the results are read, and before the vector they refer to
    // goes out of scope.
    for (std::thread &thread : threads)
        thread.join();
    for (const ScreenAdapterRegistry *registry : seen)
        EXPECT_EQ(registry, seen.front());
}

} // namespace
