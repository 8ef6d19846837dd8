#pragma once

#include <QRectF>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One screen as the window system describes it, in logical pixels with a top-left origin.
struct ScreenDescription {
    // The output's name ("DP-1"); the screen's identity across reconfigurations.
    std::optional<std::string> number;
    QRectF frame;
    QRectF visibleFrame;
    // A cut-out at the top edge and the usable areas beside it; Linux screens have none.
    double safeAreaTop = 0;
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;
    // The monitor's serial number, where it reports one.
    std::optional<std::string> serialNumber;

    friend bool operator==(const ScreenDescription &, const ScreenDescription &) = default;
};

// The screens, the primary one first, and their changes (added, removed, resized, rearranged).
class ScreenProviding {
public:
    virtual ~ScreenProviding() = default;
    virtual std::vector<ScreenDescription> screens() const = 0;
    // Replaces the previous handler; called on the main thread after any change.
    virtual void setScreensChangedHandler(std::function<void()> handler) = 0;
};

} // namespace velquin
