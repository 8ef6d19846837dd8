/*
 * Paints a dot with a soft shadow and a halo whose size and opacity follow from the status and the
 * time. No state is kept between frames, so a dropped frame does not disturb the motion and orbs
 * of equal status swing in step. Painting runs from halo to shadow to core, since each covers the
 * one before.
 */
#include "ScreenSaveKit/ScreenSaveStatusOrb.h"

#include "ScreenSaveKit/ScreenSavePainting.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace velquin {

namespace {

// The two ends of the swing: as the halo grows from 0.94 to 1.15 it fades from 0.95 to 0.55.
constexpr ScreenSaveStatusOrb::Halo rest{0.94, 0.95};
constexpr ScreenSaveStatusOrb::Halo breath{1.15, 0.55};

} // namespace

ScreenSaveStatusOrb::Halo ScreenSaveStatusOrb::halo(TimePoint now) const
{
    if (status != ScreenSaveStatus::blocked && status != ScreenSaveStatus::working)
        return rest;
    if (reduceMotion)
        return breath;
    // One pass from rest to breath takes `duration`; the next one goes back.
    const double duration = status == ScreenSaveStatus::blocked ? 0.85 : 1.8;
    // A working orb at 4.5 seconds has made 4.5 / 1.8 = 2.5 passes. Pass 2 is even and so outward,
    // half done, which eases to 0.5: scale 1.045, opacity 0.75.
    const double passes = ScreenSavePainting::animationTime(now) / duration;
    const double within = ScreenSavePainting::fract(passes);
    const bool outward = std::fmod(std::floor(passes), 2.0) == 0;
    // Running odd passes backwards makes one pass end where the next begins; otherwise the halo
    // would jump.
    const double linear = outward ? within : 1 - within;
    // The cosine slows the motion near both ends, so the turn is smooth.
    const double eased = (1 - std::cos(std::numbers::pi * linear)) / 2;
    return {rest.scale + (breath.scale - rest.scale) * eased, rest.opacity + (breath.opacity - rest.opacity) * eased};
}

void ScreenSaveStatusOrb::paint(QPainter &painter, QPointF centre, TimePoint now) const
{
    const ScreenSaveColor color = theme.statusColor(status);
    const Halo pose = halo(now);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // At full breath this is 21 * 1.15 = 24.15, about 3 pixels beyond the nominal size on each
    // side.
    const double haloRadius = size / 2 * pose.scale;
    painter.setBrush(ScreenSavePainting::qColor(color, 0.16 * pose.opacity));
    painter.drawEllipse(centre, haloRadius, haloRadius);

    // The core's soft shadow: a radial fall-off standing in for a 9-point blur of the dot.
    constexpr double coreRadius = 7.5;
    constexpr double shadowRadius = coreRadius + 9;
    QRadialGradient shadow(centre, shadowRadius);
    shadow.setColorAt(0, ScreenSavePainting::qColor(color, 0.7));
    // This stop falls on the dot's edge, 7.5 / 16.5 or about 0.45 of the way out, so the visible
    // part of the shadow starts at 0.45 opacity.
    shadow.setColorAt(coreRadius / shadowRadius, ScreenSavePainting::qColor(color, 0.45));
    shadow.setColorAt(1, ScreenSavePainting::qColor(color, 0));
    painter.setBrush(shadow);
    painter.drawEllipse(centre, shadowRadius, shadowRadius);

    painter.setBrush(ScreenSavePainting::qColor(color));
    painter.drawEllipse(centre, coreRadius, coreRadius);
    painter.restore();
}

} // namespace velquin
