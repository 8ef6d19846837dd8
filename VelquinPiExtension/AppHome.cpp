#include "VelquinPiExtension/AppHome.h"

#include "HerdrClient/State/PiAgentFolders.h"

namespace velquin {

std::filesystem::path AppHome::url() { return PiAgentFolders::appHomeForProcess(); }

} // namespace velquin
