#pragma once

#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/Sessions/HerdrAgentExplanation.h"
#include "HerdrClient/Sessions/HerdrIntegrationReport.h"
#include "HerdrClient/Sessions/HerdrStatusReport.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class SessionRegistry;

// What the diagnostics section reads of the registry, copied into plain values. Remote sessions
// are never diagnosed, so only local ones appear.
struct DiagnosticsSessions {
    struct LocalSession {
        std::string id;
        std::string name;
        std::string label;
    };
    // A local pane whose agent herdr named but whose rolled-up status is unknown.
    struct UnknownPane {
        AgentRef ref;
        std::string sessionName;
        std::string sessionLabel;
        std::optional<std::string> title;
    };

    std::vector<LocalSession> locals;      // in the registry's order
    std::vector<UnknownPane> unknownPanes; // by ref.id(), ascending

    // Null reads as no registry: no session, no pane.
    static DiagnosticsSessions read(const SessionRegistry *registry);
    static void sortPanes(std::vector<UnknownPane> &panes);
};

// One session's health as its row shows it.
struct HealthRow {
    std::string sessionID;
    std::string title;
    std::string health;   // healthTitle of the report
    bool healthy = false; // exactly "Healthy"
    std::string summary;  // versions and protocols
    std::optional<std::string> warning;

    friend bool operator==(const HealthRow &, const HealthRow &) = default;
};

namespace HerdrDiagnosticsState {

// "Unknown", "Not running", "Incompatible", "Restart needed" or "Healthy".
std::string healthTitle(const HerdrStatusReport &report);

// The rows of the local sessions that have a report; without local sessions, the default
// session's report as "Local herdr".
std::vector<HealthRow> healthRows(const DiagnosticsSessions &sessions,
                                  const std::map<std::string, HerdrStatusReport> &reports);

// The integration of the explained agent, when herdr reports it in a state other than current.
std::optional<HerdrIntegrationReport> integrationHint(const HerdrAgentExplanation &explanation,
                                                      const std::vector<HerdrIntegrationReport> &integrations);

// Whether the agent's install command may be offered for copying: a plain agent name, so the
// command pasted into a shell is one word after "install".
bool offersCopyFix(std::string_view agent);

// "Rules: <source> (<version>)", when herdr named the rules' source.
std::optional<std::string> rulesLine(const HerdrAgentExplanation &explanation);

} // namespace HerdrDiagnosticsState

} // namespace velquin
