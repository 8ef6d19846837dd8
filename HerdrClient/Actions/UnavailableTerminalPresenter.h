#pragma once

#include "HerdrClient/Actions/TerminalPresenting.h"

namespace velquin {

// The presenter of a runtime that was given none: as on a desktop without a display, no supported
// terminal is ever running.
class UnavailableTerminalPresenter final : public TerminalPresenting {
public:
    [[nodiscard]] Task<TerminalPresentation> present() override;
};

} // namespace velquin
