#pragma once

#include <chrono>
#include <string>

namespace velquin::test {

// The driver's end of the app's UI-automation channel: one connection to its Unix socket, one
// command line {"action":...,"argument":...} at a time, each answered by one reply line once the
// app has written the state dump that follows it.
class UIChannelClient {
public:
    // Connects to the socket at `path`, trying again until `limit` while it is not there yet (the
    // app creates it during start-up). Throws std::runtime_error when it never answers.
    explicit UIChannelClient(const std::string &path, std::chrono::milliseconds limit = std::chrono::seconds(30));
    ~UIChannelClient();
    UIChannelClient(const UIChannelClient &) = delete;
    UIChannelClient &operator=(const UIChannelClient &) = delete;

    // Sends the command and returns the reply line without its newline. Throws
    // std::runtime_error when no whole line comes within `limit` or the app closes the connection.
    std::string send(const std::string &action, const std::string &argument = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(15));
    // Sends `line` as it is (a newline is added) and returns the reply line.
    std::string sendLine(const std::string &line, std::chrono::milliseconds limit = std::chrono::seconds(15));

private:
    int m_fd = -1;
    std::string m_buffer;
};

} // namespace velquin::test
