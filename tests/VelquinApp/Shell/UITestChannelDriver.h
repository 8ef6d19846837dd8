#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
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
        (void)QTest::qWaitFor([&] { return m_socket.canReadLine(); }, watchdogMilliseconds);
        return m_socket.canReadLine() ? m_socket.readLine().chopped(1) : QByteArray();
    }
    // Sends one command and gives its reply.
    QByteArray command(const std::string &action, const std::string &argument = {})
    {
        const QJsonObject line{{"action", QString::fromStdString(action)},
                               {"argument", QString::fromStdString(argument)}};
        send(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
        return nextReply();
    }
    bool waitUntilClosed()
    {
        return QTest::qWaitFor([&] { return m_socket.state() == QLocalSocket::UnconnectedState; },
                               watchdogMilliseconds);
    }

private:
    QLocalSocket m_socket;
};

} // namespace velquin::test
