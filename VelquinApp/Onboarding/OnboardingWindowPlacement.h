#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace velquin {

// Where an onboarding window opens while another one is in sight, so that neither hides the other.
namespace OnboardingWindowPlacement {

// Room left between two windows side by side.
inline constexpr int gap = 16;

// The top-left corner for a window whose frame is `size`, within `available` (the usable area of
// the screen `shown` is on), next to the window whose frame is `shown`: to its right, left, below or
// above when one fits; otherwise in the corner of the area that covers the least of it, the lower
// corners first when two cover as much, which leaves its title bar free. A window larger than the
// area starts at the area's top left.
QPoint beside(const QRect &shown, const QSize &size, const QRect &available);

} // namespace OnboardingWindowPlacement

} // namespace velquin
