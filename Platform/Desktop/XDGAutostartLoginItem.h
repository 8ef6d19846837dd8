#pragma once

#include "HerdrClient/Protocol/SocketPath.h"
#include "Platform/Desktop/LoginItemControlling.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// Launch at login as an XDG autostart entry, "$XDG_CONFIG_HOME/autostart/velquin.desktop" (or
// "~/.config/autostart"), that starts this program. The entry is written atomically; a failure to
// write or remove it is one line on standard error and in the system log, and nothing more.
class XDGAutostartLoginItem final : public LoginItemControlling {
public:
    enum class Status { off, on };
    using Logger = std::function<void(const std::string &line)>;

    // `executable` is the program the entry starts; `log` defaults to standard error and syslog.
    XDGAutostartLoginItem(std::filesystem::path entryPath, std::string executable, Logger log = {});

    static std::filesystem::path defaultEntryPath(const SocketPath::Environment &environment);
    // The program an entry should start: $APPIMAGE when it holds an absolute path (an AppImage's
    // running program lives in a temporary mount that is gone after the run), else `running`.
    static std::string programPath(const SocketPath::Environment &environment, std::string running);

    // Writing the entry also says problem() once on the log when there is one.
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return status() == Status::on; }
    // When the program's path holds "%" or "\": quoted as desktop entries require, but some
    // launchers refuse or mangle such an Exec line.
    std::optional<std::string> problem() const override;
    // Read from the file each time: on when the entry is a readable file whose [Desktop Entry]
    // Exec starts this program (arguments after it are the user's business) and that is not
    // Hidden=true; off otherwise, whoever changed it.
    Status status() const;
    const std::filesystem::path &entryPath() const { return m_entryPath; }
    const std::string &executable() const { return m_executable; }

    // The entry's whole text.
    static std::string entryText(const std::string &executable);
    // One argument as an Exec value needs it: quoted when it holds a reserved character, with
    // '"', '`', '$' and '\' escaped inside the quotes, '%' doubled, and the string escapes of the
    // key file (backslash, newline, tab, carriage return) applied on top.
    static std::string execArgument(std::string_view argument);
    // The program an Exec value starts: its first argument with the key file's escapes, the
    // quoting and "%%" undone; none when the value holds no argument or an unfinished quote.
    static std::optional<std::string> execProgram(std::string_view value);

private:
    std::filesystem::path m_entryPath;
    std::string m_executable;
    Logger m_log;
};

} // namespace velquin
