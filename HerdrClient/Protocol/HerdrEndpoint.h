#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace velquin {

// Where a herdr server listens: a Unix-domain stream socket, or a TCP listener on the loopback
// address (a local port forward to a session on another host).
class HerdrEndpoint {
public:
    enum class Kind { unixSocket, loopbackTCP };

    static HerdrEndpoint unixSocket(std::string path);
    static HerdrEndpoint loopbackTCP(std::uint16_t port);

    Kind kind() const { return m_value.index() == 0 ? Kind::unixSocket : Kind::loopbackTCP; }
    // The Unix socket path; nullptr for a loopback endpoint.
    const std::string *path() const;
    // The TCP port; 0 for a Unix socket endpoint.
    std::uint16_t port() const;

    // The path itself, or "127.0.0.1:<port>"; also the text connect errors carry.
    std::string description() const;

    friend bool operator==(const HerdrEndpoint &, const HerdrEndpoint &) = default;

private:
    struct UnixPath {
        std::string path;
        friend bool operator==(const UnixPath &, const UnixPath &) = default;
    };
    struct TCPPort {
        std::uint16_t port;
        friend bool operator==(const TCPPort &, const TCPPort &) = default;
    };
    explicit HerdrEndpoint(std::variant<UnixPath, TCPPort> value) : m_value(std::move(value)) {}

    std::variant<UnixPath, TCPPort> m_value;
};

} // namespace velquin

template <>
struct std::hash<velquin::HerdrEndpoint> {
    std::size_t operator()(const velquin::HerdrEndpoint &endpoint) const noexcept
    {
        if (const std::string *path = endpoint.path())
            return std::hash<std::string>{}(*path);
        return std::hash<std::uint32_t>{}(0x10000u + endpoint.port());
    }
};
