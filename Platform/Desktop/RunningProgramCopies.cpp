/*
 * Walks /proc once, compares the file each process executes with one resolved path, and signals
 * the processes that match. The cheaper filters come first: folder name, own process id, owner,
 * and only then the link to the executable. A process can vanish between any two steps, so a
 * failed lookup skips that entry instead of ending the walk.
 */
#include "Platform/Desktop/RunningProgramCopies.h"

#include <cctype>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velquin::RunningProgramCopies {

namespace {

// A process whose file was replaced (a reinstall renames a new copy over it) shows the old path
// with this mark.
constexpr std::string_view replacedMark = " (deleted)";

bool isProcessFolder(const std::string &name)
{
    // The loop below would accept an empty name, and std::stol throws on one.
    if (name.empty())
        return false;
    for (const char c : name)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

int signal(const std::filesystem::path &program, int signal)
{
    std::error_code error;
    // The kernel reports resolved paths, so a program given through a symbolic link would never
    // match unless it is resolved here too.
    std::filesystem::path wanted = std::filesystem::weakly_canonical(program, error);
    if (error)
        wanted = program;
    const std::string target = wanted.string();
    const uid_t user = ::getuid();
    const pid_t self = ::getpid();

    int delivered = 0;
    std::filesystem::directory_iterator entries("/proc", error);
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (!isProcessFolder(name))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self)
            continue;
        struct stat owner {};
        if (::stat(entries->path().c_str(), &owner) != 0 || owner.st_uid != user)
            continue;
        // Another user's process cannot be read here anyway; a vanished one just fails.
        char buffer[4096];
        const ssize_t length = ::readlink((entries->path() / "exe").c_str(), buffer, sizeof buffer - 1);
        if (length <= 0)
            continue;
        // readlink adds no terminating zero, so the length has to bound the text.
        std::string executable(buffer, static_cast<std::size_t>(length));
        // The mark is cut only when exactly the target precedes it, so a program really named "x
        // (deleted)" still matches itself.
        if (executable.size() > replacedMark.size() && executable.ends_with(replacedMark) &&
            executable.compare(0, executable.size() - replacedMark.size(), target) == 0)
            executable.resize(executable.size() - replacedMark.size());
        if (executable != target)
            continue;
        if (::kill(pid, signal) == 0)
            ++delivered;
    }
    return delivered;
}

} // namespace velquin::RunningProgramCopies
