/*
 * Reduces tool path, session count and ping answer to one outcome; an answer outranks a missing
 * tool.
 */
#include "HerdrClient/Sessions/HerdrSetupReport.h"

namespace velquin {

HerdrSetupReport::Outcome HerdrSetupReport::outcomeFor(const std::optional<std::string> &cliPath,
                                                       std::size_t runningSessions,
                                                       const std::optional<HerdrPingInfo> &ping)
{
    if (!ping)
        return cliPath ? Outcome::notRunning : Outcome::notInstalled;
    // A count of 0 is ready too: only the default socket answered.
    if (ping->isSupported())
        return runningSessions > 1 ? Outcome::chooseSessions : Outcome::ready;
    return Outcome::tooOld;
}

} // namespace velquin
