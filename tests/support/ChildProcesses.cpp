#include "support/ChildProcesses.h"

#include "support/FileContent.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

namespace velquin::test {

bool processHasEnded(pid_t pid)
{
    const std::string stat = fileContent("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

std::vector<ProcessCommandLine> runningProcesses()
{
    std::vector<ProcessCommandLine> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string cmdline = fileContent(entry->path().string() + "/cmdline");
        const auto pid = static_cast<pid_t>(std::stol(name));
        if (cmdline.empty() || processHasEnded(pid))
            continue;
        ProcessCommandLine process{.pid = pid, .arguments = {}};
        for (std::size_t start = 0; start < cmdline.size();) {
            const std::size_t stop = std::min(cmdline.find('\0', start), cmdline.size());
            process.arguments.push_back(cmdline.substr(start, stop - start));
            start = stop + 1;
        }
        found.push_back(std::move(process));
    }
    return found;
}

namespace {

std::vector<pid_t> processIDs()
{
    std::vector<pid_t> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// The parent's pid from /proc/<pid>/stat, or -1 once the process is gone.
pid_t parentOf(pid_t pid)
{
    const std::string stat = fileContent("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size())
        return -1;
    // After ") " come the state and then the parent's pid.
    const std::size_t start = close + 4;
    const std::size_t stop = stat.find(' ', start);
    try {
        return static_cast<pid_t>(std::stol(stat.substr(start, stop - start)));
    } catch (const std::exception &) {
        return -1;
    }
}

} // namespace

std::vector<pid_t> processesWithEnvironmentEntry(const std::string &entry)
{
    std::vector<pid_t> found;
    for (const pid_t pid : processIDs()) {
        const std::string environment = fileContent("/proc/" + std::to_string(pid) + "/environ");
        bool holds = false;
        for (std::size_t start = 0; start < environment.size() && !holds;) {
            const std::size_t stop = std::min(environment.find('\0', start), environment.size());
            holds = environment.compare(start, stop - start, entry) == 0;
            start = stop + 1;
        }
        if (holds && !processHasEnded(pid))
            found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> descendantsOf(pid_t pid)
{
    std::vector<std::pair<pid_t, pid_t>> parents;
    for (const pid_t each : processIDs())
        parents.emplace_back(each, parentOf(each));
    std::vector<pid_t> found;
    std::vector<pid_t> pending{pid};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        for (const auto &[child, itsParent] : parents) {
            if (itsParent == parent && !processHasEnded(child)) {
                found.push_back(child);
                pending.push_back(child);
            }
        }
    }
    return found;
}

void stopChildProcess(pid_t pid, std::chrono::milliseconds limit)
{
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace velquin::test
