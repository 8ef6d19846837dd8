/*
 * Hands out fixed colours by reference and derives the fainter ones by scaling opacity. The
 * references point to function-local statics, so callers may hold on to them but must copy a
 * colour to alter it. A derived colour calls its base function while it is being made, so the
 * order of first use does not matter.
 */
#include "VelquinApp/WidgetKit/VadozPalette.h"

namespace velquin {

QColor VadozPalette::withOpacity(const QColor &colour, double opacity)
{
    QColor result = colour;
    // Scales the opacity rather than replacing it: a colour at 0.5 scaled by 0.5 ends at 0.25.
    result.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return result;
}

// Function-local statics: made once, on first use, safely from any thread.
const QColor &VadozPalette::vadozVoid()
{
    static const QColor colour(0, 0, 0);
    return colour;
}
const QColor &VadozPalette::surface()
{
    static const QColor colour(17, 15, 13);
    return colour;
}
const QColor &VadozPalette::elevated()
{
    static const QColor colour(29, 26, 22);
    return colour;
}
const QColor &VadozPalette::hover()
{
    static const QColor colour(37, 34, 30);
    return colour;
}
const QColor &VadozPalette::selected()
{
    static const QColor colour(45, 41, 36);
    return colour;
}
const QColor &VadozPalette::hairline()
{
    static const QColor colour(53, 50, 46);
    return colour;
}
const QColor &VadozPalette::primaryText()
{
    static const QColor colour(240, 238, 233);
    return colour;
}
const QColor &VadozPalette::secondaryText()
{
    static const QColor colour(149, 146, 141);
    return colour;
}
const QColor &VadozPalette::tertiaryText()
{
    static const QColor colour = withOpacity(secondaryText(), 0.62);
    return colour;
}
const QColor &VadozPalette::disabledText()
{
    static const QColor colour = withOpacity(secondaryText(), 0.42);
    return colour;
}
const QColor &VadozPalette::working()
{
    static const QColor colour(214, 162, 10);
    return colour;
}
const QColor &VadozPalette::blocked()
{
    static const QColor colour(251, 131, 113);
    return colour;
}
const QColor &VadozPalette::done()
{
    static const QColor colour(90, 197, 118);
    return colour;
}
const QColor &VadozPalette::idle()
{
    static const QColor colour(116, 113, 108);
    return colour;
}
// The same object as primaryText, so a change there shows here too.
const QColor &VadozPalette::action() { return primaryText(); }
const QColor &VadozPalette::critical() { return blocked(); }
const QColor &VadozPalette::updateAccent()
{
    static const QColor colour = withOpacity(primaryText(), 0.82);
    return colour;
}

// Returns by value because the fallback is computed on the spot and has no static to refer to.
QColor VadozPalette::status(RollupStatus status)
{
    switch (status) {
    case RollupStatus::blocked: return blocked();
    case RollupStatus::working: return working();
    case RollupStatus::done: return done();
    case RollupStatus::idle: return idle();
    // Listed instead of a default label, so compilers can warn when a new status has no case.
    case RollupStatus::unknown: break;
    }
    return withOpacity(idle(), 0.62);
}

} // namespace velquin
