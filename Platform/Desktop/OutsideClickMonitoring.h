#pragma once

#include <QPoint>

#include <functional>

namespace velquin {

// Mouse-button presses anywhere on the desktop, in this or any other application, seen without
// taking them: the press still reaches its window.
class OutsideClickMonitoring {
public:
    virtual ~OutsideClickMonitoring() = default;
    // `pressed` gets the pointer's global position in logical pixels. False when the desktop
    // cannot report presses; nothing is then reported.
    virtual bool start(std::function<void(QPoint)> pressed) = 0;
    virtual void stop() = 0;
};

} // namespace velquin
