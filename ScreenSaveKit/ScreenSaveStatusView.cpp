/*
 * Holds one screen's data for one moment and gives it out in two forms: painted, or as a list of
 * card frames with accessibility labels. The configuration is validated once, on construction, and
 * both methods work from the stored members. Painting goes through the scene, while the card list
 * asks the dashboard directly with the same snapshot, time and screen position, so its frames
 * belong to the painted cards when the bounds are the same.
 */
#include "ScreenSaveKit/ScreenSaveStatusView.h"

#include "ScreenSaveKit/ScreenSaveAgentCardText.h"
#include "ScreenSaveKit/ScreenSaveDashboard.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "ScreenSaveKit/ScreenSaveScene.h"

#include <QPainter>

#include <utility>

namespace velquin {

ScreenSaveStatusView::ScreenSaveStatusView(ScreenSaveSnapshot snapshot, ScreenSaveConfiguration configuration,
                                           TimePoint now, std::optional<std::string> displayID,
                                           std::int64_t screenIndex, std::int64_t screenCount,
                                           std::optional<std::filesystem::path> supportDirectory)
    : m_snapshot(std::move(snapshot)), m_configuration(configuration.validated()), m_now(now),
      m_displayID(std::move(displayID)), m_screenIndex(screenIndex), m_screenCount(screenCount),
      m_supportDirectory(std::move(supportDirectory))
{
}

void ScreenSaveStatusView::paint(QPainter &painter, const QRectF &bounds, bool reduceMotion) const
{
    if (bounds.isEmpty())
        return;
    // Only the wallpaper style needs the folder; the others never touch the environment.
    std::filesystem::path supportDirectory;
    // A folder given to the constructor wins over the one the environment names.
    if (m_configuration.style == ScreenSaveStyleID::currentWallpaper)
        supportDirectory = m_supportDirectory ? *m_supportDirectory : ScreenSaveSnapshotLocation::processDirectoryURL();
    // The clip keeps the painting inside the bounds, and the save and restore pair gives the
    // caller its own clip back.
    painter.save();
    painter.setClipRect(bounds);
    // The scene refers to the snapshot, configuration and display ID without copying them, so it
    // must not outlive this view; as a temporary it ends with the statement.
    ScreenSaveScene{m_snapshot,    m_configuration, m_now,        m_displayID,
                    m_screenIndex, m_screenCount,   reduceMotion, std::move(supportDirectory)}
        .paint(painter, bounds);
    painter.restore();
}

std::vector<ScreenSaveStatusView::Card> ScreenSaveStatusView::cards(const QRectF &bounds) const
{
    // Where the cards go does not depend on the style's colours.
    const ScreenSaveDashboard dashboard{m_snapshot, m_now, m_screenIndex, m_screenCount, ScreenSaveTheme::classic(),
                                        false};
    std::vector<Card> result;
    // `cell.agent` is an index into the snapshot's agents, valid because the dashboard was built
    // from that same snapshot. The result keeps the order of the cells.
    for (const ScreenSaveDashboard::Cell &cell : dashboard.cells(bounds))
        result.push_back(
            {cell.frame, ScreenSaveAgentCardText::accessibilityLabel(m_snapshot.agents[cell.agent], m_now)});
    return result;
}

} // namespace velquin
