// The end-to-end test alert: a scratch tab in the local herdr session runs this program's
// self-test prompt, the vadoz is watched until it lists the test pane, and the prompt's answer is
// read from its result file.

#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Sessions/SelfTest.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/VelquinError.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/OnboardingSessions.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace velquin {

namespace {

// The name SelfTest::makeResultPath gives its private folders; no other folder is ever removed.
constexpr std::string_view resultFolderPrefix = "velquin-selftest-";

// The result file goes in every branch; its private folder with it once empty.
void removeResult(const std::string &resultPath)
{
    ::unlink(resultPath.c_str());
    // The prefix test spares the parent of a result path made elsewhere, and rmdir itself refuses
    // a folder that still holds files.
    const std::filesystem::path folder = std::filesystem::path(resultPath).parent_path();
    if (folder.filename().string().starts_with(resultFolderPrefix))
        ::rmdir(folder.c_str());
}

double secondsBetween(TimePoint from, TimePoint to) { return std::chrono::duration<double>(to - from).count(); }

} // namespace

// The generation alone is not enough: cancelSelfTest leaves the counter as it is and only empties
// m_selfTestStop, so an empty stop source also means the run may no longer write.
bool OnboardingModel::selfTestIsCurrent(std::uint64_t generation) const
{
    return generation == m_selfTestGeneration && m_selfTestStop && !m_selfTestStop->stop_requested();
}

void OnboardingModel::cancelSelfTest()
{
    // The stop is requested before the reset because the running coroutine holds its own token.
    // The token keeps the stop state alive, so the run still sees the request after the source is
    // gone.
    if (m_selfTestStop)
        m_selfTestStop->request_stop();
    m_selfTestStop.reset();
}

void OnboardingModel::sendTestAlert()
{
    // Cancelling comes before the early returns, so an older run cannot overwrite the failure that
    // they set.
    cancelSelfTest();
    // Only a session of this machine can run this program's prompt.
    const std::optional<OnboardingSessionFacts> chosen = chosenLocalSession(m_services.sessions->sessions());
    if (!chosen) {
        setSelfTest(SelfTestPhase::failed(SelfTestFailure::noLocalSession()));
        setMark(SetupStep::test, StepMark::warn);
        return;
    }
    setSelfTest(SelfTestPhase::opening());
    setMark(SetupStep::test, std::nullopt);

    std::string resultPath;
    std::string command;
    try {
        resultPath = m_services.makeResultPath();
        command = m_services.selfTestCommand(resultPath);
    } catch (const std::exception &error) {
        // A path that is already set means makeResultPath succeeded and selfTestCommand threw, so
        // what was made for the result has to go here; no run will start to do it.
        if (!resultPath.empty())
            removeResult(resultPath);
        setSelfTest(SelfTestPhase::failed(SelfTestFailure::openFailed(userMessage(error))));
        setMark(SetupStep::test, StepMark::warn);
        return;
    }
    std::shared_ptr<RequestSending> client = m_services.makeClient(chosen->endpoint, selfTestRequestTimeoutSeconds);
    // The stop source and the new generation must both be in place before the run starts, since
    // selfTestIsCurrent checks both. The run gets its own copies and shared pointers because it
    // can outlive this call and the model.
    m_selfTestStop.emplace();
    const std::uint64_t generation = ++m_selfTestGeneration;
    detach(selfTestRun(QPointer<OnboardingModel>(this), std::move(client), chosen->descriptor.id(), std::move(command),
                       std::move(resultPath), m_services.clock, m_services.sleeper, m_selfTestStop->get_token(),
                       generation),
           "The setup test alert");
}

Task<> OnboardingModel::selfTestRun(QPointer<OnboardingModel> self, std::shared_ptr<RequestSending> client,
                                    std::string sessionID, std::string command, std::string resultPath,
                                    std::shared_ptr<const Clock> clock, std::shared_ptr<Sleeper> sleeper,
                                    std::stop_token stop, std::uint64_t generation)
{
    std::optional<SelfTest::Launch> launch;
    std::optional<std::string> openFailure;
    try {
        Task<SelfTest::Launch> opening = SelfTest::open(client, command, resultPath, selfTestShellSettle, sleeper);
        SelfTest::Launch opened = co_await opening;
        launch = std::move(opened);
    } catch (const std::exception &error) {
        openFailure = userMessage(error);
    }
    // The result is removed even when the model has gone or a newer test has started; only the
    // phase and the mark depend on the run being current.
    if (!launch) {
        removeResult(resultPath);
        if (self && self->selfTestIsCurrent(generation)) {
            self->setSelfTest(SelfTestPhase::failed(SelfTestFailure::openFailed(openFailure.value_or(""))));
            self->setMark(SetupStep::test, StepMark::warn);
        }
        co_return;
    }

    // Timing starts once the tab is open, so a slow opening counts neither towards the alert delay
    // nor towards the time limit.
    const TimePoint started = clock->now();
    std::optional<double> alertAfter;
    const AgentRef testPane{sessionID, launch->paneID};
    while (true) {
        // Gone, cancelled or replaced by a newer test: the tab goes, nothing is written.
        if (!self || !self->selfTestIsCurrent(generation) || stop.stop_requested()) {
            Task<> closing = SelfTest::close(client, *launch);
            co_await closing;
            co_return;
        }
        // The answer is read before the time limit is tested, so one that arrives by the last pass
        // still counts.
        if (const std::optional<SelfTest::Result> result = SelfTest::readResult(resultPath)) {
            if (result->keepOpen) {
                removeResult(resultPath); // the tab stays for a look
            } else {
                Task<> closing = SelfTest::close(client, *launch);
                co_await closing;
            }
            // Closing the tab suspends, and the model may have gone or begun another test
            // meanwhile, so the check at the top of the loop no longer holds.
            if (self && self->selfTestIsCurrent(generation)) {
                self->setSelfTest(SelfTestPhase::answered(*result, alertAfter));
                self->setMark(SetupStep::test, StepMark::done);
                // Emptying the stop source ends the run's claim: selfTestIsCurrent is false from
                // here on, though the generation is unchanged.
                self->m_selfTestStop.reset();
            }
            co_return;
        }
        const TimePoint now = clock->now();
        // Only the first sighting is kept. A pane first listed 3.5 seconds after the start keeps
        // 3.5, even if it later leaves the list.
        if (!alertAfter) {
            const std::vector<AgentRef> needsYou = self->m_services.sessions->needsYouRefs();
            if (std::find(needsYou.begin(), needsYou.end(), testPane) != needsYou.end())
                alertAfter = secondsBetween(started, now);
        }
        const bool cardOpen = self->m_services.sessions->selected() == std::optional<AgentRef>(testPane);
        self->setSelfTest(SelfTestPhase::waiting(*launch, sessionID, started, alertAfter, cardOpen));
        // The limit is tested once per pass, so the run ends on the first pass after it, not at
        // the exact moment.
        if (now - started > selfTestGiveUp) {
            Task<> closing = SelfTest::close(client, *launch);
            co_await closing;
            if (self && self->selfTestIsCurrent(generation)) {
                self->setSelfTest(SelfTestPhase::failed(SelfTestFailure::timedOut()));
                self->setMark(SetupStep::test, StepMark::warn);
                self->m_selfTestStop.reset();
            }
            co_return;
        }
        // A stop ends the pause early; the next pass sees it.
        Task<bool> pausing = sleeper->sleep(selfTestPollPeriod, stop);
        co_await pausing;
    }
}

} // namespace velquin
