/*
 * Turns the session registry and herdr's reports into the plain values that the diagnostics
 * section draws. A snapshot of local sessions and stuck panes is read first; the session list is
 * then joined with the reports by session id to give the health rows. The remaining functions
 * decide what accompanies an explained pane: an integration hint, a copyable command and a rules
 * line. Nothing here keeps state between calls.
 */
#include "VelquinApp/SettingsWindow/HerdrDiagnosticsState.h"

#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Runtime/SessionRuntime.h"

#include <algorithm>

namespace velquin {

// Copies all it needs, so the result stays valid when sessions come or go afterwards.
DiagnosticsSessions DiagnosticsSessions::read(const SessionRegistry *registry)
{
    DiagnosticsSessions sessions;
    if (registry == nullptr)
        return sessions;
    for (const SessionRuntime *runtime : registry->runtimes()) {
        const SessionDescriptor &descriptor = runtime->descriptor();
        if (descriptor.isRemote())
            continue;
        sessions.locals.push_back(LocalSession{descriptor.id(), descriptor.name(), descriptor.label()});
        const StateStore &store = runtime->store();
        for (const auto &[paneID, pane] : store.panes()) {
            // A pane without an agent has no detection to be stuck, so its unknown status does not
            // count.
            if (!pane.agent || store.derivedStatus(paneID) != RollupStatus::unknown)
                continue;
            sessions.unknownPanes.push_back(
                UnknownPane{AgentRef{descriptor.id(), paneID}, descriptor.name(), descriptor.label(), pane.title});
        }
    }
    // Sorted once over all sessions, so the section's row limit cuts the list at a steady place.
    sortPanes(sessions.unknownPanes);
    return sessions;
}

void DiagnosticsSessions::sortPanes(std::vector<UnknownPane> &panes)
{
    // The ids compare as text, not as numbers: of two ids that differ only in ending with "p10"
    // and "p2", the "p10" one comes first.
    std::stable_sort(panes.begin(), panes.end(),
                     [](const UnknownPane &lhs, const UnknownPane &rhs) { return lhs.ref.id() < rhs.ref.id(); });
}

namespace HerdrDiagnosticsState {

// The first matching test wins, so the order is a ranking. The report's fields are optional, and
// one that is missing does not count against herdr, except serverRunning, without which nothing
// can be said.
std::string healthTitle(const HerdrStatusReport &report)
{
    if (!report.serverRunning)
        return "Unknown";
    if (!*report.serverRunning)
        return "Not running";
    if (report.compatible == false)
        return "Incompatible";
    // Differing protocol numbers outweigh the compatible flag: with client 3 and server 4 the
    // result is "Incompatible" even if compatible is true.
    if (report.clientProtocol && report.serverProtocol && *report.clientProtocol != *report.serverProtocol)
        return "Incompatible";
    if (report.restartNeeded == true)
        return "Restart needed";
    return "Healthy";
}

namespace {

HealthRow healthRow(std::string sessionID, std::string title, const HerdrStatusReport &report)
{
    HealthRow row;
    row.sessionID = std::move(sessionID);
    row.title = std::move(title);
    row.health = healthTitle(report);
    row.healthy = row.health == "Healthy";
    row.summary = report.versionSummary() + " · " + report.protocolSummary();
    // The warning follows the report's flags and not the title, so a "Not running" row can carry
    // one too.
    if (report.compatible == false)
        row.warning = "Client and server protocols are incompatible. Update herdr before debugging agent detection.";
    else if (report.restartNeeded == true)
        row.warning = "herdr reports that its server needs a restart.";
    return row;
}

} // namespace

std::vector<HealthRow> healthRows(const DiagnosticsSessions &sessions,
                                  const std::map<std::string, HerdrStatusReport> &reports)
{
    std::vector<HealthRow> rows;
    if (sessions.locals.empty()) {
        if (const auto found = reports.find("local:default"); found != reports.end())
            rows.push_back(healthRow(found->first, "Local herdr", found->second));
        return rows;
    }
    for (const DiagnosticsSessions::LocalSession &session : sessions.locals) {
        // A session without a report gets no row rather than an empty one.
        if (const auto found = reports.find(session.id); found != reports.end())
            rows.push_back(healthRow(session.id, session.label, found->second));
    }
    return rows;
}

std::optional<HerdrIntegrationReport> integrationHint(const HerdrAgentExplanation &explanation,
                                                      const std::vector<HerdrIntegrationReport> &integrations)
{
    if (!explanation.agent)
        return std::nullopt;
    const auto found = std::find_if(integrations.begin(), integrations.end(), [&](const HerdrIntegrationReport &entry) {
        return entry.agent == *explanation.agent;
    });
    // Callers rely on a returned hint having an install command.
    if (found == integrations.end() || !found->installCommand())
        return std::nullopt;
    return *found;
}

bool offersCopyFix(std::string_view agent)
{
    // Letters are compared as ASCII ranges, so the result does not depend on the locale.
    const auto plain = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    };
    // A leading dash would make the name read as an option. "my-agent_2.0" passes; "-x", "a b" and
    // an empty name do not.
    return !agent.empty() && agent.front() != '-' && std::all_of(agent.begin(), agent.end(), plain);
}

std::optional<std::string> rulesLine(const HerdrAgentExplanation &explanation)
{
    // A version without a source gives no line.
    if (!explanation.manifestSource)
        return std::nullopt;
    std::string line = "Rules: " + *explanation.manifestSource;
    if (explanation.manifestVersion)
        line += " (" + *explanation.manifestVersion + ")";
    return line;
}

} // namespace HerdrDiagnosticsState

} // namespace velquin
