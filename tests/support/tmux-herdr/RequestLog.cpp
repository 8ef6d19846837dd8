#include "RequestLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velquin::tmuxherdr {

void RequestLog::open(const std::string &path)
{
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw std::runtime_error("cannot open the request log " + path + ": " + std::strerror(errno));
}

RequestLog::~RequestLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::uint64_t RequestLog::request(const std::string &method, const JSONValue &params)
{
    return append(JSONValue::Object{{"method", method}, {"params", params}});
}

void RequestLog::streamClosed(std::uint64_t openedAt)
{
    append(JSONValue::Object{{"closed", static_cast<std::int64_t>(openedAt)}});
}

std::uint64_t RequestLog::append(JSONValue::Object entry)
{
    if (m_fd < 0)
        return 0;
    // Numbered and written under one lock: the log's order is the order requests arrived in.
    std::lock_guard lock(m_mutex);
    const std::uint64_t seq = m_next++;
    entry.emplace("seq", static_cast<std::int64_t>(seq));
    const std::string line = JSONValue(std::move(entry)).serialized() + '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(m_fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return seq;
}

} // namespace velquin::tmuxherdr
