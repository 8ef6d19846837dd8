/*
 * Works out which socket file to connect to. resolve tries its sources in order, sends session
 * names through forSession and passes paths through expandTilde, which asks homeFolder for the
 * folder. The results are plain text; whether a file exists there is not checked.
 */
#include "HerdrClient/Protocol/SocketPath.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

// Declared outside the namespace so that it names the C library's variable.
extern char **environ;

namespace velquin {

SocketPathError::SocketPathError(std::string sessionName)
    : VelquinError("herdr session name \"" + sessionName + "\" cannot name a socket folder"),
      sessionName(std::move(sessionName))
{
}

namespace SocketPath {

namespace {

bool isUsableSessionName(std::string_view name)
{
    // With ".." the path sessions/../herdr.sock would reach the default session's socket. An empty
    // name passes here, so forSession must handle it first.
    return name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The result points into `environment` and is valid only as long as that entry is.
const std::string *nonEmptyValue(const Environment &environment, std::string_view key)
{
    const auto found = environment.find(key);
    if (found == environment.end() || found->second.empty())
        return nullptr;
    return &found->second;
}

} // namespace

const std::string &defaultPath()
{
    // Initialised on the first call, so a later change of HOME does not alter it.
    static const std::string path = expandTilde("~/.config/herdr/herdr.sock");
    return path;
}

std::optional<std::string> forSession(std::string_view name)
{
    if (name.empty() || name == "default")
        return defaultPath();
    if (!isUsableSessionName(name))
        return std::nullopt;
    std::string path = "~/.config/herdr/sessions/";
    path += name;
    path += "/herdr.sock";
    return expandTilde(path);
}

std::string resolve(const std::optional<std::string> &explicitPath, const Environment &environment)
{
    if (explicitPath && !explicitPath->empty())
        return expandTilde(*explicitPath);
    if (const std::string *path = nonEmptyValue(environment, "HERDR_SOCKET_PATH"))
        return expandTilde(*path);
    if (const std::string *session = nonEmptyValue(environment, "HERDR_SESSION")) {
        std::optional<std::string> path = forSession(*session);
        if (!path)
            throw SocketPathError(*session);
        return *std::move(path);
    }
    return defaultPath();
}

std::string expandTilde(std::string_view path)
{
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/'))
        return std::string(path);
    const std::string home = homeFolder();
    if (home.empty())
        return std::string(path);
    // The slash stays with the rest: "~/x" with home "/home/u" gives "/home/u/x". "~bob/x" was
    // returned unchanged above.
    return home + std::string(path.substr(1));
}

std::string homeFolder()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // ERANGE means the entry did not fit. Doubling from 16384 ends at 1048576 bytes, after which
    // `found` stays null.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_dir)
        return found->pw_dir;
    return {};
}

Environment processEnvironment()
{
    Environment environment;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // Only the first "=" separates: "A=b=c" gives the name "A" and the value "b=c".
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        // emplace keeps the first entry when a name occurs twice.
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

} // namespace SocketPath

} // namespace velquin
