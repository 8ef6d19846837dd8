#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveConfiguration.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"

#include <QRectF>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace velquin {

// The whole dashboard of one screen, as a plain value rebuilt for every frame. Both hosts, the
// in-app screen save and the screen-saver program, make one per screen and paint it.
class ScreenSaveStatusView {
public:
    // A configuration of another schema is replaced by the default one. The wallpaper copies are
    // read from `supportDirectory`, by default the process's own support folder.
    ScreenSaveStatusView(ScreenSaveSnapshot snapshot, ScreenSaveConfiguration configuration, TimePoint now,
                         std::optional<std::string> displayID, std::int64_t screenIndex, std::int64_t screenCount,
                         std::optional<std::filesystem::path> supportDirectory = std::nullopt);

    // Paints the frame into `bounds`. Every animation is a function of `now`, so the same value paints
    // the same picture; `reduceMotion` stills the backdrops and the orbs.
    void paint(QPainter &painter, const QRectF &bounds, bool reduceMotion) const;

    // A card `paint` draws into `bounds`, with the sentence a screen reader says for it.
    struct Card {
        QRectF frame;
        std::string accessibleName;
    };
    // The cards of the page shown now, in reading order.
    std::vector<Card> cards(const QRectF &bounds) const;

    // The same data at another moment: a frame between two refreshes needs no copy of it.
    void moveTo(TimePoint now) { m_now = now; }

    const ScreenSaveSnapshot &snapshot() const { return m_snapshot; }
    const ScreenSaveConfiguration &configuration() const { return m_configuration; }
    TimePoint now() const { return m_now; }
    const std::optional<std::string> &displayID() const { return m_displayID; }
    std::int64_t screenIndex() const { return m_screenIndex; }
    std::int64_t screenCount() const { return m_screenCount; }

private:
    ScreenSaveSnapshot m_snapshot;
    ScreenSaveConfiguration m_configuration;
    TimePoint m_now;
    std::optional<std::string> m_displayID;
    std::int64_t m_screenIndex;
    std::int64_t m_screenCount;
    std::optional<std::filesystem::path> m_supportDirectory;
};

} // namespace velquin
