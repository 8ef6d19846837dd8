#include "VelquinApp/ScreenSave/ScreenSaveView.h"

#include "Platform/Desktop/ReduceMotionPreference.h"
#include "VelquinApp/ScreenSave/ScreenSaveProjection.h"
#include "VelquinApp/ScreenSave/ScreenSaveWallpaperList.h"
#include "VelquinApp/Settings/Settings.h"

#include <QPainter>

#include <utility>

namespace velquin {

ScreenSaveView::ScreenSaveView(Sources sources, std::optional<std::string> displayID, std::int64_t screenIndex,
                               std::int64_t screenCount, QWidget *parent)
    : QWidget(parent), m_sources(std::move(sources)), m_displayID(std::move(displayID)), m_screenIndex(screenIndex),
      m_screenCount(screenCount)
{
    setObjectName(QStringLiteral("screenSaveView"));
    // The status view paints every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setInterval(refreshInterval);
    connect(&m_timer, &QTimer::timeout, this, &ScreenSaveView::refresh);
    refresh();
    m_timer.start();
}

void ScreenSaveView::refresh()
{
    const TimePoint now = m_sources.clock->now();
    std::optional<ScreenSaveSnapshot> snapshot;
    if (m_sources.snapshots)
        snapshot = m_sources.snapshots->screenSaveSnapshot(now);
    const ScreenSaveStyleID style = m_sources.settings ? m_sources.settings->screenSaveStyle()
                                                       : ScreenSaveConfiguration::defaultConfiguration().style;
    std::vector<ScreenSaveWallpaperAsset> wallpapers;
    if (m_sources.wallpapers)
        wallpapers = m_sources.wallpapers->current();
    m_statusView.emplace(snapshot ? std::move(*snapshot) : ScreenSaveSnapshot::unavailable(now),
                         ScreenSaveConfiguration(style, std::move(wallpapers)), now, m_displayID, m_screenIndex,
                         m_screenCount);
    update();
}

void ScreenSaveView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_statusView) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const bool reduceMotion = m_sources.reduceMotion != nullptr && m_sources.reduceMotion->reduceMotion();
    m_statusView->paint(painter, QRectF(rect()), reduceMotion);
}

} // namespace velquin
