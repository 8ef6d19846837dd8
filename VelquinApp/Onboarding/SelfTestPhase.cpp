/*
 * Builds the value that describes where a test alert stands, and the wording shown when one fails.
 * Each factory starts from a default phase and fills in just the fields of its kind, so the others
 * keep their defaults and equality is not upset by leftovers.
 */
#include "VelquinApp/Onboarding/SelfTestPhase.h"

namespace velquin {

std::string SelfTestFailure::title() const
{
    switch (reason) {
    case Reason::noLocalSession: return "No local herdr session";
    case Reason::openFailed: return "The test tab could not be opened";
    case Reason::timedOut: return "No answer within 5 minutes";
    }
    return {};
}

std::string SelfTestFailure::lede() const
{
    // A timeout alone adds the second sentence, giving "No answer arrived in 5 minutes. The
    // scratch tab was closed."
    if (reason == Reason::timedOut)
        return text + " The scratch tab was closed.";
    return text;
}

SelfTestPhase SelfTestPhase::waiting(SelfTest::Launch launch, std::string sessionID, TimePoint started,
                                     std::optional<double> alertAfter, bool cardOpen)
{
    SelfTestPhase phase;
    phase.kind = Kind::waiting;
    phase.launch = std::move(launch);
    phase.sessionID = std::move(sessionID);
    phase.started = started;
    phase.alertAfter = alertAfter;
    phase.cardOpen = cardOpen;
    return phase;
}

SelfTestPhase SelfTestPhase::answered(SelfTest::Result result, std::optional<double> alertAfter)
{
    SelfTestPhase phase;
    phase.kind = Kind::answered;
    phase.result = std::move(result);
    phase.alertAfter = alertAfter;
    return phase;
}

SelfTestPhase SelfTestPhase::failed(SelfTestFailure failure)
{
    SelfTestPhase phase;
    phase.kind = Kind::failed;
    phase.failure = std::move(failure);
    return phase;
}

} // namespace velquin
