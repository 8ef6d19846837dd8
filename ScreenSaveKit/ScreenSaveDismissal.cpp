/*
 * Sorts each input into a verdict, with a flag that is never cleared, so one object asks for
 * dismissal at most once.
 */
#include "ScreenSaveKit/ScreenSaveDismissal.h"

#include <cmath>

namespace velquin {

ScreenSaveDismissal::Verdict ScreenSaveDismissal::take(Input input, QPointF pointer, TimePoint now)
{
    bool ends = false;
    switch (input) {
    case Input::press: ends = true; break;
    case Input::movement: {
        const QPointF moved = pointer - m_initialPointer;
        // Measured from the starting point, so slow drift adds up: 10 right and 10 down is about
        // 14.1, enough.
        ends = now - m_shownAt > grace && std::hypot(moved.x(), moved.y()) >= distance;
        break;
    }
    case Input::other: break;
    }
    if (!ends)
        return Verdict::passOn;
    if (m_didRequestDismiss)
        return Verdict::swallow;
    m_didRequestDismiss = true;
    return Verdict::dismiss;
}

} // namespace velquin
