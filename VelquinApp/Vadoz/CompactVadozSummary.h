#pragma once

#include "VelquinApp/Vadoz/CompactSignalStyle.h"
#include "VelquinApp/ViewModel/CompactSignalSnapshot.h"

#include <QWidget>

#include <optional>
#include <string>

class QTimer;
class QVariantAnimation;

namespace velquin {

class CompactStatusBar;
class PanelCommands;
class VadozModel;
class VadozSurfaceState;
class ViewTimers;

// The content of the collapsed vadoz and its one click target: the status pill, or, while the
// indicator is revealed, a line with the herdr mark, a status dot, the count and an update arrow.
// Re-reads the status signal every second so the pill's fading stays current.
class CompactVadozSummary : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds refreshInterval{1};

    CompactVadozSummary(VadozModel &model, PanelCommands &commands, VadozSurfaceState &surface, ViewTimers &timers,
                        QWidget *parent = nullptr);

public slots:
    // Reads the model again and redraws: on every model change and on each tick of the one-second
    // timeline.
    void refresh();

public:
    CompactStatusBar *statusBar() const { return m_bar; }
    const CompactSignalSnapshot &snapshot() const { return m_snapshot; }
    const CompactSignalStyle &style() const { return m_style; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void layoutBar();
    void revealChanged(bool animated);

    VadozModel &m_model;
    PanelCommands &m_commands;
    VadozSurfaceState &m_surface;
    CompactStatusBar *m_bar;
    QTimer *m_timeline;
    QVariantAnimation *m_revealAnimation;
    // 0: the bar shows; 1: the revealed row shows.
    double m_reveal = 0;
    CompactSignalSnapshot m_snapshot;
    CompactSignalStyle m_style;
    std::optional<std::string> m_updateVersion;
};

} // namespace velquin
