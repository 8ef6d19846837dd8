#pragma once

#include <QWidget>

namespace velquin {

class VadozRootView;

// The one window of the vadoz: a frameless tool window that floats above other windows on every
// desktop, stays out of task bars, never takes keyboard focus while collapsed and accepts it while
// expanded. Its input mask is the drawn shell, so presses on its transparent parts reach the
// windows underneath.
class VadozPanel : public QWidget {
    Q_OBJECT

public:
    explicit VadozPanel(QWidget *parent = nullptr);

    // Takes the root view as the panel's only content, filling it.
    void setRootView(VadozRootView *view);
    VadozRootView *rootView() const { return m_rootView; }

    bool isInteractive() const { return m_isInteractive; }
    void setInteractive(bool interactive);

    // The mask set on the window, in panel coordinates.
    const QRegion &inputMask() const { return m_inputMask; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateInputMask();

    VadozRootView *m_rootView = nullptr;
    bool m_isInteractive = false;
    bool m_hintsApplied = false;
    QRegion m_inputMask;
};

} // namespace velquin
