#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveStatusView.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

class ReduceMotionPreference;
class ScreenSaveSnapshotSource;
class ScreenSaveWallpaperList;
class Settings;

// One screen's dashboard inside the application: every second it projects the view model afresh
// (not through the status file), takes the style from the live settings and the wallpapers from the
// configuration file, and paints the status view over its whole area. Between those refreshes it
// paints the same data at the frame rate, so that the backdrop and the orbs move smoothly; with
// reduced motion nothing moves between refreshes, so it paints only then. Each card it shows has an
// invisible child of its frame, named "screenSaveAgentCard", that carries the card's accessible
// name for screen readers; there are only as many as one page shows.
class ScreenSaveView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds refreshInterval{1};
    static constexpr std::chrono::milliseconds frameInterval{42};

    struct Sources {
        std::shared_ptr<ScreenSaveSnapshotSource> snapshots;
        QPointer<Settings> settings;
        std::shared_ptr<ScreenSaveWallpaperList> wallpapers;
        std::shared_ptr<const Clock> clock;
        // None: full motion.
        ReduceMotionPreference *reduceMotion = nullptr;
        // Where the wallpaper copies are; none: the process's own support folder.
        std::optional<std::filesystem::path> supportDirectory;
    };

    ScreenSaveView(Sources sources, std::optional<std::string> displayID, std::int64_t screenIndex,
                   std::int64_t screenCount, QWidget *parent = nullptr);

    // Builds the status view again from the current inputs and repaints; the timer calls it.
    void refresh();
    const std::optional<ScreenSaveStatusView> &statusView() const { return m_statusView; }
    const QTimer &timer() const { return m_timer; }
    const QTimer &frameTimer() const { return m_frameTimer; }
    // The same data at the clock's present moment; the frame timer calls it.
    void advanceFrame();

    // The children that stand for the cards shown, in reading order.
    std::vector<QWidget *> cardElements() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCards();

    Sources m_sources;
    std::optional<std::string> m_displayID;
    std::int64_t m_screenIndex;
    std::int64_t m_screenCount;
    std::optional<ScreenSaveStatusView> m_statusView;
    bool m_reduceMotion = false;
    QTimer m_timer;
    QTimer m_frameTimer;
    // Reused from one refresh to the next; those beyond the page's cards are hidden.
    std::vector<QWidget *> m_cards;
};

} // namespace velquin
