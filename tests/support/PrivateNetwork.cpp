/*
 * Moves the caller into network and mount namespaces of its own, and checks that loopback works
 * there while public addresses cannot be reached. Entering comes first, while the process has a
 * single thread, because unshare leaves threads that already run in the old network. The check
 * changes no settings and only inspects the network it runs in. Both functions return nothing on
 * success and a readable reason on failure, and a shared slot can hold the entry's result for
 * later readers.
 */
#include "support/PrivateNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace velquin::test {

namespace {

// The reason comes from errno as it stands at this call, so a system call made in between can
// change the text.
std::string failure(const std::string &what) { return what + ": " + std::strerror(errno); }

// Connects without waiting; the errno of a connect that did not succeed at once (0 when it did).
int immediateConnectError(int family, const sockaddr *address, socklen_t length)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int result = ::connect(fd, address, length);
    // Saved before close, which may overwrite errno.
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

std::optional<std::string> &privateNetworkEntryProblem()
{
    // Starts out as a problem, so a program whose main never stores an entry result here does not
    // pass for isolated.
    static std::optional<std::string> problem = std::string("the test program's main did not enter a private network");
    return problem;
}

std::optional<std::string> enterPrivateNetwork()
{
    if (::geteuid() != 0)
        return std::string("running real agents offline needs root, to make a private network namespace");
    // A new network namespace holds just a loopback interface that is still down, which is why it
    // is brought up at the end. The mount namespace keeps the resolver file below out of the
    // machine's view.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return failure("cannot make a private network and mount namespace (unshare)");
    // Mounts made below must not leak back into the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failure("cannot make the mounts private");

    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/vq-resolver-XXXXXX";
    if (!::mkdtemp(folder))
        return failure("cannot make a folder for the resolver file");
    const std::string resolver = std::string(folder) + "/resolv.conf";
    {
        const int fd = ::open(resolver.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return failure("cannot write the resolver file");
        // Lookups go to loopback, and a single attempt of one second keeps an unanswered one
        // short.
        const std::string content = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
        const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        ::close(fd);
        if (!written)
            return failure("cannot write the resolver file");
    }
    const bool bound = ::mount(resolver.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    // The message is built before unlink and rmdir, which could change errno.
    const std::optional<std::string> bindProblem =
        bound ? std::nullopt : std::optional(failure("cannot put a private resolver file over /etc/resolv.conf"));
    // The bind mount keeps the file alive; its name is no longer needed.
    ::unlink(resolver.c_str());
    ::rmdir(folder);
    if (bindProblem)
        return bindProblem;

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failure("cannot open a socket to bring loopback up");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        // The flags were read first, so adding these two bits keeps the ones already set.
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    const std::optional<std::string> loopbackProblem =
        up ? std::nullopt : std::optional(failure("cannot bring loopback up in the private network"));
    ::close(fd);
    return loopbackProblem;
}

std::optional<std::string> privateNetworkProblem()
{
    ifaddrs *addresses = nullptr;
    if (::getifaddrs(&addresses) != 0)
        return failure("cannot list the network interfaces");
    // getifaddrs gives an entry per address, so one interface can appear several times; the set
    // folds them and its copies outlive freeifaddrs.
    std::set<std::string> names;
    for (const ifaddrs *entry = addresses; entry; entry = entry->ifa_next)
        names.insert(entry->ifa_name);
    ::freeifaddrs(addresses);
    for (const std::string &name : names)
        if (name != "lo")
            return "the network has an interface other than loopback: " + name;

    // Public addresses of both families must be unreachable at once, not merely slow.
    sockaddr_in publicV4{};
    publicV4.sin_family = AF_INET;
    publicV4.sin_port = htons(443);
    ::inet_pton(AF_INET, "1.1.1.1", &publicV4.sin_addr);
    const int v4 = immediateConnectError(AF_INET, reinterpret_cast<sockaddr *>(&publicV4), sizeof publicV4);
    // Without a route, connect fails at once with ENETUNREACH. EINPROGRESS would mean that a
    // packet had somewhere to go, so it counts as a problem here.
    if (v4 != ENETUNREACH)
        return std::string("a connection to 1.1.1.1:443 did not fail at once as unreachable (") +
               (v4 == 0 ? "it connected" : std::strerror(v4)) + ")";
    sockaddr_in6 publicV6{};
    publicV6.sin6_family = AF_INET6;
    publicV6.sin6_port = htons(443);
    ::inet_pton(AF_INET6, "2606:4700:4700::1111", &publicV6.sin6_addr);
    const int v6 = immediateConnectError(AF_INET6, reinterpret_cast<sockaddr *>(&publicV6), sizeof publicV6);
    // EAFNOSUPPORT means that the system offers no IPv6 sockets, which leaves no way out over IPv6
    // either.
    if (v6 != ENETUNREACH && v6 != EAFNOSUPPORT)
        return std::string("a connection to [2606:4700:4700::1111]:443 did not fail at once as unreachable (") +
               (v6 == 0 ? "it connected" : std::strerror(v6)) + ")";

    // Loopback must work: the agents talk to the scripted model there.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one, and getsockname writes it back into this address
    // for the connect below.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    const bool listening = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
                           ::listen(listener, 1) == 0 &&
                           ::getsockname(listener, reinterpret_cast<sockaddr *>(&local), &length) == 0;
    // No accept is needed, since the kernel completes the connection within the listen backlog.
    // The -1 is no errno value, so a failed setup ends in the error below.
    const int loopback =
        listening ? immediateConnectError(AF_INET, reinterpret_cast<sockaddr *>(&local), sizeof local) : -1;
    if (listener >= 0)
        ::close(listener);
    // A non-blocking connect may still be under way when it returns, so EINPROGRESS passes here.
    if (loopback != 0 && loopback != EINPROGRESS)
        return "loopback does not work in the private network";
    return std::nullopt;
}

} // namespace velquin::test
