#pragma once

#include "HerdrClient/Support/Async/Clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace velquin {

class ReduceMotionPreference;
class ScreenProviding;
class ScreenSaveSnapshotSource;
class ScreenSaveWallpaperList;
class ScreenSaveWindow;
class Settings;

// The in-app screen save: one borderless window per screen, each with its dashboard, the pointer
// hidden, the keyboard and pointer grabbed so no other window can take the input that ends it.
// Any window's dismissal runs `onDismiss`; the owner then tears everything down. Not a lock: there
// is nothing to unlock, any key ends it. Main thread only.
class ScreenSaveWindowController final : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<ScreenSaveSnapshotSource> snapshots;
        ScreenProviding *screens = nullptr;
        std::shared_ptr<const Clock> clock;
        // The pointer's position in global coordinates; by default the real pointer's.
        std::function<QPointF()> pointer;
        ReduceMotionPreference *reduceMotion = nullptr;
        // The support folder that holds the configuration file.
        std::filesystem::path supportDirectory;
    };

    ScreenSaveWindowController(Settings *settings, Services services, std::function<void()> onDismiss,
                               QObject *parent = nullptr);
    ~ScreenSaveWindowController() override;

    // Puts up one window per screen, in screen order, unless they are up already or there is no
    // screen.
    void show();
    // Takes the windows down, lets go of the grabs and shows the pointer again, if this hid it.
    void tearDown();

    const std::vector<QPointer<ScreenSaveWindow>> &windows() const { return m_windows; }
    bool cursorIsHidden() const { return m_cursorIsHidden; }
    // The first window holds the keyboard and the pointer.
    bool holdsGrabs() const { return m_keyboardGrabbed && m_pointerGrabbed; }

private:
    void grab();

    QPointer<Settings> m_settings;
    Services m_services;
    std::function<void()> m_onDismiss;
    std::shared_ptr<ScreenSaveWallpaperList> m_wallpapers;
    std::vector<QPointer<ScreenSaveWindow>> m_windows;
    bool m_cursorIsHidden = false;
    bool m_keyboardGrabbed = false;
    bool m_pointerGrabbed = false;
    // A window can be grabbed only once the server has mapped it, and another client may hold a
    // grab for a moment: tried again a few times.
    QTimer m_grabRetry;
    int m_grabAttempts = 0;
};

} // namespace velquin
