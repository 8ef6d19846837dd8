#pragma once

#include "VelquinApp/Vadoz/CompactSignalStyle.h"
#include "VelquinApp/ViewModel/CompactSignalSnapshot.h"
#include "VelquinApp/WidgetKit/ViewTimers.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace velquin {

// The thin status pill of the collapsed vadoz: its colour is the most urgent status, its width grows
// with the agents in that status, it fades when finished or idle agents have rested, and it pulses
// three times when an agent newly needs the user. Drawn centred in the widget.
class CompactStatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr double height = 3;
    static constexpr std::chrono::milliseconds styleDuration{600};
    static constexpr std::chrono::milliseconds pulseStep{220};
    static constexpr int pulseRounds = 3;

    CompactStatusBar(ViewTimers &timers, QWidget *parent = nullptr);
    ~CompactStatusBar() override;

    // A new trigger revision (and the first update) restarts the pulse; a new style glides there.
    void update(const CompactSignalSnapshot &snapshot, const CompactSignalStyle &style, bool reduceMotion);

    bool isPulsing() const { return m_isPulsing; }
    // The look drawn right now, mid-animation included.
    double drawnWidth() const { return m_drawn.width; }
    QColor drawnColour() const;

    // The pill's outline in widget coordinates, without the pulse.
    QRectF pillRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Look {
        QColor colour;
        double width = 40;
        double opacity = 1;
    };
    static Look lookOf(const CompactSignalStyle &style);
    void startBlockedPulse();
    void pulseRound(int round, std::uint64_t sequence);
    void setPulsing(bool pulsing, bool animated);
    void cancelPulse();

    ViewTimers &m_timers;
    std::optional<CompactSignalSnapshot> m_snapshot;
    std::optional<CompactSignalStyle> m_style;
    bool m_reduceMotion = false;
    Look m_from;
    Look m_to;
    Look m_drawn;
    QVariantAnimation *m_styleAnimation;
    bool m_isPulsing = false;
    // 0 to 1: how far the pill has swollen.
    double m_swell = 0;
    QVariantAnimation *m_swellAnimation;
    std::optional<ViewTimers::CallID> m_pulseTask;
    // Raised by every start and cancel, so a stale round of an older sequence does nothing.
    std::uint64_t m_pulseSequence = 0;
};

} // namespace velquin
