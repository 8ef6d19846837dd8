/*
 * Draws the vadoz as a shape at the top centre of a transparent view and keeps its children fitted
 * to that shape. A change in the surface state, a resize or a new expanded surface leads to one
 * layout pass, which reads the visible size afresh, places the children, asks for a repaint and
 * signals that the shell moved. Input goes the other way: the pointer sets the hover flag in the
 * surface state, and Escape becomes a command.
 */
#include "VelquinApp/Vadoz/VadozRootView.h"

#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Vadoz/CompactVadozSummary.h"
#include "VelquinApp/Vadoz/VadozSurfaceShape.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"

#include <QKeyEvent>
#include <QPainter>

namespace velquin {

namespace {

// The shell's outline, drawn over the content: the shelves fill their own background up to the
// shell's edges, and the outline is what shows where the surface ends. Presses pass through it.
class ShellOutline final : public QWidget {
public:
    explicit ShellOutline(VadozRootView *root) : QWidget(root), m_root(root)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The path is in the root's coordinates, so it is shifted back by this widget's own
        // position. The clip then hides the outer half of the 1-pixel stroke, which is centred on
        // the path.
        const QPainterPath shell = m_root->shellPath().translated(-pos());
        painter.setClipPath(shell);
        painter.strokePath(shell, QPen(VadozPalette::hairline(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }

private:
    VadozRootView *m_root;
};

} // namespace

VadozRootView::VadozRootView(VadozModel &model, PanelCommands &commands, VadozSurfaceState &surface, ViewTimers &timers,
                             QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_surface(surface),
      m_summary(new CompactVadozSummary(model, commands, surface, timers, this)), m_outline(new ShellOutline(this))
{
    setObjectName(QStringLiteral("vadoz-root"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    connect(&m_surface, &VadozSurfaceState::changed, this, &VadozRootView::surfaceChanged);
    // The signal reports only later changes, so the first layout is done by hand.
    surfaceChanged();
}

void VadozRootView::setExpandedSurface(QWidget *surface)
{
    // The QPointer clears itself when the old surface is deleted. Reparenting hides the new one
    // and stacks it on top, so the layout pass has to show it and raise the outline again.
    delete m_expandedSurface;
    m_expandedSurface = surface;
    if (surface != nullptr)
        surface->setParent(this);
    surfaceChanged();
}

QRectF VadozRootView::shellRect() const
{
    // In a view 600 wide, a visible width of 200 puts the shell at x = 200.
    const QSizeF size = m_surface.visibleSize();
    return {(width() - size.width()) / 2, 0, size.width(), size.height()};
}

QPainterPath VadozRootView::shellPath() const { return VadozSurfaceShape::forState(m_surface).path(shellRect()); }

void VadozRootView::surfaceChanged()
{
    const bool compact = m_surface.presentation().isCompact();
    // Rounded outwards so that the children cover a fractional shell: 10.5 to 20.5 becomes 10 to
    // 21.
    const QRect shell = shellRect().toAlignedRect();
    m_summary->setGeometry(shell);
    // Invisible and out of the way of the pointer while expanded.
    m_summary->setVisible(compact);
    if (m_expandedSurface) {
        m_expandedSurface->setGeometry(shell);
        // Whatever the content draws stays inside the shell's outline, its rounded corners too.
        const QPolygon outline = shellPath().translated(-shell.topLeft()).toFillPolygon().toPolygon();
        // Qt takes an empty region as no mask at all, so a single pixel stands in for an outline
        // without area.
        m_expandedSurface->setMask(outline.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(outline));
        m_expandedSurface->setVisible(!compact);
    }
    m_outline->setGeometry(shell);
    m_outline->raise();
    m_outline->update();
    update();
    emit shellChanged();
}

void VadozRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    surfaceChanged();
}

void VadozRootView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool compact = m_surface.presentation().isCompact();
    const QPainterPath shell = shellPath();
    painter.fillPath(shell, compact ? VadozPalette::vadozVoid() : VadozPalette::surface());
}

void VadozRootView::enterEvent(QEnterEvent *event)
{
    m_surface.setCompactHovering(true);
    QWidget::enterEvent(event);
}

void VadozRootView::leaveEvent(QEvent *event)
{
    m_surface.setCompactHovering(false);
    QWidget::leaveEvent(event);
}

void VadozRootView::keyPressEvent(QKeyEvent *event)
{
    // Escape stops here. The view does not close itself: it waits for the surface state to change.
    if (event->key() == Qt::Key_Escape) {
        collapse();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VadozRootView::collapse() { m_commands.collapse(); }

} // namespace velquin
