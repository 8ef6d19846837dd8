#include "ScreenSaveKit/ScreenSaveStatusView.h"

#include <QPainter>

#include <utility>

namespace velquin {

ScreenSaveStatusView::ScreenSaveStatusView(ScreenSaveSnapshot snapshot, ScreenSaveConfiguration configuration,
                                           TimePoint now, std::optional<std::string> displayID,
                                           std::int64_t screenIndex, std::int64_t screenCount)
    : m_snapshot(std::move(snapshot)), m_configuration(configuration.validated()), m_now(now),
      m_displayID(std::move(displayID)), m_screenIndex(screenIndex), m_screenCount(screenCount)
{
}

void ScreenSaveStatusView::paint(QPainter &painter, const QRectF &bounds, bool) const
{
    painter.fillRect(bounds, Qt::black);
}

} // namespace velquin
