#include "VelquinApp/Onboarding/OnboardingWindowLook.h"

#include "VelquinApp/WidgetKit/DarkWindowPalette.h"

namespace velquin {

QPalette onboardingDarkPalette(QPalette palette) { return darkWindowPalette(std::move(palette)); }

} // namespace velquin
