#include "VelquinApp/Onboarding/OnboardingWindowPlacement.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velquin::OnboardingWindowPlacement {

namespace {

// `start` moved as little as needed for `length` to fit between `low` and `low + room`; the low
// edge wins when it cannot fit.
int clampInto(int start, int length, int low, int room) { return std::max(low, std::min(start, low + room - length)); }

std::int64_t overlap(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : std::int64_t(common.width()) * common.height();
}

} // namespace

QPoint beside(const QRect &shown, const QSize &size, const QRect &available)
{
    const int w = size.width();
    const int h = size.height();
    const int right = available.left() + available.width() - w;
    const int bottom = available.top() + available.height() - h;
    const std::array<QPoint, 8> wanted{
        QPoint(shown.left() + shown.width() + gap, shown.top()),  // beside, to the right
        QPoint(shown.left() - gap - w, shown.top()),              // beside, to the left
        QPoint(shown.left(), shown.top() + shown.height() + gap), // below
        QPoint(shown.left(), shown.top() - gap - h),              // above
        QPoint(right, bottom),
        QPoint(available.left(), bottom),
        QPoint(right, available.top()),
        QPoint(available.left(), available.top()),
    };
    QPoint best;
    std::int64_t bestOverlap = -1;
    for (const QPoint &corner : wanted) {
        const QPoint placed(clampInto(corner.x(), w, available.left(), available.width()),
                            clampInto(corner.y(), h, available.top(), available.height()));
        const std::int64_t covered = overlap(QRect(placed, size), shown);
        if (bestOverlap < 0 || covered < bestOverlap) {
            best = placed;
            bestOverlap = covered;
        }
    }
    return best;
}

} // namespace velquin::OnboardingWindowPlacement
