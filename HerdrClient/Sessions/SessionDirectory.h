#pragma once

#include "HerdrClient/Sessions/CommandOutput.h"
#include "HerdrClient/Sessions/CommandRunning.h"
#include "HerdrClient/Sessions/SessionDescriptor.h"
#include "HerdrClient/Support/VelquinError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Asks herdr's command-line tool which sessions exist, here or on a host reached over ssh, and
// turns its listing into descriptors. Runs programs only through the injected runner; keeps no
// state between calls. Every call blocks its thread while the child runs: call it from a pool.
class SessionDirectory {
public:
    // A listing that could not be made or read.
    class Failure : public VelquinError {
    public:
        enum class Kind { executableNotFound, invalidSSHTarget, commandFailed, malformedOutput };

        // "Couldn't find the <name> command. Check that it's installed."
        static Failure executableNotFound(std::string name);
        // "Invalid SSH target: <target>"
        static Failure invalidSSHTarget(std::string target);
        // The message alone.
        static Failure commandFailed(std::int32_t status, std::string message);
        // "Unexpected session list output: <detail>"
        static Failure malformedOutput(std::string detail);

        // The user-facing sentence (also what()).
        std::string description() const { return what(); }

        friend bool operator==(const Failure &lhs, const Failure &rhs);

        Kind kind;
        // The command name, the target, the message or the detail, by kind.
        std::string text;
        std::int32_t status = 0; // commandFailed only

    private:
        Failure(Kind kind, std::string text, std::int32_t status);
    };

    // The shell text that finds herdr on a remote host and runs its listing there.
    static constexpr std::string_view remoteFinderScript =
        "for c in herdr \"$HOME/.local/bin/herdr\" /opt/homebrew/bin/herdr /usr/local/bin/herdr "
        "\"$HOME/.cargo/bin/herdr\" \"$HOME/.nix-profile/bin/herdr\"; do if command -v \"$c\" >/dev/null 2>&1; "
        "then exec \"$c\" session list --json; fi; done; echo \"herdr not found on remote PATH\" >&2; exit 127";

    // `privateFolder`: where the discovery control path lives; absent means the process's private
    // runtime folder, prepared at each remote listing.
    SessionDirectory(std::shared_ptr<CommandRunning> runner, std::optional<std::string> herdrPath,
                     std::optional<std::string> sshPath, std::optional<std::string> privateFolder = std::nullopt);

    // herdr "session" "list" "--json" on this machine. Throws Failure, or the runner's error unchanged.
    std::vector<SessionDescriptor> localSessions() const;
    // The same listing on `target` through ssh. Throws Failure, RuntimeFolderError, or the runner's
    // error unchanged.
    std::vector<SessionDescriptor> remoteSessions(const std::string &target) const;

    // One finished listing as descriptors; `target` absent means it came from this machine.
    // Throws Failure.
    static std::vector<SessionDescriptor> decode(const CommandOutput &output, const std::optional<std::string> &target);

    // The whole ssh argument list of a remote listing (12 texts). The finder runs under "sh -c",
    // whatever the remote login shell is.
    static std::vector<std::string> sshArguments(const std::string &target, const std::string &privateFolder);

    // The socket herdr's own tools would reach from `environment` when it names one
    // (HERDR_SOCKET_PATH, else HERDR_SESSION); none when it names none or an impossible session.
    static std::optional<std::string>
    environmentSocketPath(const std::map<std::string, std::string, std::less<>> &environment);
    // Where a watcher looks when the listing names no running local session: the session the
    // environment names, as herdr's own tools reach it. Absent by default.
    const std::optional<std::string> &fallbackSocketPath() const { return m_fallbackSocketPath; }
    void setFallbackSocketPath(std::optional<std::string> path) { m_fallbackSocketPath = std::move(path); }

    const std::optional<std::string> &herdrPath() const { return m_herdrPath; }
    const std::optional<std::string> &sshPath() const { return m_sshPath; }

private:
    std::shared_ptr<CommandRunning> m_runner;
    std::optional<std::string> m_herdrPath;
    std::optional<std::string> m_sshPath;
    std::optional<std::string> m_privateFolder;
    std::optional<std::string> m_fallbackSocketPath;
};

} // namespace velquin
