#pragma once

#include <QPalette>

namespace velquin {

// The onboarding windows are dark whatever the desktop's theme: the page surface behind, the kit's
// text colour in front, and controls that fit them.
QPalette onboardingDarkPalette(QPalette palette);

} // namespace velquin
