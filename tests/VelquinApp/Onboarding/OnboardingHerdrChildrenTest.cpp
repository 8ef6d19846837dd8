// The herdr step and the integrations list over real children: the default setup probe and
// integration loader find herdr through the model's own environment (a private PATH holding a fake
// herdr, or nothing), list sessions with it and ping real sockets; and a model deleted while its
// integration list is still being read.

#include "OnboardingFixture.h"

#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "support/FakeHerdr.h"
#include "support/HerdrStandIn.h"
#include "support/TmuxHerdr.h"

#include <sys/stat.h>

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Outcome = HerdrSetupReport::Outcome;

std::string sessionsJSON(const std::string &socketPath)
{
    return R"({"sessions":[{"name":"default","running":true,"default":true,"socket_path":")" + socketPath + R"("}]})";
}

class OnboardingHerdrChildrenTest : public test::OnboardingFixture {
protected:
    OnboardingHerdrChildrenTest()
    {
        // The production probe and loader, over the model's environment alone.
        services.probe = {};
        services.loadIntegrations = {};
        std::filesystem::create_directory(folder.path() / "empty-bin");
        services.environment = {{"HOME", folder.path().string()},
                                {"PATH", folder.file("empty-bin")},
                                {"HERDR_SOCKET_PATH", folder.file("no-herdr.sock")}};
    }

    void useFakeHerdr() { services.environment["PATH"] = fakeHerdr.folder(); }

    // Runs the herdr check from the welcome step and waits for its report.
    const HerdrSetupReport &check()
    {
        OnboardingModel &onboarding = makeModel();
        onboarding.perform(OnboardingAction::setUp);
        EXPECT_TRUE(QTest::qWaitFor([&] { return onboarding.herdr().kind == HerdrCheckPhase::Kind::checked; }, 20'000));
        return *onboarding.herdr().report;
    }

    // Without a usable herdr the step warns, offers Skip, and Skip moves on to the hookups step.
    void expectSkipMovesOn()
    {
        EXPECT_EQ(model->mark(SetupStep::herdr), StepMark::warn);
        EXPECT_TRUE(model->offersHerdrSkip());
        model->perform(OnboardingAction::skip);
        EXPECT_EQ(model->step(), SetupStep::hookups);
        EXPECT_EQ(model->mark(SetupStep::herdr), StepMark::skip);
        EXPECT_TRUE(settings->ignoredSessionNames().empty());
    }

    test::FakeHerdr fakeHerdr;
};

TEST_F(OnboardingHerdrChildrenTest, NoHerdrOnThePathIsNotInstalled)
{
    if (ExecutableLocator::locate("herdr", services.environment))
        GTEST_SKIP() << "a herdr is installed in one of the usual folders of this machine";
    const HerdrSetupReport &report = check();
    EXPECT_EQ(report.outcome, Outcome::notInstalled);
    EXPECT_EQ(report.cliPath, std::nullopt);
    EXPECT_EQ(report.defaultSocketPath, folder.file("no-herdr.sock"));
    expectSkipMovesOn();
    // The hookups step's list comes from the same missing herdr: empty, no error.
    test::processPendingEvents();
    EXPECT_TRUE(model->integrations().empty());
}

TEST_F(OnboardingHerdrChildrenTest, AHerdrWithoutARunningServerIsNotRunning)
{
    useFakeHerdr();
    fakeHerdr.setSessionsJSON(R"({"sessions":[]})");
    const HerdrSetupReport &report = check();
    EXPECT_EQ(report.outcome, Outcome::notRunning);
    EXPECT_EQ(report.cliPath, fakeHerdr.path());
    EXPECT_EQ(report.ping, std::nullopt);
    expectSkipMovesOn();
    // The hookups step reads herdr's integration list through the same tool.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->integrations().size() == 4; }, 20'000));
    EXPECT_EQ(model->integrations()[0].agent, "claude");
    EXPECT_EQ(model->integrations()[0].state, HerdrIntegrationReport::State::current);
}

TEST_F(OnboardingHerdrChildrenTest, AServerBelowTheSupportedProtocolIsTooOld)
{
    // tmux-herdr always speaks the current protocol; an older server is the in-process stand-in.
    test::HerdrStandIn oldServer;
    oldServer.setHandler("ping", [](const JSONValue &) {
        return JSONValue::object({{"protocol", 12}, {"version", "0.6.1"}});
    });
    useFakeHerdr();
    fakeHerdr.setSessionsJSON(sessionsJSON(oldServer.socketPath()));
    const HerdrSetupReport &report = check();
    EXPECT_EQ(report.outcome, Outcome::tooOld);
    ASSERT_TRUE(report.ping.has_value());
    EXPECT_EQ(report.ping->summary(), "herdr 0.6.1 \u00b7 protocol 12");
    EXPECT_FALSE(report.ping->isSupported());
    expectSkipMovesOn();
}

TEST_F(OnboardingHerdrChildrenTest, ARunningCurrentServerIsReadyAndOffersNoSkip)
{
    if (!test::TmuxHerdr::tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    test::TmuxHerdr server;
    useFakeHerdr();
    fakeHerdr.setSessionsJSON(sessionsJSON(server.socketPath()));
    const HerdrSetupReport &report = check();
    EXPECT_EQ(report.outcome, Outcome::ready);
    ASSERT_TRUE(report.ping.has_value());
    EXPECT_EQ(report.ping->summary(), "herdr tmux-herdr \u00b7 protocol 16");
    EXPECT_EQ(model->watchedSessions(), std::set<std::string>{"default"});
    EXPECT_EQ(model->mark(SetupStep::herdr), StepMark::current);
    EXPECT_FALSE(model->offersHerdrSkip());
}

// A herdr whose first integration list waits until the test lets it go (and says when it started
// and ended) and names one agent; every later list comes at once and names two.
class HeldHerdr {
public:
    explicit HeldHerdr(const std::filesystem::path &folder) : m_folder(folder)
    {
        std::filesystem::create_directories(m_folder / "bin");
        std::ofstream script(m_folder / "bin" / "herdr");
        script << "#!/bin/sh\n"
               << "if [ -e '" << started().string() << "' ]; then\n"
               << "  printf 'claude: current\\ncodex: current\\n'; exit 0\n"
               << "fi\n"
               << ": >'" << started().string() << "'\n"
               << "n=0\n"
               << "while [ ! -e '" << (m_folder / "release").string() << "' ] && [ $n -lt 200 ]; do\n"
               << "  sleep 0.05; n=$((n+1))\n"
               << "done\n"
               << "printf 'pi: current\\n'\n"
               << ": >'" << ended().string() << "'\n";
        script.close();
        std::filesystem::permissions(m_folder / "bin" / "herdr", std::filesystem::perms::owner_all);
    }
    ~HeldHerdr() { release(); }

    std::string bin() const { return (m_folder / "bin").string(); }
    std::filesystem::path started() const { return m_folder / "started"; }
    std::filesystem::path ended() const { return m_folder / "ended"; }
    void release() const { std::ofstream(m_folder / "release").close(); }

private:
    std::filesystem::path m_folder;
};

TEST_F(OnboardingHerdrChildrenTest, AModelDeletedWhileReadingTheIntegrationsWritesNothingLater)
{
    HeldHerdr herdr(folder.path() / "held");
    services.environment["PATH"] = herdr.bin();
    OnboardingModel &onboarding = makeModel();
    const QPointer<OnboardingModel> watched(&onboarding);
    onboarding.goTo(SetupStep::hookups);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(herdr.started()); }, 10'000));

    model.reset();
    herdr.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(herdr.ended()); }, 20'000));
    // The load resumes, finds its model gone and ends without touching it.
    EXPECT_TRUE(QTest::qWaitFor([] { return unfinishedDetachedTasks() == 0; }, 20'000));
    EXPECT_TRUE(watched.isNull());
}

TEST_F(OnboardingHerdrChildrenTest, AnOlderIntegrationsReadNeverOverwritesANewerOne)
{
    HeldHerdr held(folder.path() / "held");
    services.environment["PATH"] = held.bin();
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::hookups);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(held.started()); }, 10'000));

    onboarding.loadIntegrations();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding.integrations().size() == 2; }, 20'000));
    held.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(held.ended()); }, 20'000));
    EXPECT_TRUE(QTest::qWaitFor([] { return unfinishedDetachedTasks() == 0; }, 20'000));
    EXPECT_EQ(onboarding.integrations().size(), 2u) << "the older, slower read wrote its one line";
}

} // namespace
} // namespace velquin
