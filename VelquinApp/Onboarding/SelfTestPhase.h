#pragma once

#include "HerdrClient/Sessions/SelfTest.h"
#include "HerdrClient/Support/Async/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// Why a setup self-test could not finish, with the title and lede the test step shows.
struct SelfTestFailure {
    enum class Reason {
        noLocalSession, // no herdr session of this machine is connected
        openFailed,     // the scratch tab could not be opened or the command not typed
        timedOut,       // nobody answered within the give-up time
    };

    static constexpr std::string_view noLocalSessionText = "No herdr session is connected.";
    static constexpr std::string_view timedOutText = "No answer arrived in 5 minutes.";

    Reason reason = Reason::openFailed;
    // The sentence: the fixed text of the reason, or what went wrong while opening.
    std::string text;

    static SelfTestFailure noLocalSession() { return {Reason::noLocalSession, std::string(noLocalSessionText)}; }
    static SelfTestFailure openFailed(std::string text) { return {Reason::openFailed, std::move(text)}; }
    static SelfTestFailure timedOut() { return {Reason::timedOut, std::string(timedOutText)}; }

    std::string title() const;
    // The text and, when the tab was closed on the way, a sentence that says so.
    std::string lede() const;

    friend bool operator==(const SelfTestFailure &, const SelfTestFailure &) = default;
};

// The phase of the end-to-end test alert. Compared by value, every payload included.
struct SelfTestPhase {
    enum class Kind { idle, opening, waiting, answered, failed };

    Kind kind = Kind::idle;
    // waiting: what was opened, the session used and when the command had been typed.
    std::optional<SelfTest::Launch> launch;
    std::string sessionID;
    std::optional<TimePoint> started;
    // waiting and answered: seconds from `started` until the vadoz first listed the test pane.
    std::optional<double> alertAfter;
    // waiting: the vadoz shows the test pane's card.
    bool cardOpen = false;
    // answered.
    std::optional<SelfTest::Result> result;
    // failed.
    std::optional<SelfTestFailure> failure;

    static SelfTestPhase idle() { return {}; }
    static SelfTestPhase opening()
    {
        SelfTestPhase phase;
        phase.kind = Kind::opening;
        return phase;
    }
    static SelfTestPhase waiting(SelfTest::Launch launch, std::string sessionID, TimePoint started,
                                 std::optional<double> alertAfter, bool cardOpen);
    static SelfTestPhase answered(SelfTest::Result result, std::optional<double> alertAfter);
    static SelfTestPhase failed(SelfTestFailure failure);

    friend bool operator==(const SelfTestPhase &, const SelfTestPhase &) = default;
};

} // namespace velquin
