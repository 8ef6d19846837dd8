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
