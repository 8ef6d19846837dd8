#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace velquin {

// Where an onboarding window opens while another one is in sight, so that neither hides the other.
namespace OnboardingWindowPlacement {

// Room left between two windows side by side.
inline constexpr int gap = 16;

// The top-left corners of both frames: the window that opens, and the one in sight, which moves
// aside when that leaves more of it in view.
struct Placement {
    QPoint opened;
    QPoint shown;
    friend bool operator==(const Placement &, const Placement &) = default;
};

// Places a window whose frame is `size` within `available` (the usable area of the screen `shown`
// is on) next to the window whose frame is `shown`. What matters most is that the parts of the
// shown window listed in `kept` (disjoint rectangles within `shown`, in the same coordinates) stay
// in view, then that as little of it as possible is covered, then that it moves as little as
// possible: beside it (right, left, below, above) when one of those fits; else both side by side or
// one above the other, the shown one moved aside and keeping its side; else they overlap where the
// kept parts stay in view, or the least of them is covered. A window larger than the area starts at
// the area's top left.
Placement beside(const QRect &shown, const std::vector<QRect> &kept, const QSize &size, const QRect &available);

// Where the window whose frame is `window` goes so that `above`, a window standing over it that
// does not move (the vadoz panel), leaves the parts listed in `kept` (within `window`, in the same
// coordinates) in view: where it is when it may stay; else moved within `available`, as little of
// its kept parts covered as can be, then as little of it, then moved as little as possible.
QPoint clearOf(const QRect &window, const std::vector<QRect> &kept, const QRect &above, const QRect &available);

} // namespace OnboardingWindowPlacement

} // namespace velquin
