// The diagnostics section's decisions: a report's health, which health rows show, the stuck panes'
// order, the integration hint and when its install command may be copied.
#include "VelquinApp/SettingsWindow/HerdrDiagnosticsState.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace velquin;

namespace {

// An argument left out stays nullopt, meaning that herdr did not report that field, which is not
// the same as false. Order matters at the call sites: running, compatible, client protocol, server
// protocol, restart.
HerdrStatusReport report(std::optional<bool> running, std::optional<bool> compatible = std::nullopt,
                         std::optional<std::int64_t> client = std::nullopt,
                         std::optional<std::int64_t> server = std::nullopt, std::optional<bool> restart = std::nullopt)
{
    HerdrStatusReport result;
    result.serverRunning = running;
    result.compatible = compatible;
    result.clientProtocol = client;
    result.serverProtocol = server;
    result.restartNeeded = restart;
    return result;
}

struct HealthCase {
    const char *name;
    HerdrStatusReport report;
    std::string title;
    // The sentence under the title, or nullopt where the row shows none.
    std::optional<std::string> warning;
};

// Prints the case's name when a test fails, instead of the bytes of the struct.
void PrintTo(const HealthCase &c, std::ostream *out) { *out << c.name; }

class HealthTable : public testing::TestWithParam<HealthCase> {};

const std::string incompatible =
    "Client and server protocols are incompatible. Update herdr before debugging agent detection.";
const std::string restart = "herdr reports that its server needs a restart.";

TEST_P(HealthTable, TitleAndWarning)
{
    const HealthCase &c = GetParam();
    EXPECT_EQ(HerdrDiagnosticsState::healthTitle(c.report), c.title);
    DiagnosticsSessions none;
    // With no local sessions, the report under "local:default" yields exactly one row. That lets
    // the table check the warning and the healthy flag through the same function the section's
    // rows come from.
    const auto rows = HerdrDiagnosticsState::healthRows(none, {{"local:default", c.report}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].warning, c.warning);
    // Ties the flag to the title, so a row can never be marked healthy under another title in
    // these cases.
    EXPECT_EQ(rows[0].healthy, c.title == "Healthy");
}

// The cases fix the order of precedence: unknown running state, then not running, incompatible,
// restart needed, healthy. Title and warning are chosen separately: protocols 16 and 17 without
// the flag give the title "Incompatible" but no warning, while a false flag gives the warning even
// when the title is "Unknown". A single known protocol is not compared, so 3 against nothing stays
// healthy.
INSTANTIATE_TEST_SUITE_P(
    Cases, HealthTable,
    testing::Values(
        HealthCase{"RunningUnknownWinsOverAll", report(std::nullopt, false, 1, 2, true), "Unknown", incompatible},
        HealthCase{"NotRunning", report(false), "Not running", std::nullopt},
        HealthCase{"IncompatibleFlag", report(true, false), "Incompatible", incompatible},
        HealthCase{"ProtocolsDifferWithoutFlag", report(true, std::nullopt, 16, 17), "Incompatible", std::nullopt},
        HealthCase{"IncompatibleAndRestartShowsOneSentence", report(true, false, 3, 3, true), "Incompatible",
                   incompatible},
        HealthCase{"RestartNeeded", report(true, true, 3, 3, true), "Restart needed", restart},
        HealthCase{"OneProtocolMissingIsHealthy", report(true, std::nullopt, 3), "Healthy", std::nullopt},
        HealthCase{"Healthy", report(true, true, 3, 3, false), "Healthy", std::nullopt}),
    [](const testing::TestParamInfo<HealthCase> &info) { return info.param.name; });

TEST(HerdrDiagnosticsStateTest, HealthRowsFollowTheLocalSessions)
{
    // Only versions are set and no protocol numbers, which is why the summary below ends in
    // "protocol unavailable".
    HerdrStatusReport healthy = report(true, true);
    healthy.clientVersion = "0.5.1";
    healthy.serverVersion = "0.5.0";
    const std::map<std::string, HerdrStatusReport> reports{{"local:default", healthy}, {"local:work", healthy}};

    DiagnosticsSessions none;
    // The report of "work" is in the map as well but gets no row: without local sessions only the
    // default one counts.
    const auto alone = HerdrDiagnosticsState::healthRows(none, reports);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].title, "Local herdr");
    EXPECT_EQ(alone[0].summary, "client 0.5.1 · server 0.5.0 · protocol unavailable");

    // With local sessions the default report shows only when a session has that id, under its label.
    DiagnosticsSessions sessions;
    // Each side has an entry the other lacks: "local:idle" has no report, and the report of
    // "local:default" has no session. Neither makes a row, which leaves "work" alone.
    sessions.locals = {{"local:work", "work", "work"}, {"local:idle", "idle", "idle"}};
    const auto rows = HerdrDiagnosticsState::healthRows(sessions, reports);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sessionID, "local:work");
    EXPECT_EQ(rows[0].title, "work");
}

TEST(HerdrDiagnosticsStateTest, StuckPanesSortByTheirWholeIdText)
{
    std::vector<DiagnosticsSessions::UnknownPane> panes{{{"local:work", "9"}, "work", "work", std::nullopt},
                                                        {{"local:default", "2"}, "default", "default", std::nullopt},
                                                        {{"local:work", "10"}, "work", "work", std::nullopt}};
    // Sorts in place by the text of session and pane id together. "local:work/10" comes before
    // "local:work/9" because the character 1 sorts before 9; the numbers are not compared as
    // numbers.
    DiagnosticsSessions::sortPanes(panes);
    std::vector<std::string> ids;
    for (const auto &pane : panes)
        ids.push_back(pane.ref.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"local:default/2", "local:work/10", "local:work/9"}));
}

// `detail` is the text shown to the user, while `state` alone decides whether there is a hint.
HerdrIntegrationReport integration(std::string agent, HerdrIntegrationReport::State state, std::string detail)
{
    HerdrIntegrationReport result;
    result.agent = std::move(agent);
    result.state = state;
    result.detail = std::move(detail);
    return result;
}

TEST(HerdrDiagnosticsStateTest, TheHintNeedsAnIntegrationThatIsNotCurrent)
{
    using IState = HerdrIntegrationReport::State;
    // "pi" is listed twice so that the test can tell which entry wins: the expected detail
    // "outdated (v2)" belongs to the first.
    const std::vector<HerdrIntegrationReport> integrations{integration("claude", IState::current, "current"),
                                                           integration("pi", IState::outdated, "outdated (v2)"),
                                                           integration("pi", IState::notInstalled, "second pi")};
    HerdrAgentExplanation explanation;
    // An explanation that names no agent cannot be matched to an integration.
    EXPECT_EQ(HerdrDiagnosticsState::integrationHint(explanation, integrations), std::nullopt);
    explanation.agent = "claude";
    EXPECT_EQ(HerdrDiagnosticsState::integrationHint(explanation, integrations), std::nullopt);
    // Names are compared with case, so "Pi" does not find "pi".
    explanation.agent = "Pi";
    EXPECT_EQ(HerdrDiagnosticsState::integrationHint(explanation, integrations), std::nullopt);
    explanation.agent = "pi";
    const auto hint = HerdrDiagnosticsState::integrationHint(explanation, integrations);
    ASSERT_TRUE(hint.has_value());
    EXPECT_EQ(hint->detail, "outdated (v2)");
    // The command is put together from the agent's name, which is why the next test limits the
    // names it may be copied for.
    EXPECT_EQ(hint->installCommand(), "herdr integration install pi");
    EXPECT_EQ(HerdrDiagnosticsState::integrationHint(explanation, {}), std::nullopt);
}

TEST(HerdrDiagnosticsStateTest, OnlyAPlainAgentNameOffersItsCommandForCopying)
{
    // Letters, digits, hyphen, underscore and dot are accepted, with capitals allowed.
    for (const char *plain : {"pi", "claude-code", "open_code.2", "A9"})
        EXPECT_TRUE(HerdrDiagnosticsState::offersCopyFix(plain)) << plain;
    // Each name breaks the rule in its own way: empty, a leading hyphen that would read as an
    // option, a space, shell syntax, a slash, a letter outside ASCII. "pi\n" makes sure that the
    // whole text is checked, not just the part before a final newline.
    for (const char *unsafe : {"", "-x", "a b", "a;rm -rf ~", "$(id)", "pi\n", "a/b", "é"})
        EXPECT_FALSE(HerdrDiagnosticsState::offersCopyFix(unsafe)) << unsafe;
}

TEST(HerdrDiagnosticsStateTest, RulesLineNamesSourceAndVersion)
{
    HerdrAgentExplanation explanation;
    EXPECT_EQ(HerdrDiagnosticsState::rulesLine(explanation), std::nullopt);
    // A version without a source gives no line, as it would not say what it is the version of.
    explanation.manifestVersion = "7";
    EXPECT_EQ(HerdrDiagnosticsState::rulesLine(explanation), std::nullopt);
    explanation.manifestSource = "builtin";
    EXPECT_EQ(HerdrDiagnosticsState::rulesLine(explanation), "Rules: builtin (7)");
    // Once the version is gone the brackets go with it, so no empty pair is left behind the
    // source.
    explanation.manifestVersion.reset();
    EXPECT_EQ(HerdrDiagnosticsState::rulesLine(explanation), "Rules: builtin");
}

} // namespace
