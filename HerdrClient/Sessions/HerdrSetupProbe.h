#pragma once

#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Sessions/HerdrPingInfo.h"
#include "HerdrClient/Sessions/HerdrSetupReport.h"
#include "HerdrClient/Sessions/SessionDescriptor.h"
#include "HerdrClient/Support/Async/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace velquin {

// One run of the first-run check: is herdr installed, is a server running, is it new enough, and
// are there sessions to choose from. Changes nothing and never fails: every failure becomes an
// outcome of the report.
class HerdrSetupProbe {
public:
    // Lists herdr's sessions; blocks, runs on a pool thread, may throw.
    using ListSessions = std::function<std::vector<SessionDescriptor>()>;
    // Asks the server at an endpoint who it is; awaited on the main thread, may throw.
    using Ping = std::function<Task<HerdrPingInfo>(HerdrEndpoint)>;

    // An empty `listSessions` lists local sessions with herdr at `cliPath`; an empty `ping` asks
    // through a new HerdrClient with a 2-second request time-out, one per call.
    HerdrSetupProbe(std::optional<std::string> cliPath, std::string defaultSocketPath, ListSessions listSessions = {},
                    Ping ping = {});

    // Lists the running sessions (only when herdr's tool was found), pings them one after another
    // in order (default session first, then by name) until one answers, falling back to the
    // default socket when none is listed, and reports. Never throws. Await on the main thread;
    // the probe itself may be dropped meanwhile.
    [[nodiscard]] Task<HerdrSetupReport> run() const;

    // The defaults installed for absent operations.
    static std::vector<SessionDescriptor> listLocalSessions(std::optional<std::string> cliPath);
    [[nodiscard]] static Task<HerdrPingInfo> pingWithNewClient(HerdrEndpoint endpoint);

private:
    std::optional<std::string> m_cliPath;
    std::string m_defaultSocketPath;
    ListSessions m_listSessions;
    Ping m_ping;
    // The listing blocks on herdr's tool; it runs here, never on the caller's thread.
    std::shared_ptr<QThreadPool> m_pool;
};

} // namespace velquin
