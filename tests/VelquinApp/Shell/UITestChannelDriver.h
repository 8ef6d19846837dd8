#pragma once

#include "support/UIChannelLines.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace velquin::test {

// The automation driver's end of the channel, for tests in this process: each wait spins the event
// loop, so the channel on the same thread gets to run.
class UITestChannelDriver {
public:
    static constexpr int watchdogMilliseconds = 10'000;

    explicit UITestChannelDriver(const std::filesystem::path &path)
    {
        m_socket.connectToServer(QString::fromStdString(path.string()));
        EXPECT_TRUE(m_socket.waitForConnected(watchdogMilliseconds));
    }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // The next reply line, without its newline; empty when none came.
    QByteArray nextReply()
    {
        std::optional<std::string> line = takeLine(m_received);
        if (!line) {
            (void)QTest::qWaitFor(
                [&] {
                    m_received += m_socket.readAll().toStdString();
                    line = takeLine(m_received);
                    return line.has_value();
                },
                watchdogMilliseconds);
        }
        return line ? QByteArray::fromStdString(*line) : QByteArray();
    }
    // Sends one command and gives its reply.
    QByteArray command(const std::string &action, const std::string &argument = {})
    {
        send(QByteArray::fromStdString(uiChannelCommand(action, argument)) + "\n");
        return nextReply();
    }
    bool waitUntilClosed()
    {
        return QTest::qWaitFor([&] { return m_socket.state() == QLocalSocket::UnconnectedState; },
                               watchdogMilliseconds);
    }

private:
    QLocalSocket m_socket;
    std::string m_received;
};

} // namespace velquin::test
