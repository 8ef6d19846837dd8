#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace velquin {

class CompactVadozSummary;
class PanelCommands;
class VadozModel;
class VadozSurfaceState;
class ViewTimers;

// The permanent root view of the vadoz panel: draws the vadoz-shaped shell at the top centre, the
// collapsed summary inside it, and while expanded lays the expanded surface over it. Reads the
// model and the surface state; every decision follows the surface's presentation (what the panel
// renders now), not the model's.
class VadozRootView : public QWidget {
    Q_OBJECT

public:
    VadozRootView(VadozModel &model, PanelCommands &commands, VadozSurfaceState &surface, ViewTimers &timers,
                  QWidget *parent = nullptr);

    // The expanded surface, built by its own subsystem; shown only while expanded. Owned from now on.
    void setExpandedSurface(QWidget *surface);
    QWidget *expandedSurface() const { return m_expandedSurface; }
    CompactVadozSummary *summary() const { return m_summary; }

    // The shell's rectangle and outline in this view's coordinates.
    QRectF shellRect() const;
    QPainterPath shellPath() const;

signals:
    // The shell's outline moved or changed shape: the panel's input mask follows it.
    void shellChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void surfaceChanged();
    void collapse();

    VadozModel &m_model;
    PanelCommands &m_commands;
    VadozSurfaceState &m_surface;
    CompactVadozSummary *m_summary;
    QPointer<QWidget> m_expandedSurface;
    // The shell's hairline, kept above the content.
    QWidget *m_outline;
};

} // namespace velquin
