// The herdr step's builder: title, lede, check rows and the block below them for every phase and
// outcome of the herdr check, the session picker, and the way on when no local herdr is usable.

#include "StepStateTestValues.h"

#include "VelquinApp/Onboarding/HerdrStepState.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velquin {
namespace {

using namespace test;
using Outcome = HerdrSetupReport::Outcome;
using testing::ElementsAre;

// Each test fills a HerdrStepInput, passes it to herdrStepState and compares the returned state
// with literal text, so a changed word in the builder fails here. A report goes in through
// checked(), which wraps it in a finished phase, while input() supplies fixed callbacks. The
// parameterized table compares header, rows and the kind of block below them for five outcomes.
// The single tests after it change a few input fields, often reusing one input for several phases,
// and look at what follows from them.
const std::string cli = "/home/ada/.local/bin/herdr";

// Sets just the phase and the two callbacks. The picker and skip fields keep their defaults, and
// the chooseSessions case of the table relies on that: it expects no block below the rows,
// although two sessions are running.
HerdrStepInput input(HerdrCheckPhase phase)
{
    HerdrStepInput in;
    in.herdr = std::move(phase);
    in.abbreviatingHome = &homeShortened;
    // With no summary to show, a ready report gets the row "wait | Agents visible | connecting…".
    // A test that needs a real summary replaces this callback.
    in.agentSummary = [](const std::optional<std::string> &) { return std::nullopt; };
    return in;
}

// Takes the report by value and moves it on, so the table test can pass its const parameter and
// keep it unchanged.
HerdrStepInput checked(HerdrSetupReport report) { return input(HerdrCheckPhase::checked(std::move(report))); }

// One line of the outcome table. The rows are the complete expected list in display order, written
// as "state | label | value", the form rowLines gives.
struct OutcomeCase {
    // Becomes the suffix of the generated test name, so it has to be unique in the table and made
    // of letters, digits or underscores, as GoogleTest demands.
    const char *name;
    HerdrSetupReport report;
    std::string title;
    std::string lede;
    std::vector<std::string> rows;
    HerdrStepExtra::Kind extra;
};

class HerdrStepOutcomeTest : public testing::TestWithParam<OutcomeCase> {};

TEST_P(HerdrStepOutcomeTest, ShowsTheChecksOfTheReport)
{
    const OutcomeCase &c = GetParam();
    const HerdrStepState state = herdrStepState(checked(c.report));
    EXPECT_EQ(state.header.eyebrow, "Step 1 of 5");
    EXPECT_EQ(state.header.tag, "Required");
    EXPECT_TRUE(state.header.required);
    EXPECT_EQ(state.header.title, c.title);
    EXPECT_EQ(state.header.lede, c.lede);
    // Compares whole vectors, so a missing, extra or reordered row fails. This matters for
    // chooseSessions, which shows two rows where the other outcomes show four.
    EXPECT_EQ(rowLines(state.checks), c.rows);
    EXPECT_EQ(state.extra.kind, c.extra);
}

// The outcome is part of each report and is not worked out from the version here; the numbers mark
// the edge the texts speak of, with protocol 16 under ready and 15 under tooOld. Cases with
// missing values pin the fallbacks: an empty session list shows as "default", with the socket
// ~/.config/herdr/herdr.sock when ready, and a ping without version or protocol reads "herdr
// (version unknown)".
INSTANTIATE_TEST_SUITE_P(
    Outcomes, HerdrStepOutcomeTest,
    testing::Values(
        OutcomeCase{"readyWithoutSummary",
                    herdrReport(Outcome::ready, cli, {session("main", true)}, HerdrPingInfo("0.8.1", 17)),
                    "herdr is running. Velquin can see it.",
                    "Velquin talks to herdr through its local socket. It never starts or stops herdr.",
                    {"ok | herdr CLI | ~/.local/bin/herdr",
                     "ok | Session | main \u00b7 ~/.config/herdr/sessions/main.sock",
                     "ok | Version | herdr 0.8.1 \u00b7 protocol 17  (needs 0.7.4 \u00b7 16 or newer)",
                     "wait | Agents visible | connecting\u2026"},
                    HerdrStepExtra::Kind::none},
        OutcomeCase{"readyWithNoSessionListed",
                    herdrReport(Outcome::ready, cli, {}, HerdrPingInfo("0.8.1", 16)),
                    "herdr is running. Velquin can see it.",
                    "Velquin talks to herdr through its local socket. It never starts or stops herdr.",
                    {"ok | herdr CLI | ~/.local/bin/herdr", "ok | Session | default \u00b7 ~/.config/herdr/herdr.sock",
                     "ok | Version | herdr 0.8.1 \u00b7 protocol 16  (needs 0.7.4 \u00b7 16 or newer)",
                     "wait | Agents visible | connecting\u2026"},
                    HerdrStepExtra::Kind::none},
        OutcomeCase{"notInstalled",
                    herdrReport(Outcome::notInstalled, std::nullopt, {}, std::nullopt),
                    "herdr is not installed on this computer.",
                    "Velquin shows agents that run inside herdr, so it needs herdr first.",
                    {"bad | herdr CLI | not found on PATH", "bad | Session | no socket at ~/.config/herdr/herdr.sock",
                     "not checked | Version | not checked", "not checked | Agents visible | not checked"},
                    HerdrStepExtra::Kind::installGuide},
        OutcomeCase{"notRunning",
                    herdrReport(Outcome::notRunning, cli, {}, std::nullopt),
                    "herdr is installed, but no session is running.",
                    "Start herdr in any terminal. Velquin finds it within 10 seconds.",
                    {"ok | herdr CLI | ~/.local/bin/herdr", "bad | Session | no running server (socket missing)",
                     "not checked | Version | not checked", "not checked | Agents visible | not checked"},
                    HerdrStepExtra::Kind::startCommand},
        OutcomeCase{"tooOldProtocol",
                    herdrReport(Outcome::tooOld, cli, {session("work")}, HerdrPingInfo("0.6.0", 15)),
                    "This herdr is too old for Velquin.",
                    "Velquin needs herdr 0.7.4 (protocol 16) or newer. Your sessions keep running while you update.",
                    {"ok | herdr CLI | ~/.local/bin/herdr", "ok | Session | work",
                     "bad | Version | herdr 0.6.0 \u00b7 protocol 15", "not checked | Agents visible | not checked"},
                    HerdrStepExtra::Kind::updateHerdr},
        OutcomeCase{"tooOldWithoutProtocolOrSession",
                    herdrReport(Outcome::tooOld, std::nullopt, {}, HerdrPingInfo(std::nullopt, std::nullopt)),
                    "This herdr is too old for Velquin.",
                    "Velquin needs herdr 0.7.4 (protocol 16) or newer. Your sessions keep running while you update.",
                    {"bad | herdr CLI | not found on PATH", "ok | Session | default",
                     "bad | Version | herdr (version unknown)", "not checked | Agents visible | not checked"},
                    HerdrStepExtra::Kind::updateHerdr},
        OutcomeCase{"chooseSessions",
                    herdrReport(Outcome::chooseSessions, cli, {session("default", true), session("night")},
                                HerdrPingInfo("0.8.1", 17)),
                    "Two herdr sessions are running.",
                    "Pick which ones to watch. You can change this later in Setup & permissions.",
                    {"ok | herdr CLI | ~/.local/bin/herdr", "ok | Version | herdr 0.8.1 \u00b7 protocol 17"},
                    HerdrStepExtra::Kind::none}),
    [](const testing::TestParamInfo<OutcomeCase> &info) { return std::string(info.param.name); });

// A check that has not begun and one that is under way must look the same, so the page does not
// jump when the check starts.
TEST(HerdrStepStateTest, BeforeAReportFourPlaceholderRowsWaitAndNothingIsBelow)
{
    for (const HerdrCheckPhase &phase : {HerdrCheckPhase::idle(), HerdrCheckPhase::checking()}) {
        const HerdrStepState state = herdrStepState(input(phase));
        EXPECT_EQ(state.header.title, "Looking for herdr\u2026");
        EXPECT_EQ(state.header.lede, "Three quick checks. Nothing is changed.");
        EXPECT_THAT(rowLines(state.checks), ElementsAre("wait | herdr CLI | \u25ac", "wait | Session | \u25ac",
                                                        "wait | Version | \u25ac", "wait | Agents visible | \u25ac"));
        EXPECT_EQ(state.extra.kind, HerdrStepExtra::Kind::none);
        EXPECT_EQ(state.skipHint, std::nullopt);
    }
}

// The number opens a title, so small counts are spelled with a capital: 9 gives "Nine" and 10 is
// the first to give digits.
TEST(HerdrStepStateTest, TheSessionCountIsAWordUpToNineThenDigits)
{
    const std::vector<std::pair<std::size_t, std::string>> cases{{0, "Zero"}, {1, "One"}, {2, "Two"},
                                                                 {9, "Nine"}, {10, "10"}, {12, "12"}};
    for (const auto &[number, text] : cases)
        EXPECT_EQ(HerdrStepTexts::count(number), text) << number;

    // Runs a count past nine through the whole builder: twelve sessions, s0 to s11, must give a
    // title that starts with "12".
    std::vector<SessionDescriptor> twelve;
    for (int n = 0; n < 12; ++n)
        twelve.push_back(session("s" + std::to_string(n)));
    HerdrStepInput in = checked(herdrReport(Outcome::chooseSessions, cli, twelve, HerdrPingInfo("0.8.1", 17)));
    EXPECT_EQ(herdrStepState(in).header.title, "12 herdr sessions are running.");
}

// The callback records what it is asked, which shows the name the builder passes as well as the
// row it makes from the answer.
TEST(HerdrStepStateTest, AgentsVisibleAsksForTheFirstSessionOrForAnyWhenNoneIsListed)
{
    std::vector<std::optional<std::string>> asked;
    HerdrStepInput in = checked(herdrReport(Outcome::ready, cli, {session("main")}, HerdrPingInfo("0.8.1", 17)));
    // Holds a reference to the local vector, which is declared before the input and so outlives
    // the callback stored in it.
    in.agentSummary = [&asked](const std::optional<std::string> &name) -> std::optional<std::string> {
        asked.push_back(name);
        return "2 lead agents, 1 worker in 4 panes";
    };
    EXPECT_EQ(rowLines(herdrStepState(in).checks).back(), "ok | Agents visible | 2 lead agents, 1 worker in 4 panes");
    // Replaces the report but keeps the recording callback, so the second build adds to the same
    // vector.
    in.herdr = HerdrCheckPhase::checked(herdrReport(Outcome::ready, cli, {}, HerdrPingInfo("0.8.1", 17)));
    (void)herdrStepState(in);
    // Two entries for two builds: the builder asks once each time, first for "main", then with
    // nullopt because no session is listed.
    EXPECT_THAT(asked, ElementsAre(std::optional<std::string>("main"), std::nullopt));
}

// Covers the picker under two outcomes, several sessions to choose from and a single one under the
// ready checks.
TEST(HerdrStepStateTest, ThePickerListsEverySessionWithItsSwitchAndSummary)
{
    HerdrStepInput in = checked(herdrReport(Outcome::chooseSessions, cli, {session("default", true), session("night")},
                                            HerdrPingInfo("0.8.1", 17)));
    // This flag brings up the picker; the same two sessions without it give no block in the
    // outcome table.
    in.showsSessionPicker = true;
    // The switches follow this list. "default" is not in it and shows off, while "night" shows on.
    in.watchedSessions = {"night"};
    // The return type is spelled out because the two returns, a string literal and nullopt, would
    // not deduce to one type. The missing summary for "night" becomes an empty text in its row.
    in.agentSummary = [](const std::optional<std::string> &name) -> std::optional<std::string> {
        if (name == "default")
            return "1 lead agent, 0 workers in 1 pane";
        return std::nullopt;
    };
    const HerdrStepState state = herdrStepState(in);
    ASSERT_EQ(state.extra.kind, HerdrStepExtra::Kind::sessionPicker);
    EXPECT_THAT(state.extra.sessions,
                ElementsAre(SessionPickerRow{"default", "~/.config/herdr/sessions/default.sock",
                                             "1 lead agent, 0 workers in 1 pane", false},
                            SessionPickerRow{"night", "~/.config/herdr/sessions/night.sock", "", true}));

    // One running session the user ignored before stays choosable under the ready checks.
    in.herdr =
        HerdrCheckPhase::checked(herdrReport(Outcome::ready, cli, {session("solo")}, HerdrPingInfo("0.8.1", 17)));
    in.watchedSessions = {};
    const HerdrStepState single = herdrStepState(in);
    EXPECT_EQ(single.header.title, "herdr is running. Velquin can see it.");
    // Stops the test on a wrong kind, before the next check reaches for the first session.
    ASSERT_EQ(single.extra.kind, HerdrStepExtra::Kind::sessionPicker);
    EXPECT_FALSE(single.extra.sessions.at(0).watched);
}

// One input passes through three failed outcomes and then a ready one; just the phase and the skip
// flag change between builds.
TEST(HerdrStepStateTest, TheBlocksUnderAFailedCheckSayWhatToDo)
{
    HerdrStepInput in = checked(herdrReport(Outcome::notInstalled, std::nullopt, {}, std::nullopt));
    // Stays on for the three failed outcomes below; the hint itself is checked for the first.
    in.offersSkip = true;
    const HerdrStepState missing = herdrStepState(in);
    EXPECT_EQ(missing.extra.title, "Install herdr");
    // No web address is known for herdr: the sentence names none and no button opens a guess.
    EXPECT_EQ(missing.extra.text,
              "Follow herdr\u2019s install guide, start herdr in your terminal, then press Check again.");
    EXPECT_EQ(missing.extra.action, std::nullopt);
    EXPECT_TRUE(missing.skipHint.has_value()) << "herdr may run only on other machines";

    in.herdr = HerdrCheckPhase::checked(herdrReport(Outcome::notRunning, cli, {}, std::nullopt));
    const HerdrStepState stopped = herdrStepState(in);
    EXPECT_EQ(stopped.extra.command, "herdr");
    EXPECT_EQ(stopped.extra.action, OnboardingAction::copyHerdrCommand);

    in.herdr = HerdrCheckPhase::checked(herdrReport(Outcome::tooOld, cli, {}, HerdrPingInfo("0.6.0", 15)));
    const HerdrStepState old = herdrStepState(in);
    EXPECT_EQ(old.extra.title, "Update herdr, then come back");
    EXPECT_EQ(old.extra.text, "Use the same way you installed it. Velquin does not update herdr for you.");

    // With the offer withdrawn and herdr ready, no hint may remain.
    in.offersSkip = false;
    in.herdr = HerdrCheckPhase::checked(herdrReport(Outcome::ready, cli, {}, HerdrPingInfo("0.8.1", 17)));
    EXPECT_EQ(herdrStepState(in).skipHint, std::nullopt);
}

} // namespace
} // namespace velquin
