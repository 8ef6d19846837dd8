#include "Platform/SystemTerminalPresenter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

namespace velquin {
namespace {

TEST(SystemTerminalPresenterTest, WithoutADisplayNoTerminalRunsButAPreferredOneStillStarts)
{
    const std::string missing = ":4093";
    struct stat info {};
    if (::stat("/tmp/.X11-unix/X4093", &info) == 0)
        GTEST_SKIP() << "display " << missing << " exists here";
    using Selection = TerminalActivator::Selection;
    using Failure = TerminalPresentationFailure;
    const TerminalProfile startable{"custom", "Mine", "Mine", {"Mine"}, {{"/nonexistent/mine"}, {"/bin/true"}}};
    const TerminalProfile missingProgram{"custom", "Gone", "Gone", {"Gone"}, {{"/nonexistent/gone"}}};
    struct Case {
        const char *name;
        Selection selection;
        TerminalPresentation expected;
    };
    const Case cases[] = {
        {"automatic", Selection::automatic(TerminalProfile::supported()),
         TerminalPresentation::unavailable(Failure::noSupportedTerminalRunning())},
        {"preferred, startable", Selection::preferred(startable), TerminalPresentation::presented("Mine")},
        {"preferred, program missing", Selection::preferred(missingProgram),
         TerminalPresentation::unavailable(Failure::applicationUnavailable("Gone"))},
        {"preferred, no command here", Selection::preferred(TerminalProfile::iTerm2()),
         TerminalPresentation::unavailable(Failure::applicationUnavailable("iTerm2"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeSystemTerminalPresenter(c.selection, missing)->present(), c.expected);
    }
}

} // namespace
} // namespace velquin
