#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace velquin::tmuxherdr {

// What the server was asked, in the order it was asked, for tests that check what a client sent
// and when: one JSON object per line, appended as each request arrives.
//
//   {"seq":N,"method":"pane.read","params":{...}}   every request line, the event stream's included
//   {"seq":N,"closed":M}                             the client ended the event stream opened at seq M
//
// Each line goes out in one write, so a reader never sees half a line followed by another.
class RequestLog {
public:
    // Logs nothing until opened.
    RequestLog() = default;
    ~RequestLog();
    RequestLog(const RequestLog &) = delete;
    RequestLog &operator=(const RequestLog &) = delete;

    // Appends to `path` from now on. Throws std::runtime_error when the file cannot be opened.
    void open(const std::string &path);

    // The request's number in the log (0 when nothing is logged).
    std::uint64_t request(const std::string &method, const JSONValue &params);
    void streamClosed(std::uint64_t openedAt);

private:
    std::uint64_t append(JSONValue::Object entry);

    int m_fd = -1;
    std::mutex m_mutex;
    std::uint64_t m_next = 1;
};

} // namespace velquin::tmuxherdr
