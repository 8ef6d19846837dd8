#pragma once

// A herdr stand-in for benchmarks: a Unix socket in a fresh temporary folder that answers each
// connection's one request line with the reply a callback gives for it, then closes.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace velquin::bench {

class ReplyLineServer {
public:
    // `reply` gets the request line and returns the whole reply, its newline included.
    explicit ReplyLineServer(std::function<std::string(const std::string &)> reply) : m_reply(std::move(reply))
    {
        char pattern[] = "/tmp/vq-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
        m_path = m_folder + "/h.sock";
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, m_path.c_str());
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 128) != 0)
            throw std::runtime_error("cannot listen");
        m_thread = std::thread([this] { serve(); });
    }
    ~ReplyLineServer()
    {
        ::shutdown(m_listener, SHUT_RDWR); // wakes the blocked accept
        m_thread.join();
        ::close(m_listener);
        std::filesystem::remove_all(m_folder);
    }
    ReplyLineServer(const ReplyLineServer &) = delete;
    ReplyLineServer &operator=(const ReplyLineServer &) = delete;

    const std::string &path() const { return m_path; }

private:
    void serve()
    {
        for (;;) {
            const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                return;
            std::string line;
            char buffer[4096];
            ssize_t received;
            while ((received = ::recv(peer, buffer, sizeof buffer, 0)) > 0) {
                line.append(buffer, static_cast<std::size_t>(received));
                if (const std::size_t end = line.find('\n'); end != std::string::npos) {
                    line.resize(end);
                    break;
                }
            }
            const std::string reply = m_reply(line);
            std::size_t offset = 0;
            while (offset < reply.size()) {
                const ssize_t sent = ::send(peer, reply.data() + offset, reply.size() - offset, MSG_NOSIGNAL);
                if (sent <= 0)
                    break; // the client refused the rest
                offset += static_cast<std::size_t>(sent);
            }
            ::close(peer);
        }
    }

    std::function<std::string(const std::string &)> m_reply;
    std::string m_folder;
    std::string m_path;
    int m_listener = -1;
    std::thread m_thread;
};

} // namespace velquin::bench
