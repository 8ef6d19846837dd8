/*
 * Awaits nothing and looks for no terminal; the result is always the same failure.
 */
#include "HerdrClient/Actions/UnavailableTerminalPresenter.h"

namespace velquin {

Task<TerminalPresentation> UnavailableTerminalPresenter::present()
{
    co_return TerminalPresentation::unavailable(TerminalPresentationFailure::noSupportedTerminalRunning());
}

} // namespace velquin
