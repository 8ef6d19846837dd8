#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velquin::test {

// A real OpenSSH server on 127.0.0.1 for one test, started by the test itself: fresh host and
// user keys, `sshd -D -f <generated config>` on a free port, stream-local forwarding allowed,
// public-key login only, for the user running the tests. Clients reach it through generated
// wrappers that run `ssh -F <generated config>` with a known_hosts file holding the server's key,
// so host keys are checked strictly and nothing of the user's own ssh setup is read.
//
// Everything lives in a private folder under /run when we are root (sshd's StrictModes accepts its
// modes there), else under /tmp with StrictModes off in this test-only config. The destructor
// ends sshd and every process it started, and removes the folder.
class SSHServerFixture {
public:
    struct Options {
        // Put before the usual folders on the PATH of every session on the server.
        std::vector<std::string> pathFolders;
    };

    // The host alias both client configurations define.
    static constexpr const char *target = "velquin-test";

    // Why no server can run on this machine, or "" when one can.
    static std::string unavailableReason();

    // Throws std::runtime_error (with sshd's log) when the server cannot be brought up.
    explicit SSHServerFixture(Options options = {});
    ~SSHServerFixture();
    SSHServerFixture(const SSHServerFixture &) = delete;
    SSHServerFixture &operator=(const SSHServerFixture &) = delete;

    // An executable to use as the ssh path: logs in with the authorized key.
    const std::string &sshPath() const { return m_sshPath; }
    // The same, offering only a key the server does not accept.
    const std::string &refusedSSHPath() const { return m_refusedSSHPath; }
    std::uint16_t port() const { return m_port; }
    const std::string &folder() const { return m_folder; }
    std::string serverLog() const;

    // SIGKILL to sshd and to every process it started (the per-connection servers too), as if the
    // machine had gone away; returns once they are gone.
    void kill();

private:
    void start();
    void writeClientSide();

    Options m_options;
    std::string m_folder;
    std::string m_sshPath;
    std::string m_refusedSSHPath;
    std::uint16_t m_port = 0;
    pid_t m_serverPID = -1;
};

// Every process started (directly or not) by `ancestor` whose command name is `name` (any name
// when empty), zombies included.
std::vector<pid_t> descendantProcesses(pid_t ancestor, const std::string &name = {});

} // namespace velquin::test
