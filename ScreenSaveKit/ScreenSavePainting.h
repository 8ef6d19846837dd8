#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>

class QImage;

// Small pieces every dashboard painter shares: colours, fonts, the animation clock and the cheap blur.
namespace velquin::ScreenSavePainting {

QColor qColor(const ScreenSaveColor &color, double opacity = 1);

// Seconds since 2001-01-01 00:00:00 UTC: every animation is a function of this.
double animationTime(TimePoint now);
// x minus the largest whole number not above it.
double fract(double x);

enum class Design { standard, rounded, monospaced };
// The system sans (or its monospaced sibling) at `points` logical pixels, with `tracking` pixels
// between letters.
QFont font(double points, QFont::Weight weight, double tracking = 0, Design design = Design::standard);

// Agent text bounded and with hidden controls made visible, ready for layout.
QString displayField(std::string_view text);

// Blurs a premultiplied ARGB image in place with three box passes per axis, close to a Gaussian of
// standard deviation `sigma` pixels. Meant for small, scaled-down layers.
void boxBlur(QImage &image, double sigma);

} // namespace velquin::ScreenSavePainting
