// tmux-herdr: a herdr server for end-to-end tests whose panes are real terminal programs in a
// private tmux server. Started under the name `herdr`, it is instead herdr's command-line tool
// for the pane report commands.
//
//   tmux-herdr --socket PATH [--ready-file PATH] [--shell PATH] [--tmux PATH] [--parent-pid PID]
//              [--request-log PATH]
//
// When ready it prints the socket path on standard output (and writes it to the ready file);
// SIGTERM, SIGINT or SIGHUP stop it, ending its tmux server. With --parent-pid (the pid of the
// process starting it) it also stops when that process ends, however it ends: tmux detaches its
// server, so a killed test would otherwise leave the server and every pane program running. With
// --request-log every request is appended to that file as it arrives (RequestLog.h).

#include "ReportCommand.h"
#include "TmuxHerdrServer.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace velquin::tmuxherdr;

namespace {

int usage(const std::string &problem)
{
    std::cerr << "tmux-herdr: " << problem << "\n"
              << "usage: tmux-herdr --socket PATH [--ready-file PATH] [--shell PATH] [--tmux PATH] [--parent-pid PID]"
                 " [--request-log PATH]\n";
    return 2;
}

bool writeReadyFile(const std::string &path, const std::string &content)
{
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string ownExecutable(const char *argv0)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0)
        return std::string(buffer, static_cast<std::size_t>(length));
    return std::filesystem::absolute(argv0).string();
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (std::filesystem::path(argv[0]).filename() == "herdr")
        return runReportCommand(arguments);

    ServerOptions options;
    std::optional<pid_t> parentPID;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string &option = arguments[index];
        if (index + 1 >= arguments.size())
            return usage("missing value after " + option);
        const std::string &value = arguments[++index];
        if (option == "--socket")
            options.socketPath = value;
        else if (option == "--ready-file")
            options.readyFile = value;
        else if (option == "--shell")
            options.shell = value;
        else if (option == "--tmux")
            options.tmuxPath = value;
        else if (option == "--request-log")
            options.requestLogPath = value;
        else if (option == "--parent-pid") {
            const bool digits =
                !value.empty() && value.size() < 10 &&
                std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
            if (!digits)
                return usage("--parent-pid takes a process id");
            parentPID = static_cast<pid_t>(std::stol(value));
        } else
            return usage("unknown option " + option);
    }
    if (options.socketPath.empty())
        return usage("--socket is required");
    if (options.tmuxPath.find('/') == std::string::npos) {
        // posix_spawn takes a path; look the name up once.
        const char *path = std::getenv("PATH");
        std::string folders = path ? path : "/usr/bin:/bin";
        std::string found;
        for (std::size_t start = 0; start <= folders.size();) {
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            const std::string candidate = folders.substr(start, end - start) + "/" + options.tmuxPath;
            if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
                found = candidate;
                break;
            }
            start = end + 1;
        }
        if (found.empty()) {
            std::cerr << "tmux-herdr: tmux not found\n";
            return 1;
        }
        options.tmuxPath = found;
    }

    // Stop signals are taken by sigwait below; every thread inherits the mask.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int each : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, each);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (parentPID) {
        // Blocked above, so the parent's death is taken by sigwait like any stop. A parent that
        // died before the request was made can no longer send it: then stop at once.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
            std::cerr << "tmux-herdr: cannot ask for a parent-death signal: " << std::strerror(errno) << '\n';
            return 1;
        }
        if (::getppid() != *parentPID) {
            std::cerr << "tmux-herdr: the process that started it has already ended\n";
            return 1;
        }
    }
    ::unsetenv("TMUX");

    char folderTemplate[] = "/tmp/tmux-herdr-XXXXXX";
    if (!::mkdtemp(folderTemplate)) {
        std::cerr << "tmux-herdr: cannot create a temporary folder: " << std::strerror(errno) << '\n';
        return 1;
    }
    const std::string folder = folderTemplate;
    options.herdrLinkPath = folder + "/herdr";
    if (::symlink(ownExecutable(argv[0]).c_str(), options.herdrLinkPath.c_str()) != 0) {
        std::cerr << "tmux-herdr: cannot create " << options.herdrLinkPath << ": " << std::strerror(errno) << '\n';
        ::rmdir(folder.c_str());
        return 1;
    }
    const std::string serverName = "vq-herdr-" + std::to_string(::getpid()) + "-" + folder.substr(folder.size() - 6);

    int status = 0;
    {
        TmuxHerdrServer server(options, serverName);
        try {
            server.start();
            if (options.readyFile && !writeReadyFile(*options.readyFile, options.socketPath + "\n"))
                throw std::runtime_error("cannot write the ready file " + *options.readyFile);
            std::cout << options.socketPath << std::endl;
            int received = 0;
            while (sigwait(&stopSignals, &received) != 0) {
            }
        } catch (const std::exception &error) {
            std::cerr << "tmux-herdr: " << error.what() << '\n';
            status = 1;
        }
        server.stop();
    }
    ::unlink(options.herdrLinkPath.c_str());
    ::rmdir(folder.c_str());
    return status;
}
