#pragma once

// Shared values for the tables of the setup steps' builders: a home folder, check rows written as
// one line each, and reports as the probe would give them.

#include "HerdrClient/Sessions/HerdrSetupReport.h"
#include "VelquinApp/Onboarding/SetupStepContent.h"

#include <ostream>
#include <string>
#include <vector>

namespace velquin::test {

inline std::string homeShortened(const std::string &path)
{
    const std::string home = "/home/ada/";
    return path.rfind(home, 0) == 0 ? "~/" + path.substr(home.size()) : path;
}

inline std::string markText(const OBCheckIcon &icon)
{
    switch (icon.kind) {
    case OBCheckIcon::Kind::number: return std::to_string(icon.value);
    case OBCheckIcon::Kind::ok: return "ok";
    case OBCheckIcon::Kind::bad: return "bad";
    case OBCheckIcon::Kind::wait: return "wait";
    case OBCheckIcon::Kind::notChecked: return "not checked";
    }
    return "?";
}

// "ok | herdr CLI | ~/bin/herdr": the mark, the key and the value's runs run together; a
// placeholder bar reads "▬".
inline std::vector<std::string> rowLines(const std::vector<CheckRowContent> &rows)
{
    std::vector<std::string> lines;
    for (const CheckRowContent &row : rows)
        lines.push_back(markText(row.icon) + " | " + row.key + " | " +
                        (row.value.placeholder ? std::string("\u25ac") : row.value.joined()));
    return lines;
}

inline SessionDescriptor session(const std::string &name, bool isDefault = false)
{
    return SessionDescriptor{SessionDescriptor::Kind::local(name), "/home/ada/.config/herdr/sessions/" + name + ".sock",
                             isDefault, true};
}

inline HerdrSetupReport herdrReport(HerdrSetupReport::Outcome outcome, std::optional<std::string> cliPath,
                                    std::vector<SessionDescriptor> sessions, std::optional<HerdrPingInfo> ping)
{
    HerdrSetupReport report;
    report.outcome = outcome;
    report.cliPath = std::move(cliPath);
    report.defaultSocketPath = "/home/ada/.config/herdr/herdr.sock";
    report.sessions = std::move(sessions);
    report.ping = std::move(ping);
    return report;
}

} // namespace velquin::test
