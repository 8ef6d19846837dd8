/*
 * Describes Qt's screens on request and funnels screen additions, removals, geometry and primary
 * changes into one handler. The handler gets no details, so a listener calls screens() again for
 * the new state.
 */
#include "Platform/Desktop/QtScreenProvider.h"

#include <QGuiApplication>
#include <QScreen>

namespace velquin {

QtScreenProvider::QtScreenProvider(QObject *parent) : QObject(parent)
{
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        report();
    });
    // A removed screen needs no unwatching: Qt drops its connections when the QScreen is
    // destroyed.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &QtScreenProvider::report);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &QtScreenProvider::report);
}

void QtScreenProvider::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &QtScreenProvider::report);
    connect(screen, &QScreen::availableGeometryChanged, this, &QtScreenProvider::report);
}

void QtScreenProvider::report()
{
    // Changes before a handler is set are dropped, not replayed later.
    if (m_handler)
        m_handler();
}

std::vector<ScreenDescription> QtScreenProvider::screens() const
{
    QList<QScreen *> list = QGuiApplication::screens();
    // The primary screen goes first: with A, B, C and B primary, the result is B, A, C.
    if (QScreen *primary = QGuiApplication::primaryScreen(); primary != nullptr) {
        list.removeAll(primary);
        list.prepend(primary);
    }
    std::vector<ScreenDescription> result;
    for (const QScreen *screen : list) {
        ScreenDescription description;
        // A nameless screen leaves number at its default.
        if (!screen->name().isEmpty())
            description.number = screen->name().toStdString();
        description.frame = QRectF(screen->geometry());
        description.visibleFrame = QRectF(screen->availableGeometry());
        if (!screen->serialNumber().isEmpty())
            description.serialNumber = screen->serialNumber().toStdString();
        result.push_back(std::move(description));
    }
    return result;
}

void QtScreenProvider::setScreensChangedHandler(std::function<void()> handler) { m_handler = std::move(handler); }

} // namespace velquin
