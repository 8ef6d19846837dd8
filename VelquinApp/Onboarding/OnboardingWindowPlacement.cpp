#include "VelquinApp/Onboarding/OnboardingWindowPlacement.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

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

Placement beside(const QRect &shown, const std::vector<QRect> &kept, const QSize &size, const QRect &available)
{
    const auto within = [&available](QPoint corner, QSize frame) {
        return QPoint(clampInto(corner.x(), frame.width(), available.left(), available.width()),
                      clampInto(corner.y(), frame.height(), available.top(), available.height()));
    };
    // The top left of a frame in one corner of the area.
    const auto flush = [&available](bool rightSide, bool bottomSide, QSize frame) {
        return QPoint(rightSide ? available.left() + available.width() - frame.width() : available.left(),
                      bottomSide ? available.top() + available.height() - frame.height() : available.top());
    };
    const QPoint here = shown.topLeft();
    const int w = size.width();
    const int h = size.height();
    // Each with whether the shown window crosses to the far side of the new one.
    std::vector<std::pair<Placement, bool>> candidates;

    // The shown window stays: the new one beside it, else in a corner of the area, the lower ones
    // first, which leave its title bar free.
    for (const QPoint corner : {
             QPoint(shown.left() + shown.width() + gap, shown.top()),  // beside, to the right
             QPoint(shown.left() - gap - w, shown.top()),              // beside, to the left
             QPoint(shown.left(), shown.top() + shown.height() + gap), // below
             QPoint(shown.left(), shown.top() - gap - h),              // above
             flush(true, true, size),
             flush(false, true, size),
             flush(true, false, size),
             flush(false, false, size),
         })
        candidates.push_back({{within(corner, size), here}, false});

    // The shown window moves aside: both as one block where it was, side by side and then one
    // above the other, the shown one first on the side it is on. A block wider than the area
    // starts at its edge and the second window overlaps the first.
    const bool shownLeft = shown.center().x() <= available.center().x();
    for (const bool shownFirst : {shownLeft, !shownLeft}) {
        const int total = shown.width() + gap + w;
        const int start = clampInto(shown.center().x() - total / 2, total, available.left(), available.width());
        const int second = start + (shownFirst ? shown.width() : w) + gap;
        candidates.push_back({{within(QPoint(shownFirst ? second : start, shown.top()), size),
                               within(QPoint(shownFirst ? start : second, shown.top()), shown.size())},
                              shownFirst != shownLeft});
    }
    const bool shownTop = shown.center().y() <= available.center().y();
    for (const bool shownFirst : {shownTop, !shownTop}) {
        const int total = shown.height() + gap + h;
        const int start = clampInto(shown.center().y() - total / 2, total, available.top(), available.height());
        const int second = start + (shownFirst ? shown.height() : h) + gap;
        candidates.push_back({{within(QPoint(shown.left(), shownFirst ? second : start), size),
                               within(QPoint(shown.left(), shownFirst ? start : second), shown.size())},
                              shownFirst != shownTop});
    }
    // Neither fits whole: the shown window in one corner of the area, the new one in the opposite.
    for (const bool rightSide : {false, true})
        for (const bool bottomSide : {false, true})
            candidates.push_back({{within(flush(!rightSide, !bottomSide, size), size),
                                   within(flush(rightSide, bottomSide, shown.size()), shown.size())},
                                  false});

    // Kept parts covered, then all of it covered, then whether it crossed over, then how far it
    // moved; the earlier on ties.
    using Score = std::tuple<std::int64_t, std::int64_t, bool, int>;
    const auto score = [&](const std::pair<Placement, bool> &candidate) {
        const auto &[placement, crossed] = candidate;
        const QPoint moved = placement.shown - here;
        const QRect opened(placement.opened, size);
        std::int64_t keptCovered = 0;
        for (const QRect &part : kept)
            keptCovered += overlap(opened, part.translated(moved));
        return Score{keptCovered, overlap(opened, QRect(placement.shown, shown.size())), crossed,
                     moved.manhattanLength()};
    };
    Placement best = candidates.front().first;
    Score bestScore = score(candidates.front());
    for (const auto &candidate : candidates) {
        if (const Score each = score(candidate); each < bestScore) {
            best = candidate.first;
            bestScore = each;
        }
    }
    return best;
}

QPoint clearOf(const QRect &window, const std::vector<QRect> &kept, const QRect &above, const QRect &available)
{
    const QPoint here = window.topLeft();
    const QRect keepOut = above.marginsAdded(QMargins(gap, gap, gap, gap));
    const auto keptCovered = [&](QPoint corner) {
        std::int64_t covered = 0;
        for (const QRect &part : kept)
            covered += overlap(keepOut, part.translated(corner - here));
        return covered;
    };
    if (keptCovered(here) == 0)
        return here;
    const int w = window.width();
    const int h = window.height();
    // Each side of the window above, the edges of the area, and where it is, in both directions.
    const int xs[] = {here.x(), keepOut.left() - w, keepOut.left() + keepOut.width(), available.left(),
                      available.left() + available.width() - w};
    const int ys[] = {here.y(), keepOut.top() - h, keepOut.top() + keepOut.height(), available.top(),
                      available.top() + available.height() - h};
    using Score = std::tuple<std::int64_t, std::int64_t, int>;
    QPoint best = here;
    std::optional<Score> bestScore;
    for (const int x : xs) {
        for (const int y : ys) {
            const QPoint corner(clampInto(x, w, available.left(), available.width()),
                                clampInto(y, h, available.top(), available.height()));
            const Score score{keptCovered(corner), overlap(keepOut, QRect(corner, window.size())),
                              (corner - here).manhattanLength()};
            if (!bestScore || score < *bestScore) {
                best = corner;
                bestScore = score;
            }
        }
    }
    return best;
}

} // namespace velquin::OnboardingWindowPlacement
