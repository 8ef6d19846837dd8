/*
 * Shows the collapsed summary in two forms and moves between them with m_reveal: at 0 the child
 * status bar shows, at 1 the row painted here does. Model changes, surface changes and a timer all
 * lead to refresh(), which resolves the style for the current time, passes it to the bar and
 * repaints this widget when something it draws has changed. revealChanged() drives m_reveal from
 * the surface state, by animation or at once. layoutBar() places the bar, and paintEvent() relies
 * on that placement for the update dot.
 */
#include "VelquinApp/Vadoz/CompactVadozSummary.h"

#include "VelquinApp/Vadoz/CompactStatusBar.h"
#include "VelquinApp/Vadoz/CompactVadozSummaryText.h"
#include "VelquinApp/Vadoz/HerdrBrandMark.h"
#include "VelquinApp/Vadoz/VadozMotion.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace velquin {
namespace {

constexpr double rowSpacing = 5;
constexpr double markSide = 9;
constexpr double dotSide = 5;
constexpr double barSpacing = 4;
constexpr double updateDotWidth = 4;
constexpr double updateDotHeight = 3;
constexpr double glyphSize = 8;

QFont countFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Sized in pixels, like the row's other measures, so the text keeps its proportion to the mark
    // and the dot.
    font.setPixelSize(8);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The update arrow: a filled circle with a down arrow cut out of it.
void paintUpdateArrow(QPainter &painter, const QRectF &box)
{
    QPainterPath circle;
    circle.addEllipse(box);
    const QPointF c = box.center();
    const double s = box.width();
    QPainterPath arrow;
    // All offsets are fractions of the box's width, so the box should be square. At a size of 8
    // the shaft is 1.28 wide and the head 3.84.
    arrow.moveTo(c.x() - s * 0.08, box.top() + s * 0.22);
    arrow.lineTo(c.x() + s * 0.08, box.top() + s * 0.22);
    arrow.lineTo(c.x() + s * 0.08, c.y() + s * 0.05);
    arrow.lineTo(c.x() + s * 0.24, c.y() + s * 0.05);
    arrow.lineTo(c.x(), box.bottom() - s * 0.2);
    arrow.lineTo(c.x() - s * 0.24, c.y() + s * 0.05);
    arrow.lineTo(c.x() - s * 0.08, c.y() + s * 0.05);
    arrow.closeSubpath();
    painter.fillPath(circle.subtracted(arrow), VadozPalette::updateAccent());
}

} // namespace

CompactVadozSummary::CompactVadozSummary(VadozModel &model, PanelCommands &commands, VadozSurfaceState &surface,
                                         ViewTimers &timers, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_surface(surface),
      m_bar(new CompactStatusBar(timers, this)), m_timeline(new QTimer(this)),
      m_revealAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("vadoz-compact-summary"));
    setCursor(Qt::PointingHandCursor);
    m_reveal = m_surface.isCompactIndicatorRevealed() ? 1 : 0;
    m_bar->setVisible(m_reveal < 1);

    m_revealAnimation->setDuration(static_cast<int>(VadozMotion::springDuration.count()));
    m_revealAnimation->setEasingCurve(VadozMotion::springCurve());
    connect(m_revealAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The spring overshoots its target, while m_reveal also serves as an opacity and must stay
        // within 0 and 1.
        m_reveal = std::clamp(value.toDouble(), 0.0, 1.0);
        update();
    });
    // A finished reveal hides the bar and a finished collapse keeps it. Stopping the animation
    // early does not emit this signal, so revealChanged() sets the visibility itself when it
    // jumps.
    connect(m_revealAnimation, &QVariantAnimation::finished, this, [this] { m_bar->setVisible(m_reveal < 1); });
    connect(&m_surface, &VadozSurfaceState::compactHoverChanged, this, &CompactVadozSummary::revealChanged);
    // While the animation runs, m_reveal lags behind the surface state as a matter of course, so
    // the mismatch is acted on only when nothing is running.
    connect(&m_surface, &VadozSurfaceState::changed, this, [this] {
        // A change of mode reveals without a hover event.
        if ((m_reveal >= 1) != m_surface.isCompactIndicatorRevealed() &&
            m_revealAnimation->state() != QAbstractAnimation::Running)
            revealChanged(false);
        refresh();
        // Needed besides refresh(), which returns early when the signal is unchanged although the
        // surface's top inset may have moved.
        layoutBar();
        update();
    });
    connect(&m_model, &VadozModel::changed, this, &CompactVadozSummary::refresh);
    // refresh() reads the model, so the clock must not tick on after the model is gone.
    connect(&m_model, &QObject::destroyed, m_timeline, &QTimer::stop);
    connect(m_timeline, &QTimer::timeout, this, &CompactVadozSummary::refresh);
    refresh();
}

// The pill's clock ticks only while somebody can see it.
void CompactVadozSummary::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timeline->start(refreshInterval);
    // No ticks came in while hidden, so the style may be out of date; this avoids showing it for
    // up to a second.
    refresh();
}

void CompactVadozSummary::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timeline->stop();
}

void CompactVadozSummary::revealChanged(bool animated)
{
    const double target = m_surface.isCompactIndicatorRevealed() ? 1 : 0;
    m_revealAnimation->stop();
    if (!animated || m_surface.reduceMotion()) {
        m_reveal = target;
        m_bar->setVisible(target < 1);
        update();
        return;
    }
    // The bar must be visible throughout the change in either direction; the finished handler
    // hides it if the row has won.
    m_bar->setVisible(true);
    m_revealAnimation->setStartValue(m_reveal);
    m_revealAnimation->setEndValue(target);
    m_revealAnimation->start();
}

// The clock and every model change land here; only a change of what the pill draws repaints it, so
// an idle app draws nothing.
void CompactVadozSummary::refresh()
{
    // Keeps the state alive for the whole method, as the references taken from it below depend on
    // it.
    const std::shared_ptr<const VadozDisplayState> state = m_model.state();
    const CompactSignalSnapshot snapshot = state->pill.signal;
    const CompactSignalStyle style = CompactSignalStyle::resolve(snapshot, m_model.now());
    const std::optional<UpdateManifest> &update = state->panel.pendingUpdate;
    std::optional<std::string> updateVersion = update ? std::optional<std::string>(update->version) : std::nullopt;
    // Called on each refresh, before the early return, so that a changed reduce-motion setting
    // reaches the bar too. The bar does its own comparing and does nothing visible for an
    // unchanged signal.
    m_bar->update(snapshot, style, m_surface.reduceMotion());

    const QString toolTip = PlainTextLabel::toolTip(
        QString::fromStdString(CompactVadozSummaryText::helpText(updateVersion, state->pill.problem)));
    // The clock comes through here once a second, so the tooltip and the accessible name are set
    // only when they differ, which spares needless change events.
    if (toolTip != this->toolTip())
        setToolTip(toolTip);
    const QString name = QString::fromStdString(CompactVadozSummaryText::accessibilityText(
        state->panel.agentCount, state->pill.overallStatus, state->pill.needsInputCount, updateVersion));
    if (name != accessibleName())
        setAccessibleName(name);

    // The style is compared as well as the snapshot, because time alone can change it: a done
    // signal turns faint after 60 s with the same snapshot.
    if (snapshot == m_snapshot && style == m_style && updateVersion == m_updateVersion)
        return;
    m_snapshot = snapshot;
    m_style = style;
    m_updateVersion = std::move(updateVersion);
    layoutBar();
    // Qualified because the local variable named update hides the method.
    QWidget::update();
}

void CompactVadozSummary::layoutBar()
{
    const double top = m_surface.geometry().topContentInset;
    // With an update on offer the bar shares its row with the update dot.
    const double dotShare = m_updateVersion ? barSpacing + updateDotWidth : 0;
    // Narrowing the bar shifts its centred pill left so that pill and dot together stay centred.
    // In a width of 200 the bar gets 192, a pill of 40 spans 76 to 116 and the dot 120 to 124,
    // which is centred on 100.
    m_bar->setGeometry(QRect(0, static_cast<int>(top), width() - static_cast<int>(dotShare),
                             std::max(0, height() - static_cast<int>(top))));
}

void CompactVadozSummary::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBar();
}

void CompactVadozSummary::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the widget before release does not toggle.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_commands.toggle();
}

void CompactVadozSummary::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = m_surface.geometry().topContentInset;
    // The height is held at zero when the inset is larger than the widget.
    const QRectF content(0, top, width(), std::max(0.0, height() - top));
    const double middle = content.center().y();

    if (m_updateVersion && m_reveal < 1) {
        // The bar's update dot, right of the pill.
        const QRectF pill = m_bar->pillRect().translated(m_bar->pos());
        // The pill is in this widget's coordinates by now and has its current drawn width, so the
        // dot keeps its gap while the pill changes size.
        const QRectF dot(pill.right() + barSpacing, middle - updateDotHeight / 2, updateDotWidth, updateDotHeight);
        QPainterPath capsule;
        capsule.addRoundedRect(dot, updateDotHeight / 2, updateDotHeight / 2);
        painter.setOpacity(1 - m_reveal);
        painter.fillPath(capsule, VadozPalette::updateAccent());
    }
    if (m_reveal <= 0)
        return;

    painter.setOpacity(m_reveal);
    const QFont font = countFont();
    const QString count = QString::number(m_snapshot.count);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(count);
    double rowWidth = markSide + rowSpacing + dotSide + rowSpacing + textWidth;
    if (m_updateVersion)
        rowWidth += rowSpacing + glyphSize;
    // The row enters and leaves scaled from 0.9 about its centre.
    const double scale = 0.9 + 0.1 * m_reveal;
    // From here on the origin is the centre of the content, which makes the scaling central and
    // lets the row be laid out around zero.
    painter.translate(content.center().x(), middle);
    painter.scale(scale, scale);
    // With a count 5 pixels wide the row is 29 wide, or 42 with the update arrow, and so starts at
    // -14.5 or -21.
    double x = -rowWidth / 2;
    HerdrBrandMark::paint(painter, QRectF(x, -markSide / 2, markSide, markSide),
                          VadozPalette::withOpacity(VadozPalette::primaryText(), 0.68));
    x += markSide + rowSpacing;
    painter.setPen(Qt::NoPen);
    painter.setBrush(VadozPalette::status(m_style.visualStatus));
    painter.drawEllipse(QRectF(x, -dotSide / 2, dotSide, dotSide));
    x += dotSide + rowSpacing;
    painter.setFont(font);
    painter.setPen(VadozPalette::withOpacity(VadozPalette::primaryText(), 0.86));
    // The extra pixel of width leaves room for rounding, since text drawn into a rectangle is
    // clipped to it.
    painter.drawText(QRectF(x, -markSide, textWidth + 1, 2 * markSide), Qt::AlignLeft | Qt::AlignVCenter, count);
    x += textWidth;
    if (m_updateVersion) {
        x += rowSpacing;
        paintUpdateArrow(painter, QRectF(x, -glyphSize / 2, glyphSize, glyphSize));
    }
}

} // namespace velquin
