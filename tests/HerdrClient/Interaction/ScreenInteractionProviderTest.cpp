#include "HerdrClient/Interaction/ScreenInteractionProvider.h"

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/State/HardFloorClassifier.h"
#include "HerdrClient/Support/Text/BoundedLines.h"
#include "support/AwaitTask.h"
#include "support/HerdrStandIn.h"
#include "support/PromptPrinting.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedRequestSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velquin {
namespace {

// The background colour comes after a separate foreground sequence here, while the Scope tab below
// carries a background alone. Both forms have to count as a highlight.
const std::string highlightedTests = "\x1b[38;2;255;255;255m\x1b[48;2;55;65;85m \u25A1 Tests \x1b[0m";
const std::string highlightedScope = "\x1b[48;2;55;65;85m \u2612 Scope \x1b[0m";
// Only Tests is highlighted among the four tabs, so the current tab label read from this bar is
// "Tests", although Scope comes first.
const std::string tabBar = " \u2190  \u2612 Scope " + highlightedTests + " \u25A1 Rollout  \u2714 Submit  \u2192";

// Builds the prompt the provider should return by running the registry on the same texts, without
// any request or bounding of lines. The tab label comes from the provider's own function, so its
// literal values are pinned separately, in the wizard test and in the table of tab bars.
PendingInteraction expectedParse(std::string paneID, std::optional<std::string> agentID, std::string detection,
                                 std::optional<std::string> visible, std::optional<std::uint64_t> revision)
{
    std::optional<std::string> label;
    // The label has to be taken before the visible text is moved into the input below. With no
    // visible text it stays unset, which is not the same as an empty label.
    if (visible)
        label = ScreenInteractionProvider::currentTabLabel(*visible);
    const ScreenAdapterInput input{.paneID = std::move(paneID),
                                   .agentID = std::move(agentID),
                                   .detectionText = std::move(detection),
                                   .visibleANSIText = std::move(visible),
                                   .paneRevision = revision,
                                   .currentTabLabel = std::move(label)};
    return ScreenAdapterRegistry::standard().parse(input);
}

TEST(ScreenInteractionProvider, ReadsStyledVisibleThenDetectionAndParsesWithTheAgentsAdapter)
{
    test::HerdrStandIn standIn;
    const std::string detection = test::loadScreenFixture("screens/claude/wizard-question.txt");
    const std::string visible = test::loadScreenFixture("screens/claude/wizard-question.ansi.txt");
    standIn.setPaneText("%3", "detection", detection);
    standIn.setPaneText("%3", "visible", visible, "ansi");
    auto client = std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(standIn.socketPath()), 5.0);
    ScreenInteractionProvider provider(client, PromptClassifier(ScreenAdapterRegistry::standard()));

    const PendingInteraction read = test::awaitTask(provider.interaction("%3", "claude", 42));

    std::vector<std::string> wire;
    for (const auto &request : standIn.receivedRequests())
        wire.push_back(request.method + " " + request.params.serialized() + " id=" + request.id.serialized());
    // The visible read asks for ansi with strip_ansi false, as the tab highlight exists only in
    // the escape codes; the detection read asks for neither. Both requests carry id "1", so only
    // their place in the list tells them apart. The revision 42 is not sent: it goes straight into
    // the prompt.
    EXPECT_EQ(wire, (std::vector<std::string>{
                        R"(pane.read {"format":"ansi","pane_id":"%3","source":"visible","strip_ansi":false} id="1")",
                        R"(pane.read {"pane_id":"%3","source":"detection"} id="1")",
                    }));
    // A literal check of the label, as the comparison on the next line uses the same function on
    // both sides.
    EXPECT_EQ(ScreenInteractionProvider::currentTabLabel(visible), "Tests");
    EXPECT_EQ(read, expectedParse("%3", "claude", detection, visible, 42));
    EXPECT_EQ(read.evidence.providerID, "claude-screen");
    EXPECT_EQ(read.kind, InteractionKind::question);
}

TEST(ScreenInteractionProvider, UnclaimedAgentFallsBackToTheGenericAdapter)
{
    auto sender = std::make_shared<test::ScriptedRequestSender>();
    // Answers the visible read; the reply queued after it answers the detection read. The two
    // texts differ, so a swap would show in the comparison.
    sender->answer("pane.read",
                   JSONValue::object({{"read", JSONValue::object({{"text", "$ ls"}, {"format", "ansi"}})}}));
    sender->answer("pane.read", JSONValue::object({{"read", JSONValue::object({{"text", "$ ls\nREADME\n"}})}}));
    ScreenInteractionProvider provider(sender, PromptClassifier(ScreenAdapterRegistry::standard()));
    const PendingInteraction read = test::awaitTask(provider.interaction("%1", "aider", std::nullopt));
    EXPECT_EQ(read, expectedParse("%1", "aider", "$ ls\nREADME\n", "$ ls", std::nullopt));
    // No adapter of the registry claims "aider", so the prompt names the registry's fallback as
    // its source.
    EXPECT_EQ(read.evidence.providerID, ScreenAdapterRegistry::standard().fallback().adapterID());
}

TEST(ScreenInteractionProvider, UnreadableDetectionFails)
{
    struct Case {
        const char *name;
        JSONValue reply;
    };
    // Each reply arrives without a transport error but yields no text: a missing member at either
    // level, a number in place of a string, or a value that is no object at all. They all have to
    // end in the same error.
    const Case cases[] = {
        {"no read member", JSONValue::object({{"text", "x"}})},
        {"read without text", JSONValue::object({{"read", JSONValue::object({{"source", "detection"}})}})},
        {"text of the wrong type", JSONValue::object({{"read", JSONValue::object({{"text", 3}})}})},
        {"not an object", JSONValue("read")},
        {"null", JSONValue()},
    };
    // A long styled screen sends the reading to the provider's pool, whose failure comes back the same.
    for (const std::string &visible : {std::string("x"), std::string(200'000, 'x')}) {
        for (const auto &testCase : cases) {
            SCOPED_TRACE(std::string(testCase.name) + (visible.size() > 1 ? ", long visible screen" : ""));
            auto sender = std::make_shared<test::ScriptedRequestSender>();
            // The visible read succeeds in each case, so the failure can come only from the
            // detection reply queued next.
            sender->answer("pane.read", JSONValue::object({{"read", JSONValue::object({{"text", visible}})}}));
            sender->answer("pane.read", testCase.reply);
            ScreenInteractionProvider provider(sender, PromptClassifier(ScreenAdapterRegistry::standard()));
            try {
                test::awaitTask(provider.interaction("%9", "claude", 1));
                ADD_FAILURE() << "read succeeded";
            } catch (const InteractionProviderError &error) {
                EXPECT_EQ(error, InteractionProviderError::unreadablePane("%9"));
                // The pane id appears quoted in the message, so this text is pinned as well as the
                // error's value.
                EXPECT_EQ(std::string(error.what()), R"(unreadablePane(paneID: "%9"))");
            }
            // Two requests mean that the unreadable detection reply is not asked for again.
            EXPECT_EQ(sender->requests().size(), 2u);
        }
    }
}

TEST(ScreenInteractionProvider, DetectionRequestFailurePassesUnchanged)
{
    auto sender = std::make_shared<test::ScriptedRequestSender>();
    // This refusal answers the visible read and does not stop the provider from going on to the
    // detection read, whose refusal is the one that reaches the caller.
    sender->fail("pane.read", HerdrError::api("pane_not_found", "pane not found: %9"));
    sender->fail("pane.read", HerdrError::api("pane_not_found", "pane not found: %9"));
    ScreenInteractionProvider provider(sender, PromptClassifier(ScreenAdapterRegistry::standard()));
    try {
        test::awaitTask(provider.interaction("%9", std::nullopt, std::nullopt));
        // Reached only if nothing was thrown. An error of another type, such as
        // InteractionProviderError, would pass the catch below and fail the test as an uncaught
        // exception.
        ADD_FAILURE() << "read succeeded";
    } catch (const HerdrError &error) {
        EXPECT_EQ(error, HerdrError::api("pane_not_found", "pane not found: %9"));
    }
}

TEST(ScreenInteractionProvider, FailedOrUnusableVisibleReadParsesFromDetectionAlone)
{
    const std::string detection = test::loadScreenFixture("screens/claude/wizard-question.txt");
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "unusable");
        auto sender = std::make_shared<test::ScriptedRequestSender>();
        // Two ways to have no visible text: herdr refuses the request, or it answers with a read
        // object that has no text member. Both must give the same prompt.
        if (refused)
            sender->fail("pane.read", HerdrError::api("unsupported_format", "no ansi"));
        else
            sender->answer("pane.read", JSONValue::object({{"read", JSONValue::Object{}}}));
        sender->answer("pane.read", JSONValue::object({{"read", JSONValue::object({{"text", detection}})}}));
        ScreenInteractionProvider provider(sender, PromptClassifier(ScreenAdapterRegistry::standard()));
        const PendingInteraction read = test::awaitTask(provider.interaction("%3", "claude", 5));
        // The expected prompt is parsed with the visible text absent, so it has no tab label, but
        // it keeps the agent's adapter and the revision.
        EXPECT_EQ(read, expectedParse("%3", "claude", detection, std::nullopt, 5));
        EXPECT_EQ(sender->requests().size(), 2u);
    }
}

// A question of a megabyte on one line: the read hands on only what a card can show of it, so
// parsing stays cheap, and the fingerprint follows what is shown.
TEST(ScreenInteractionProvider, ARunawayLineIsBoundedBeforeParsingAndFingerprinting)
{
    const std::string screen = test::loadScreenFixture("screens/claude/ask-one-question.txt");
    const std::string asked = "Which database should the service use?";
    // The helper below replaces the question at the position found, and std::string::replace
    // throws when given npos, so a changed fixture stops the test here.
    ASSERT_NE(screen.find(asked), std::string::npos);
    const auto withQuestion = [&](const std::string &question) {
        std::string text = screen;
        text.replace(text.find(asked), asked.size(), question);
        return text;
    };
    // Gives the same text to both reads, so a long line passes through the visible path as well as
    // the detection path.
    const auto read = [](const std::string &detection) {
        auto sender = std::make_shared<test::ScriptedRequestSender>();
        sender->answer("pane.read", JSONValue::object({{"read", JSONValue::object({{"text", detection}})}}));
        sender->answer("pane.read", JSONValue::object({{"read", JSONValue::object({{"text", detection}})}}));
        ScreenInteractionProvider provider(sender, PromptClassifier(ScreenAdapterRegistry::standard()));
        return test::awaitTask(provider.interaction("%3", "claude", 1));
    };
    // The opening words take 15 bytes, so the run of q fills indexes 15 to 1000014 and the
    // question mark follows it. The two indexes changed further down, 500 and 900000, therefore
    // both fall inside the run and leave the length as it is.
    const std::string runaway = "Which database " + std::string(1'000'000, 'q') + "?";
    const PendingInteraction huge = read(withQuestion(runaway));

    // Still the prompt with its choices, its question cut to what fits a card.
    EXPECT_EQ(huge.kind, InteractionKind::question);
    EXPECT_EQ(huge.choices.size(), 3u);
    ASSERT_TRUE(huge.title.has_value());
    EXPECT_TRUE(huge.title->starts_with("Which database qqq"));
    EXPECT_TRUE(huge.title->ends_with("\u2026"));
    // The size counts bytes, and the closing ellipsis alone takes three in UTF-8. The limit is
    // loose: it shows that the title was cut, not where.
    EXPECT_LT(huge.title->size(), 4000u);
    // Bounded the same way whether or not herdr bounds it first.
    EXPECT_EQ(huge, read(text::boundedLines(withQuestion(runaway))));

    // A change where the card shows the question changes the fingerprint; one far past it does not,
    // as nothing shown changed.
    std::string changedEarly = runaway;
    // Near enough to the start to lie in the part of the question that survives the cut.
    changedEarly[500] = 'Q';
    std::string changedLate = runaway;
    // Far behind the cut, so both screens are the same once bounded.
    changedLate[900'000] = 'Q';
    EXPECT_NE(read(withQuestion(changedEarly)).fingerprint(), huge.fingerprint());
    EXPECT_EQ(read(withQuestion(changedLate)).fingerprint(), huge.fingerprint());
}

// The standard Claude reader, noting whether it ran on the thread that made it.
class ThreadNotingAdapter final : public ScreenAdapter {
public:
    ThreadNotingAdapter() : m_claude(ScreenAdapterRegistry::standard().byAgentID().at("claude")) {}
    // Reporting Claude's own ids lets a registry select this adapter for the agent "claude" and
    // keeps the provider id equal to that of the standard reading, which the comparison of whole
    // prompts needs.
    const std::string &adapterID() const override { return m_claude->adapterID(); }
    const std::set<std::string> &agentIDs() const override { return m_claude->agentIDs(); }
    PendingInteraction parse(const ScreenAdapterInput &input) const override
    {
        // Noted before the real parse, so the flag is set even if that throws. The method is
        // const, hence the mutable member.
        m_parsedOnMakingThread = std::this_thread::get_id() == m_makingThread;
        return m_claude->parse(input);
    }
    // Also false when nothing was parsed yet, so it says something only once the prompt has come
    // back.
    bool parsedOnMakingThread() const { return m_parsedOnMakingThread.load(); }

private:
    ScreenAdapterRegistry::AdapterPointer m_claude;
    // Taken when the object is built, so the adapter has to be made on the thread whose use is
    // being tested, here the test's own.
    std::thread::id m_makingThread = std::this_thread::get_id();
    // Atomic because parse may write it on a pool thread while the test reads it from its own.
    mutable std::atomic<bool> m_parsedOnMakingThread = false;
};

// A pane of a megabyte, Claude's Bash approval under a long build log or with a command of that
// many lines inside it: the text work runs away from the main thread, and the card gets the same
// prompt and the same cut notices as from a read done there.
TEST(ScreenInteractionProvider, ALongPaneIsReadOffTheMainThreadToTheSamePromptAndNotices)
{
    const std::string screen = test::loadScreenFixture("screens/claude/bash-approval-120x40.txt");
    const std::string command = " echo velquin-ran > ran.txt\n";
    // The first run of three rule glyphs marks where the approval dialog begins. Text inserted at
    // this position lands above the dialog, as history.
    const std::size_t dialog = screen.find("\u2500\u2500\u2500");
    ASSERT_NE(dialog, std::string::npos);
    // The command's last occurrence must lie below that rule; otherwise the lines added after it
    // would land in the history and not inside the dialog.
    ASSERT_GT(screen.rfind(command), dialog);
    std::string log;
    // Numbered lines make each one distinct. The loop stops with the first line that brings the
    // log to a million bytes, so the size is slightly above that.
    for (int line = 0; log.size() < 1'000'000; ++line)
        log += "ok " + std::to_string(line) + "\n";
    std::string historyAbove = screen;
    historyAbove.insert(dialog, log);
    std::string longCommand = screen;
    std::string commandLines;
    for (int line = 0; commandLines.size() < 1'000'000; ++line)
        commandLines += " echo " + std::to_string(line) + "\n";
    // Inserted right behind the command's own line, so the added lines read as its continuation
    // and the choices stay below them.
    longCommand.insert(longCommand.rfind(command) + command.size(), commandLines);

    // The registry holds this one adapter and no fallback, so the prompt can come only from the
    // adapter whose thread is noted.
    const auto read = [](const std::string &detection, std::shared_ptr<const ThreadNotingAdapter> adapter) {
        auto sender = std::make_shared<test::ScriptedRequestSender>();
        sender->answer("pane.read", JSONValue::object({{"read", JSONValue::object({{"text", ""}})}}));
        sender->answer("pane.read", JSONValue::object({{"read", JSONValue::object({{"text", detection}})}}));
        ScreenInteractionProvider provider(sender, PromptClassifier(ScreenAdapterRegistry({adapter}, nullptr)));
        return test::awaitTask(provider.interaction("%3", "claude", 7));
    };
    // What a read on the main thread makes of the pane: its bounded text parsed there.
    const auto readHere = [](const std::string &pane) {
        const text::BoundedText bounded = text::boundedLinesCounted(pane);
        PendingInteraction prompt = expectedParse("%3", "claude", bounded.text, "", 7);
        // The adapter sees only the bounded text and cannot tell that lines were dropped, so the
        // notice is set from the count, as the provider's result is expected to carry it.
        prompt.evidence.cutAbove = bounded.linesLeftOut > 0;
        return prompt;
    };

    // The baseline: the same dialog with nothing added, short enough that no line is left out.
    const auto small = read(screen, std::make_shared<ThreadNotingAdapter>());
    EXPECT_FALSE(small.evidence.cutAbove);
    ASSERT_EQ(small.kind, InteractionKind::approval);

    {
        SCOPED_TRACE("history above");
        auto adapter = std::make_shared<ThreadNotingAdapter>();
        const PendingInteraction prompt = read(historyAbove, adapter);
        EXPECT_FALSE(adapter->parsedOnMakingThread());
        EXPECT_EQ(prompt, readHere(historyAbove));
        // The whole dialog was read: the card shows what it shows for the screen alone, and can
        // be answered by the same fingerprint.
        EXPECT_TRUE(prompt.evidence.cutAbove);
        EXPECT_EQ(prompt.title, small.title);
        EXPECT_EQ(prompt.choices, small.choices);
        EXPECT_EQ(prompt.contentEvidence, small.contentEvidence);
        // The two prompts differ in cutAbove and still share a fingerprint, so the notice is no
        // part of it. An answer prepared for one is accepted for the other.
        EXPECT_EQ(prompt.fingerprint(), small.fingerprint());
        // Lines were cut, but only above the dialog, so the notice alone must not hold the
        // approval back.
        EXPECT_FALSE(HardFloor::classify(prompt, std::nullopt, "project"));
    }
    {
        SCOPED_TRACE("command inside");
        auto adapter = std::make_shared<ThreadNotingAdapter>();
        const PendingInteraction prompt = read(longCommand, adapter);
        EXPECT_FALSE(adapter->parsedOnMakingThread());
        EXPECT_EQ(prompt, readHere(longCommand));
        // The read's bound cut the command's start away: the card says so and holds the approval
        // back from a tap.
        EXPECT_TRUE(prompt.evidence.cutAbove);
        // The bound drops lines from the top and keeps the end of the pane, so the choices under
        // the long command survive although its first lines do not.
        EXPECT_EQ(prompt.choices, small.choices);
        // The same notice as in the history case now gives a verdict, since the cut went through
        // the dialog itself. Where the cut falls decides, not that there was one.
        const std::optional<HardFloorVerdict> verdict = HardFloor::classify(prompt, std::nullopt, "project");
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->category, HardFloorVerdict::Category::unseen);
        EXPECT_EQ(verdict->rule, "its start was not read");
    }
}

TEST(ScreenInteractionProvider, CurrentTabLabelTakesTheLowestTabBarWithAHighlight)
{
    const std::string scopeBar = " \u2190  " + highlightedScope + " \u25A1 Tests  \u2714 Submit  \u2192";
    // No tab has a background here, so this bar names no current tab, and the search has to go on
    // to the bar above it.
    const std::string plainBar = " \u2190  \u2612 Scope \u25A1 Tests  \u2714 Submit  \u2192";
    struct Case {
        const char *name;
        std::string text;
        std::optional<std::string> label;
    };
    // With the Scope bar above the Tests bar the answer is "Tests", as the lower one wins; with
    // the plain bar below the Scope bar it is "Scope". A highlight next to Submit is not enough
    // without a box glyph. The last two cases repeat the second of these layouts with other line
    // ends, which must neither hide a bar nor leak into the label.
    const Case cases[] = {
        {"one tab bar", "Question\n" + tabBar + "\n\n 1. Yes", "Tests"},
        {"the lower of two wins", scopeBar + "\n" + tabBar + "\n", "Tests"},
        {"a lower bar without highlight passes upwards", scopeBar + "\n" + plainBar, "Scope"},
        {"Submit without a box glyph is no candidate", "\x1b[48;2;1;2;3m Tests \x1b[0m  Submit \u2713\n", std::nullopt},
        {"no tab bar", "just text\n", std::nullopt},
        {"unanswered tabs drawn as ballot boxes",
         test::loadScreenFixture("screens/claude/wizard-ballot-question.ansi.txt"), "Region"},
        {"CR LF line ends", "Q\r\n" + scopeBar + "\r\n" + plainBar + "\r\n", "Scope"},
        {"lone CR line ends", scopeBar + "\r" + plainBar + "\r", "Scope"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(ScreenInteractionProvider::currentTabLabel(testCase.text), testCase.label) << testCase.name;
}

} // namespace
} // namespace velquin
