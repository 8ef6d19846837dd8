#pragma once

#include <functional>

namespace velquin {

// The desktop's wish for less motion.
class ReduceMotionPreference {
public:
    virtual ~ReduceMotionPreference() = default;
    virtual bool reduceMotion() const = 0;
    // Replaces the previous handler; called on the main thread when the value changes.
    virtual void setChangedHandler(std::function<void()> handler) = 0;
};

} // namespace velquin
