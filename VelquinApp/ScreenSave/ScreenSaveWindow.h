#pragma once

#include "ScreenSaveKit/ScreenSaveDismissal.h"

#include <QWidget>

#include <functional>
#include <memory>

class QEvent;

namespace velquin {

class ScreenSaveView;

// One screen's borderless, always-on-top screen-save window around its dashboard. It ends the
// screen save on the first press, scroll or gesture, or on a clear pointer movement after a grace
// period, and asks for that at most once.
class ScreenSaveWindow final : public QWidget {
    Q_OBJECT

public:
    // Takes `view` as its only child, filling the window.
    ScreenSaveWindow(ScreenSaveView *view, std::shared_ptr<const Clock> clock, QPointF initialPointer,
                     std::function<void()> onDismiss);

    // How an event counts towards dismissal.
    static ScreenSaveDismissal::Input input(const QEvent &event);

    ScreenSaveView *view() const { return m_view; }
    const ScreenSaveDismissal &dismissal() const { return m_dismissal; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ScreenSaveView *m_view;
    std::shared_ptr<const Clock> m_clock;
    std::function<void()> m_onDismiss;
    ScreenSaveDismissal m_dismissal;
};

} // namespace velquin
