#pragma once

#include "HerdrClient/Protocol/SocketPath.h"
#include "VelquinApp/Settings/LoginItemControlling.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velquin {

// Launch at login as an XDG autostart entry, "$XDG_CONFIG_HOME/autostart/velquin.desktop" (or
// "~/.config/autostart"), that starts this program. The entry is written atomically; a failure to
// write or remove it is one line in the system log and nothing more.
class XDGAutostartLoginItem final : public LoginItemControlling {
public:
    enum class Status { off, on };
    using Logger = std::function<void(const std::string &line)>;

    // `executable` is the program the entry starts; `log` defaults to syslog.
    XDGAutostartLoginItem(std::filesystem::path entryPath, std::string executable, Logger log = {});

    static std::filesystem::path defaultEntryPath(const SocketPath::Environment &environment);

    void setEnabled(bool enabled) override;
    Status status() const;
    const std::filesystem::path &entryPath() const { return m_entryPath; }

    // The entry's whole text.
    static std::string entryText(const std::string &executable);
    // One argument as an Exec value needs it: quoted when it holds a reserved character, with
    // '"', '`', '$' and '\' escaped inside the quotes, '%' doubled, and the string escapes of the
    // key file (backslash, newline, tab, carriage return) applied on top.
    static std::string execArgument(std::string_view argument);

private:
    std::filesystem::path m_entryPath;
    std::string m_executable;
    Logger m_log;
};

} // namespace velquin
