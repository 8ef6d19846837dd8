// The automation channel over a real Unix socket: one command per line, answered once the command
// has run; an over-long line ends its connection.
#include "VelquinApp/Shell/UITestChannel.h"
#include "VelquinApp/Shell/UITestChannelDriver.h"
#include "support/TemporaryFolder.h"

#include <QLocalSocket>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velquin {
namespace {

using Driver = test::UITestChannelDriver;

class UITestChannelTest : public ::testing::Test {
protected:
    UITestChannelTest()
    {
        std::string error;
        channel = UITestChannel::listen(
            socketPath(),
            [this](const std::string &action, const std::string &argument) { handled.emplace_back(action, argument); },
            error);
        EXPECT_NE(channel, nullptr) << error;
    }

    std::filesystem::path socketPath() const { return folder.path() / "c.sock"; }

    test::TemporaryFolder folder;
    std::unique_ptr<UITestChannel> channel;
    std::vector<std::pair<std::string, std::string>> handled;
};

TEST_F(UITestChannelTest, EachLineRunsItsCommandThenIsAnsweredOk)
{
    Driver driver(socketPath());
    driver.send("{\"action\":\"choose\",\"argument\":\"0\"}\n");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
    // Two lines in one write run in order, each answered once.
    driver.send("{\"action\":\"select\",\"argument\":\"local:a  p1\"}\n{\"argument\":\"x\",\"action\":\"click\"}\n");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
    EXPECT_EQ(handled, (std::vector<std::pair<std::string, std::string>>{
                           {"choose", "0"}, {"select", "local:a  p1"}, {"click", "x"}}));
}

struct LineCase {
    const char *name;
    QByteArray line;
    std::string action;
    std::string argument;
};

class UITestChannelLineTest : public UITestChannelTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(UITestChannelLineTest, ALineThatIsNoCommandStillRunsAsAnUnknownOne)
{
    Driver driver(socketPath());
    driver.send(GetParam().line + "\n");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
    EXPECT_EQ(handled, (std::vector<std::pair<std::string, std::string>>{{GetParam().action, GetParam().argument}}));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UITestChannelLineTest,
    ::testing::Values(LineCase{"NotJSON", "click", "", ""}, LineCase{"Empty", "", "", ""},
                      LineCase{"Array", "[\"click\"]", "", ""},
                      LineCase{"MissingArgument", "{\"action\":\"click\"}", "click", ""},
                      LineCase{"NumberAction", "{\"action\":7,\"argument\":\"2\"}", "", "2"},
                      LineCase{"NullArgument", "{\"action\":\"choose\",\"argument\":null}", "choose", ""},
                      LineCase{"Unicode", "{\"action\":\"text\",\"argument\":\"ja \\u2713 \xE2\x86\xA9\"}", "text",
                               "ja \u2713 \u21A9"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UITestChannelTest, ALineOfTheCapRunsAndALongerOneEndsItsConnection)
{
    const QByteArray command = "{\"action\":\"text\",\"argument\":\"a\"}";
    // JSON allows the trailing blanks that bring the line to the cap.
    const QByteArray fits = command + QByteArray(UITestChannel::maxLineLength - command.size(), ' ');

    Driver driver(socketPath());
    driver.send(fits + "\n");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
    driver.send(fits + " \n{\"action\":\"click\"}\n");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":false,\"error\":\"line too long\"}");
    EXPECT_TRUE(driver.waitUntilClosed());
    // Nothing after the over-long line ran.
    EXPECT_EQ(handled, (std::vector<std::pair<std::string, std::string>>{{"text", "a"}}));

    // Other connections go on.
    Driver next(socketPath());
    next.send("{\"action\":\"click\"}\n");
    EXPECT_EQ(next.nextReply(), "{\"ok\":true}");
}

TEST_F(UITestChannelTest, AnOverLongLineIsRefusedBeforeItsEndArrives)
{
    Driver driver(socketPath());
    driver.send(QByteArray(UITestChannel::maxLineLength + 1, 'x'));
    EXPECT_EQ(driver.nextReply(), "{\"ok\":false,\"error\":\"line too long\"}");
    EXPECT_TRUE(driver.waitUntilClosed());
    EXPECT_TRUE(handled.empty());
}

TEST_F(UITestChannelTest, LinesOfSeveralConnectionsRunOneAtATimeInArrivalOrder)
{
    Driver first(socketPath());
    Driver second(socketPath());
    first.send("{\"action\":\"one\"}\n");
    EXPECT_EQ(first.nextReply(), "{\"ok\":true}");
    second.send("{\"action\":\"two\"}\n");
    EXPECT_EQ(second.nextReply(), "{\"ok\":true}");
    first.send("{\"action\":\"three\"}\n");
    EXPECT_EQ(first.nextReply(), "{\"ok\":true}");
    EXPECT_EQ(handled, (std::vector<std::pair<std::string, std::string>>{{"one", ""}, {"two", ""}, {"three", ""}}));
}

TEST_F(UITestChannelTest, ALeftoverSocketIsReplacedAndTheFileGoesWithTheChannel)
{
    channel.reset();
    EXPECT_FALSE(std::filesystem::exists(socketPath()));

    // A socket file left behind by a run that did not end cleanly.
    const int leftover = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(leftover, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(leftover);
    ASSERT_TRUE(std::filesystem::is_socket(socketPath()));
    std::string error;
    channel = UITestChannel::listen(
        socketPath(), [](const std::string &, const std::string &) {}, error);
    ASSERT_NE(channel, nullptr) << error;
    channel.reset();

    std::filesystem::create_directory(socketPath());
    channel = UITestChannel::listen(
        socketPath(), [](const std::string &, const std::string &) {}, error);
    EXPECT_EQ(channel, nullptr);
    EXPECT_NE(error.find("something other than a socket"), std::string::npos) << error;
}

} // namespace
} // namespace velquin
