#include "VelquinApp/Shell/UITestPictures.h"

namespace velquin::UITestPictures {

bool snapshotPanel(const std::filesystem::path &) { return false; }

bool snapshotBoard(VadozViewModel &, const std::filesystem::path &) { return true; }

bool snapshotShortcuts(Settings &, const std::filesystem::path &) { return true; }

} // namespace velquin::UITestPictures
