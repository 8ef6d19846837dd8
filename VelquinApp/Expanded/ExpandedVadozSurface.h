#pragma once

#include "VelquinApp/Expanded/VadozFocusedSurface.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozDisplaySnapshot.h"
#include "VelquinApp/ViewModel/VadozDisplayState.h"
#include "VelquinApp/WidgetKit/VadozHeightPreference.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace velquin {

class ClipboardWriting;
class FocusedSurfaceSlots;
class FrameFlushWatch;
class PointerPressLog;
class VadozModel;
class VadozOverviewSurface;
class VadozSurfaceState;
class ViewTimers;

// The title row of the open vadoz: the count or "All n" back button, previous and next agent while
// focused, and Hide.
class ExpandedVadozHeader : public QWidget {
    Q_OBJECT

public:
    ExpandedVadozHeader(VadozModel &model, PanelCommands &commands, QWidget *parent = nullptr);
    void set(bool isFocused, std::size_t sessionCount, std::size_t needsYouCount);

    QPushButton *backButton() const { return m_back; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *hideButton() const { return m_hide; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VadozModel &m_model;
    PanelCommands &m_commands;
    QPushButton *m_back;
    QWidget *m_countRow;
    QLabel *m_count;
    QPushButton *m_previous;
    QPushButton *m_next;
    QPushButton *m_hide;
};

// The content of the open vadoz: the header, a hairline and both expanded surfaces stacked, of
// which only the one of the presentation is seen and takes clicks. Adds its chrome to the heights
// the content measures and hands the sums to the surface state.
class ExpandedVadozSurface : public QWidget {
    Q_OBJECT

public:
    // `clipboard` may be null (the copy buttons then do nothing).
    ExpandedVadozSurface(VadozModel &model, VadozCommands commands, VadozSurfaceState &surface, ViewTimers &timers,
                         ClipboardWriting *clipboard = nullptr, QWidget *parent = nullptr);
    ~ExpandedVadozSurface() override;

    ExpandedVadozHeader *header() const { return m_header; }
    VadozOverviewSurface *overview() const { return m_overview; }
    VadozFocusedSurface *focused() const { return m_focused; }
    const VadozDisplaySnapshot &snapshot() const { return m_state->snapshot; }
    // The card's prompt as built now, which the next frame puts on the screen; none while no card
    // is shown.
    const std::optional<DrawnPrompt> &shownPrompt() const { return m_shownPrompt; }

public slots:
    // Re-reads the model and the surface state now.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void reportHeights();
    void scheduleSnapshot();
    // A frame reached the screen: its prompt goes to the model, and a new one starts settling.
    void frameFlushed();

    VadozModel &m_model;
    VadozCommands m_commands;
    VadozSurfaceState &m_surface;
    ViewTimers &m_timers;
    // The state last drawn; its rows are read in place, never copied.
    std::shared_ptr<const VadozDisplayState> m_state;
    ExpandedVadozHeader *m_header;
    QWidget *m_stackHolder;
    VadozOverviewSurface *m_overview;
    VadozFocusedSurface *m_focused;
    FocusedSurfaceSlots *m_focusedSlots;
    std::optional<std::uint64_t> m_snapshotTick;
    FrameFlushWatch *m_frames;
    PointerPressLog *m_presses;
    std::optional<DrawnPrompt> m_shownPrompt;
    std::optional<DrawnPrompt> m_reportedPrompt;
    std::optional<std::uint64_t> m_settleCall;
};

} // namespace velquin
