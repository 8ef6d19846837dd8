/*
 * Paints the pill and runs two independent animations over it: one blends colour, width and
 * opacity from m_from to m_to, the other moves m_swell between 0 and 1. update() feeds both,
 * starting a blend when the style differs and a pulse when the trigger revision does. The
 * animations write m_drawn and m_swell and ask for a repaint, and paintEvent() draws from those
 * two. The pulse is timed by ViewTimers calls that chain into one another and are guarded by
 * m_pulseSequence.
 */
#include "VelquinApp/Vadoz/CompactStatusBar.h"

#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace velquin {
namespace {

QColor mix(const QColor &from, const QColor &to, double progress)
{
    auto channel = [progress](float a, float b) { return a + (b - a) * static_cast<float>(progress); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

} // namespace

CompactStatusBar::CompactStatusBar(ViewTimers &timers, QWidget *parent)
    : QWidget(parent), m_timers(timers), m_styleAnimation(new QVariantAnimation(this)),
      m_swellAnimation(new QVariantAnimation(this))
{
    // Clicks pass through to the widget underneath, so the bar never takes them from its parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_drawn = m_to = m_from = lookOf(CompactSignalStyle{});
    m_styleAnimation->setDuration(static_cast<int>(styleDuration.count()));
    m_styleAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    m_styleAnimation->setStartValue(0.0);
    m_styleAnimation->setEndValue(1.0);
    // The animation runs a plain 0 to 1 progress, so one animation can drive all three parts of
    // the look in step.
    connect(m_styleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double progress = value.toDouble();
        m_drawn.colour = mix(m_from.colour, m_to.colour, progress);
        m_drawn.width = m_from.width + (m_to.width - m_from.width) * progress;
        m_drawn.opacity = m_from.opacity + (m_to.opacity - m_from.opacity) * progress;
        // Qualified because this class's own three-argument update() hides the one inherited from
        // QWidget.
        QWidget::update();
    });
    m_swellAnimation->setDuration(static_cast<int>(pulseStep.count()));
    m_swellAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_swellAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_swell = value.toDouble();
        QWidget::update();
    });
}

// The pending timer call captures this, so it must be cancelled before the object goes.
CompactStatusBar::~CompactStatusBar() { cancelPulse(); }

CompactStatusBar::Look CompactStatusBar::lookOf(const CompactSignalStyle &style)
{
    return {VadozPalette::status(style.visualStatus), style.width, style.opacity};
}

QColor CompactStatusBar::drawnColour() const { return VadozPalette::withOpacity(m_drawn.colour, m_drawn.opacity); }

void CompactStatusBar::update(const CompactSignalSnapshot &snapshot, const CompactSignalStyle &style, bool reduceMotion)
{
    const bool firstUpdate = !m_snapshot.has_value();
    // Any difference counts, not just a higher revision.
    const bool retriggered = !firstUpdate && m_snapshot->triggerRevision != snapshot.triggerRevision;
    m_snapshot = snapshot;
    m_reduceMotion = reduceMotion;
    if (!m_style || *m_style != style) {
        const Look target = lookOf(style);
        // There is no earlier look to glide from, so the first style is taken at once.
        if (firstUpdate) {
            m_drawn = m_from = m_to = target;
        } else {
            // The glide does not depend on reduce motion: it is a change of state, not motion.
            m_styleAnimation->stop();
            // Starting from what is on screen keeps a style that arrives mid-glide from making the
            // pill jump.
            m_from = m_drawn;
            m_to = target;
            m_styleAnimation->start();
        }
        m_style = style;
        QWidget::update();
    }
    if (firstUpdate || retriggered)
        startBlockedPulse();
}

void CompactStatusBar::startBlockedPulse()
{
    cancelPulse();
    // An interrupted pulse may have left the pill swollen; it snaps back to rest here, even when
    // no new pulse follows.
    setPulsing(false, false);
    if (!m_snapshot || m_snapshot->status != RollupStatus::blocked || m_reduceMotion)
        return;
    pulseRound(0, m_pulseSequence);
}

// One round: swell for a step, shrink for a step; three rounds in all.
void CompactStatusBar::pulseRound(int round, std::uint64_t sequence)
{
    // With three rounds of two 220 ms steps, rounds 0 to 2 run and the call with round 3 ends the
    // pulse after 1320 ms.
    if (sequence != m_pulseSequence || round >= pulseRounds) {
        m_pulseTask.reset();
        return;
    }
    setPulsing(true, true);
    // The id of the latest call replaces the one that has just fired, so cancelPulse() has the
    // pending step to cancel.
    m_pulseTask = m_timers.after(pulseStep, [this, round, sequence] {
        if (sequence != m_pulseSequence)
            return;
        setPulsing(false, true);
        m_pulseTask = m_timers.after(pulseStep, [this, round, sequence] { pulseRound(round + 1, sequence); });
    });
}

void CompactStatusBar::setPulsing(bool pulsing, bool animated)
{
    m_isPulsing = pulsing;
    m_swellAnimation->stop();
    const double target = pulsing ? 1.0 : 0.0;
    if (!animated) {
        m_swell = target;
        QWidget::update();
        return;
    }
    // Starts from the current swell rather than 0 or 1, so a step that begins before the last one
    // has finished stays continuous.
    m_swellAnimation->setStartValue(m_swell);
    m_swellAnimation->setEndValue(target);
    m_swellAnimation->start();
}

void CompactStatusBar::cancelPulse()
{
    // Raising the number disarms callbacks that hold the old one, in addition to cancelling the
    // pending call.
    ++m_pulseSequence;
    if (m_pulseTask) {
        m_timers.cancel(*m_pulseTask);
        m_pulseTask.reset();
    }
}

void CompactStatusBar::hideEvent(QHideEvent *event)
{
    cancelPulse();
    QWidget::hideEvent(event);
}

QRectF CompactStatusBar::pillRect() const
{
    // Uses the animated width, so the outline moves with a glide: in a widget 100 wide, a pill of
    // 40 starts at x 30.
    const QRectF area = rect();
    return {area.center().x() - m_drawn.width / 2, area.center().y() - height / 2, m_drawn.width, height};
}

void CompactStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect();
    const QPointF centre = pill.center();
    // Growth is far stronger in height than in width: at full swell a pill of 40 by 3 is drawn
    // 43.2 by 4.5, about the same centre.
    const double scaleX = 1 + 0.08 * m_swell;
    const double scaleY = 1 + 0.5 * m_swell;
    const QRectF drawn(centre.x() - pill.width() * scaleX / 2, centre.y() - pill.height() * scaleY / 2,
                       pill.width() * scaleX, pill.height() * scaleY);
    painter.setOpacity(m_drawn.opacity);
    if (m_swell > 0) {
        // The glow: a few widening, fading outlines stand in for a blurred shadow of radius 6.
        const QColor glow = VadozPalette::withOpacity(VadozPalette::blocked(), 0.68 * m_swell);
        // From the widest ring inwards, 6, 4 and 2 pixels out at full swell; the fills overlap, so
        // the glow gets denser towards the pill.
        for (int ring = 3; ring >= 1; --ring) {
            const double grow = 2.0 * ring * m_swell;
            QPainterPath halo;
            const QRectF outer = drawn.adjusted(-grow, -grow, grow, grow);
            halo.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
            painter.fillPath(halo, VadozPalette::withOpacity(glow, 0.35));
        }
    }
    QPainterPath capsule;
    capsule.addRoundedRect(drawn, drawn.height() / 2, drawn.height() / 2);
    painter.fillPath(capsule, m_drawn.colour);
}

} // namespace velquin
