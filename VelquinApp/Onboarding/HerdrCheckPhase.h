#pragma once

#include "HerdrClient/Sessions/HerdrSetupReport.h"

#include <optional>

namespace velquin {

// Where the wizard's herdr check stands: idle (none since the model was made or setup restarted),
// checking, or checked with the probe's report.
struct HerdrCheckPhase {
    enum class Kind { idle, checking, checked };

    Kind kind = Kind::idle;
    std::optional<HerdrSetupReport> report; // only when checked

    static HerdrCheckPhase idle() { return {}; }
    static HerdrCheckPhase checking() { return {Kind::checking, std::nullopt}; }
    static HerdrCheckPhase checked(HerdrSetupReport report) { return {Kind::checked, std::move(report)}; }

    friend bool operator==(const HerdrCheckPhase &, const HerdrCheckPhase &) = default;
};

} // namespace velquin
