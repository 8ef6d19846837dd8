/*
 * Builds the shell command for copying the extension by hand when Velquin's own write fails.
 */
#include "VelquinApp/Onboarding/ManualCopyCommand.h"

#include "HerdrClient/Sessions/SelfTest.h"

namespace velquin {

std::string manualCopyCommand(std::string_view bundledPath)
{
    return "cp " + SelfTest::shellQuote(bundledPath) + " ~/.pi/agent/extensions/";
}

} // namespace velquin
