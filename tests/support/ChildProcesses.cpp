#include "support/ChildProcesses.h"

#include "support/FileContent.h"

#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <thread>

namespace velquin::test {

bool processHasEnded(pid_t pid)
{
    const std::string stat = fileContent("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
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
