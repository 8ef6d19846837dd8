#pragma once

#include <filesystem>

class QWidget;

namespace velquin {

class Settings;
class VadozViewModel;

// PNG pictures of what a user would see, for UI automation. Each writes `file` (0600, atomically)
// and returns whether it got as far as rendering; a failed write is ignored. The caller vets
// `file` (inside the dump folder) and writes the dump afterwards. Main thread only.
namespace UITestPictures {

// The first visible VadozPanel among the top-level widgets, its transparent parts on dark grey, at
// the screen's pixel ratio. False when no panel is visible.
bool snapshotPanel(const std::filesystem::path &file);

// A shown window's content as drawn, at its screen's pixel ratio.
void snapshotWindow(QWidget &window, const std::filesystem::path &file);

// The attention board rendered off screen, 520 px wide, at two pixels per logical pixel. True when
// the picture was written.
bool snapshotBoard(VadozViewModel &model, const std::filesystem::path &file);

// The keyboard-shortcut list rendered off screen, 800 x 1000 logical pixels. True when the picture
// was written.
bool snapshotShortcuts(Settings &settings, const std::filesystem::path &file);

} // namespace UITestPictures

} // namespace velquin
