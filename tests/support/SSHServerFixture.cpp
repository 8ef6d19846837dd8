#include "support/SSHServerFixture.h"

#include "support/FileContent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

extern char **environ;

namespace velquin::test {

namespace {

using namespace std::chrono_literals;

std::string findExecutable(const std::string &name, const std::vector<std::string> &extraFolders)
{
    std::vector<std::string> folders;
    if (const char *path = std::getenv("PATH")) {
        std::stringstream stream(path);
        std::string folder;
        while (std::getline(stream, folder, ':')) {
            if (!folder.empty())
                folders.push_back(folder);
        }
    }
    folders.insert(folders.end(), extraFolders.begin(), extraFolders.end());
    for (const std::string &folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
            return candidate;
    }
    return {};
}

std::string sshdBinary() { return findExecutable("sshd", {"/usr/sbin", "/usr/local/sbin", "/sbin"}); }
std::string sshBinary() { return findExecutable("ssh", {"/usr/bin", "/usr/local/bin"}); }
std::string sshKeygenBinary() { return findExecutable("ssh-keygen", {"/usr/bin", "/usr/local/bin"}); }

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::string &content, mode_t mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            throw std::runtime_error("ssh fixture: cannot write " + path);
    }
    if (::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("ssh fixture: cannot set the mode of " + path);
}

// Runs a tool to its end with standard input from /dev/null; throws when it fails.
void runTool(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("ssh fixture: cannot run " + arguments[0] + ": " + std::strerror(spawned));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("ssh fixture: " + arguments[0] + " failed");
}

std::uint16_t freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("ssh fixture: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("ssh fixture: cannot find a free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string userName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    if (entry == nullptr || entry->pw_name == nullptr)
        throw std::runtime_error("ssh fixture: the current user has no name");
    return entry->pw_name;
}

struct ProcessEntry {
    pid_t parent = 0;
    std::string name;
};

std::map<pid_t, ProcessEntry> processTable()
{
    std::map<pid_t, ProcessEntry> table;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (file.empty() || file.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = fileContent("/proc/" + file + "/stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        table[static_cast<pid_t>(std::stol(file))] = ProcessEntry{parent, stat.substr(open + 1, close - open - 1)};
    }
    return table;
}

bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

std::vector<pid_t> descendantProcesses(pid_t ancestor, const std::string &name)
{
    const auto table = processTable();
    std::set<pid_t> family{ancestor};
    // Parents come before children only by chance; repeat until nothing is added.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &[pid, entry] : table) {
            if (!family.contains(pid) && family.contains(entry.parent)) {
                family.insert(pid);
                grew = true;
            }
        }
    }
    std::vector<pid_t> found;
    for (const pid_t pid : family) {
        if (pid == ancestor)
            continue;
        const auto entry = table.find(pid);
        if (entry != table.end() && (name.empty() || entry->second.name == name))
            found.push_back(pid);
    }
    return found;
}

std::string SSHServerFixture::unavailableReason()
{
    if (sshdBinary().empty())
        return "no sshd binary on this machine (package openssh-server)";
    if (sshBinary().empty() || sshKeygenBinary().empty())
        return "no ssh or ssh-keygen binary on this machine (package openssh-client)";
    return {};
}

SSHServerFixture::SSHServerFixture(Options options) : m_options(std::move(options))
{
    const bool root = ::geteuid() == 0;
    std::string pattern = root && ::access("/run", W_OK) == 0 ? "/run/vq-sshd-XXXXXX" : "/tmp/vq-sshd-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("ssh fixture: cannot make a folder");
    m_folder = pattern;
    try {
        // sshd refuses to start as root without its privilege separation folder.
        if (root && ::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("ssh fixture: cannot create /run/sshd");
        const std::string keygen = sshKeygenBinary();
        for (const char *key : {"host_key", "user_key", "refused_key"})
            runTool({keygen, "-q", "-t", "ed25519", "-N", "", "-C", key, "-f", m_folder + "/" + key});
        writeFile(m_folder + "/authorized_keys", readFile(m_folder + "/user_key.pub"), 0600);
        start();
        writeClientSide();
    } catch (...) {
        kill();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        throw;
    }
}

SSHServerFixture::~SSHServerFixture()
{
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string SSHServerFixture::serverLog() const { return readFile(m_folder + "/sshd.log"); }

void SSHServerFixture::start()
{
    const bool strictModesHold = m_folder.rfind("/run/", 0) == 0;
    std::string path;
    for (const std::string &folder : m_options.pathFolders)
        path += folder + ":";
    path += "/usr/local/bin:/usr/bin:/bin";
    const std::string sshd = sshdBinary();
    std::string failures;
    // The port is free when picked but not reserved: another program may take it first.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        const std::string config = m_folder + "/sshd_config";
        writeFile(config,
                  "Port " + std::to_string(m_port) +
                      "\n"
                      "ListenAddress 127.0.0.1\n"
                      "AddressFamily inet\n"
                      "HostKey " +
                      m_folder +
                      "/host_key\n"
                      "PidFile " +
                      m_folder +
                      "/sshd.pid\n"
                      "AuthorizedKeysFile " +
                      m_folder +
                      "/authorized_keys\n"
                      "PermitRootLogin prohibit-password\n"
                      "PubkeyAuthentication yes\n"
                      "PasswordAuthentication no\n"
                      "KbdInteractiveAuthentication no\n"
                      "UsePAM no\n"
                      "AllowStreamLocalForwarding yes\n"
                      "X11Forwarding no\n"
                      "PrintMotd no\n"
                      "StrictModes " +
                      std::string(strictModesHold ? "yes" : "no") +
                      "\n"
                      "SetEnv PATH=" +
                      path + "\n",
                  0600);
        ::unlink((m_folder + "/sshd.pid").c_str());
        const std::string logPath = m_folder + "/sshd.log";
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (log < 0 || null < 0)
            throw std::runtime_error("ssh fixture: cannot open the log");
        std::vector<std::string> arguments{sshd, "-D", "-e", "-f", config};
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(null, STDIN_FILENO);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(log);
        ::close(null);
        if (pid < 0)
            throw std::runtime_error("ssh fixture: fork failed");
        m_serverPID = pid;
        // sshd writes its pid file once it listens.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        bool exited = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(m_folder + "/sshd.pid"))
                return;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        if (!exited) {
            kill();
            throw std::runtime_error("ssh fixture: sshd did not start listening:\n" + serverLog());
        }
        m_serverPID = -1;
        failures += serverLog();
    }
    throw std::runtime_error("ssh fixture: sshd would not start:\n" + failures);
}

void SSHServerFixture::writeClientSide()
{
    const std::string hostKey = readFile(m_folder + "/host_key.pub");
    writeFile(m_folder + "/known_hosts", "[127.0.0.1]:" + std::to_string(m_port) + " " + hostKey, 0600);
    const std::string user = userName();
    const std::string ssh = sshBinary();
    auto clientConfig = [&](const std::string &key) {
        return "Host " + std::string(target) +
               "\n"
               "    HostName 127.0.0.1\n"
               "    Port " +
               std::to_string(m_port) +
               "\n"
               "    User " +
               user +
               "\n"
               "    IdentityFile " +
               m_folder + "/" + key +
               "\n"
               "    IdentitiesOnly yes\n"
               "    IdentityAgent none\n"
               "    UserKnownHostsFile " +
               m_folder +
               "/known_hosts\n"
               "    GlobalKnownHostsFile /dev/null\n"
               "    StrictHostKeyChecking yes\n"
               "    CheckHostIP no\n"
               "    UpdateHostKeys no\n"
               "    PasswordAuthentication no\n"
               "    KbdInteractiveAuthentication no\n";
    };
    writeFile(m_folder + "/ssh_config", clientConfig("user_key"), 0600);
    writeFile(m_folder + "/ssh_config_refused", clientConfig("refused_key"), 0600);
    m_sshPath = m_folder + "/ssh";
    m_refusedSSHPath = m_folder + "/ssh-refused";
    writeFile(m_sshPath, "#!/bin/sh\nexec '" + ssh + "' -F '" + m_folder + "/ssh_config' \"$@\"\n", 0700);
    writeFile(m_refusedSSHPath, "#!/bin/sh\nexec '" + ssh + "' -F '" + m_folder + "/ssh_config_refused' \"$@\"\n",
              0700);
}

void SSHServerFixture::kill()
{
    if (m_serverPID <= 0)
        return;
    const pid_t server = std::exchange(m_serverPID, -1);
    // The per-connection servers start sessions of their own, so the master's death does not
    // reach them: end the whole family, children first so none is orphaned in between.
    const std::vector<pid_t> family = descendantProcesses(server);
    for (const pid_t pid : family)
        ::kill(pid, SIGKILL);
    ::kill(server, SIGKILL);
    int status = 0;
    while (::waitpid(server, &status, 0) < 0 && errno == EINTR) {
    }
    // Orphans are reaped by init; wait until they are gone.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (const pid_t pid : family) {
        while (processExists(pid) && std::chrono::steady_clock::now() < deadline) {
            ::kill(pid, SIGKILL);
            std::this_thread::sleep_for(5ms);
        }
    }
}

} // namespace velquin::test
