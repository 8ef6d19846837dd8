/*
 * Holds an endpoint as either a path or a port; the accessor for the alternative not held answers
 * nullptr or 0.
 */
#include "HerdrClient/Protocol/HerdrEndpoint.h"

namespace velquin {

HerdrEndpoint HerdrEndpoint::unixSocket(std::string path) { return HerdrEndpoint(UnixPath{std::move(path)}); }

HerdrEndpoint HerdrEndpoint::loopbackTCP(std::uint16_t port) { return HerdrEndpoint(TCPPort{port}); }

const std::string *HerdrEndpoint::path() const
{
    const UnixPath *unixPath = std::get_if<UnixPath>(&m_value);
    return unixPath ? &unixPath->path : nullptr;
}

std::uint16_t HerdrEndpoint::port() const
{
    const TCPPort *tcpPort = std::get_if<TCPPort>(&m_value);
    return tcpPort ? tcpPort->port : 0;
}

std::string HerdrEndpoint::description() const
{
    // Chosen by pointer, not by content, so an empty Unix path is still returned as itself.
    if (const std::string *unixPath = path())
        return *unixPath;
    return "127.0.0.1:" + std::to_string(port());
}

} // namespace velquin
