/*
 * Two timers drive one shared status view. refresh() builds it anew each second from the snapshot
 * source, the settings and the wallpaper list, then decides whether the frame timer runs.
 * advanceFrame() only moves the existing view to the present time, and paintEvent() draws whatever
 * is there. placeCards() keeps the accessible children in step after each refresh and each resize.
 */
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
    m_frameTimer.setInterval(frameInterval);
    connect(&m_frameTimer, &QTimer::timeout, this, &ScreenSaveView::advanceFrame);
    // Called directly so that the first paint already has a status view instead of waiting a
    // second for the timer. It also starts the frame timer if motion is allowed. The clock must
    // not be null, as it is used without a test.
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
    // Without a snapshot the view is still built, from the unavailable snapshot, so old agents do
    // not stay on screen.
    m_statusView.emplace(snapshot ? std::move(*snapshot) : ScreenSaveSnapshot::unavailable(now),
                         ScreenSaveConfiguration(style, std::move(wallpapers)), now, m_displayID, m_screenIndex,
                         m_screenCount, m_sources.supportDirectory);
    // The preference may change while the screen save is up; it is read again each second, and the
    // frames until the next refresh paint with what was read.
    m_reduceMotion = m_sources.reduceMotion != nullptr && m_sources.reduceMotion->reduceMotion();
    // A running frame timer is left alone: starting it again would restart its 42 ms count and
    // delay the next frame at each refresh.
    if (m_reduceMotion)
        m_frameTimer.stop();
    else if (!m_frameTimer.isActive())
        m_frameTimer.start();
    placeCards();
    update();
}

void ScreenSaveView::placeCards()
{
    std::vector<ScreenSaveStatusView::Card> cards;
    if (m_statusView)
        cards = m_statusView->cards(QRectF(rect()));
    // Elements are added but not deleted here. Going from 6 cards to 4 hides the last two; going
    // to 7 later shows them again and creates one more.
    while (m_cards.size() < cards.size()) {
        auto *element = new QWidget(this);
        element->setObjectName(QStringLiteral("screenSaveAgentCard"));
        // Drawn by the status view; the element only speaks for it.
        element->setAttribute(Qt::WA_TransparentForMouseEvents);
        element->setFocusPolicy(Qt::NoFocus);
        m_cards.push_back(element);
    }
    for (std::size_t index = 0; index < m_cards.size(); ++index) {
        QWidget *element = m_cards[index];
        if (index >= cards.size()) {
            element->hide();
            continue;
        }
        const QString name = QString::fromStdString(cards[index].accessibleName);
        // Setting an unchanged name every second could make screen readers report a change that
        // did not happen.
        if (element->accessibleName() != name)
            element->setAccessibleName(name);
        // Rounds outwards to whole pixels: a frame from 10.4 to 110.2 becomes 10 to 111, so the
        // element covers the whole card.
        element->setGeometry(cards[index].frame.toAlignedRect());
        element->show();
    }
}

std::vector<QWidget *> ScreenSaveView::cardElements() const
{
    std::vector<QWidget *> shown;
    // isHidden() tells only whether the element itself was hidden; isVisible() would also be false
    // while the window is not yet shown.
    for (QWidget *element : m_cards)
        if (!element->isHidden())
            shown.push_back(element);
    return shown;
}

void ScreenSaveView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card frames depend on the view's size, so they are placed at once rather than at the
    // next refresh.
    placeCards();
}

void ScreenSaveView::advanceFrame()
{
    if (!m_statusView)
        return;
    m_statusView->moveTo(m_sources.clock->now());
    update();
}

void ScreenSaveView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Qt does not clear an opaque widget before painting, so the area must be filled even when
    // there is nothing to draw.
    if (!m_statusView) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    m_statusView->paint(painter, QRectF(rect()), m_reduceMotion);
}

} // namespace velquin
