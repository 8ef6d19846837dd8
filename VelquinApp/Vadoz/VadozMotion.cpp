/*
 * Computes a damped spring's position in closed form and wraps it as a Qt easing curve, so any
 * moment can be evaluated without stepping through earlier ones.
 */
#include "VelquinApp/Vadoz/VadozMotion.h"

#include <QEasingCurve>

#include <cmath>
#include <numbers>

namespace velquin {

double VadozMotion::spring(double seconds, double response, double dampingFraction)
{
    if (seconds <= 0)
        return 0;
    const double natural = 2 * std::numbers::pi / response;
    const double decay = dampingFraction * natural;
    const double envelope = std::exp(-decay * seconds);
    // At a fraction of exactly 1 the damped frequency below would be zero and used as a divisor,
    // so this limit form takes over from there.
    if (dampingFraction >= 1)
        return 1 - envelope * (1 + natural * seconds);
    const double damped = natural * std::sqrt(1 - dampingFraction * dampingFraction);
    return 1 - envelope * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

namespace {

double springProgress(qreal progress)
{
    // The formula only comes close to 1 at the end of the duration, so the last value is set
    // exactly.
    if (progress >= 1)
        return 1;
    const double seconds = progress * std::chrono::duration<double>(VadozMotion::springDuration).count();
    return VadozMotion::spring(seconds);
}

} // namespace

QEasingCurve VadozMotion::springCurve()
{
    QEasingCurve curve;
    curve.setCustomType(&springProgress);
    return curve;
}

QEasingCurve VadozMotion::changeCurve() { return QEasingCurve(QEasingCurve::InOutQuad); }

} // namespace velquin
