#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

namespace velquin {

// Tells when a frame of a widget's window has reached the display: after each update request of
// the top-level window has been handled, which paints every dirty widget into the backing store and
// flushes it to the screen in one go. A picture grabbed or rendered elsewhere is no frame.
class FrameFlushWatch final : public QObject {
public:
    // `flushed` runs on the main thread right after each such frame.
    FrameFlushWatch(QWidget *widget, std::function<void()> flushed);

    // Watches the widget's current window; call again once the widget may have moved to another
    // (after it was shown).
    void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    std::function<void()> m_flushed;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    bool m_delivering = false;
};

} // namespace velquin
