#pragma once

#include "HerdrClient/Support/Async/Clock.h"

#include <QPointF>

#include <chrono>

namespace velquin {

// What a screen-save window (the in-app one, or the program's own preview) does with one input: a deliberate press ends
// the screen save at once; the pointer ends it only after a grace period and a clear movement, so a nudged desk or a
// mouse settling after the start does not.
class ScreenSaveDismissal {
public:
    enum class Input {
        press,    // key down (not a modifier alone), button down, scroll, gesture
        movement, // pointer moved or dragged
        other,    // key or button up, a modifier alone, everything else
    };
    enum class Verdict {
        dismiss, // ask to be dismissed; the event goes no further
        swallow, // dismissal was already asked for; the event goes no further
        passOn,  // ordinary handling
    };

    static constexpr std::chrono::milliseconds grace{600};
    static constexpr double distance = 14;

    ScreenSaveDismissal(TimePoint shownAt, QPointF initialPointer)
        : m_shownAt(shownAt), m_initialPointer(initialPointer)
    {
    }

    // `pointer` in global coordinates; read only for movements.
    Verdict take(Input input, QPointF pointer, TimePoint now);

    bool didRequestDismiss() const { return m_didRequestDismiss; }
    TimePoint shownAt() const { return m_shownAt; }
    QPointF initialPointer() const { return m_initialPointer; }

private:
    TimePoint m_shownAt;
    QPointF m_initialPointer;
    bool m_didRequestDismiss = false;
};

} // namespace velquin
