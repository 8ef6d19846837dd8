/*
 * Puts together the terminal presenter from one window object and one process launcher, both made
 * for the same display name.
 */
#include "Platform/SystemTerminalPresenter.h"

#include "Platform/DetachedProcessLauncher.h"
#include "Platform/X11/X11TerminalWindows.h"

#include <utility>

namespace velquin {

std::shared_ptr<TerminalPresenting> makeSystemTerminalPresenter(TerminalActivator::Selection selection,
                                                                std::string displayName,
                                                                std::shared_ptr<Sleeper> sleeper)
{
    // One object fills both window parameters of the activator. This comes first because the
    // launcher below moves the name away.
    auto windows = std::make_shared<X11TerminalWindows>(displayName);
    return std::make_shared<TerminalActivator>(std::move(selection), windows, windows,
                                               std::make_shared<DetachedProcessLauncher>(std::move(displayName)),
                                               std::move(sleeper));
}

} // namespace velquin
