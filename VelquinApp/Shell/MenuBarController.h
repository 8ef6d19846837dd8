#pragma once

#include "HerdrClient/State/RollupStatus.h"
#include "VelquinApp/Shell/MenuBarMenu.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace velquin {

class ClipboardWriting;
class ScreenSaverSectionModel;
class SettingsNotificationSource;
class SettingsWindowController;
class URLOpening;
class UpdateChecker;
class VadozViewModel;

// The tray icon and its menu. The menu is rebuilt from MenuBarMenu::rows each time it is about to
// show; the icon is drawn in the palette colour of the overall status, with a badge while an update
// is available. The same menu also opens from a right-click on the pill, for desktops whose tray is
// missing or not up yet. Ctrl+, (Settings) and Ctrl+Q (Quit), which the menu shows, work in every
// window of the application. Main thread only.
class MenuBarController final : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onToggleVadoz;
        std::function<void()> onSessionChange;
        std::function<void()> onRemoteHostsChange;
        std::function<void()> onPreviewScreenSave;
        // The screen-saver section's model for a new settings window.
        std::function<std::shared_ptr<ScreenSaverSectionModel>()> makeScreenSaverSection;
        // Replaced by start-up once the setup window exists.
        std::function<void()> onOpenSetup;
        std::function<void()> quit;
    };
    struct BuildFacts {
        std::optional<std::string> version;
        std::string revision;
        bool dirty = false;
        std::optional<std::string> sourcePath;
    };

    MenuBarController(VadozViewModel &model, UpdateChecker &updates, std::shared_ptr<ClipboardWriting> clipboard,
                      std::shared_ptr<URLOpening> urlOpener, Callbacks callbacks, BuildFacts facts,
                      QObject *parent = nullptr);
    ~MenuBarController() override;

    // Puts the menu on `pill`'s right-click and, with `trayIcon`, makes the tray icon (shown by Qt
    // whenever a tray is there); from then on the menu's key chords work in every window.
    void install(bool trayIcon, QWidget *pill);
    // Takes the icon out of the tray (shut-down).
    void removeStatusItem();
    bool hasStatusItem() const { return m_trayIcon != nullptr; }

    QMenu *menu() const { return m_menu.get(); }
    std::vector<MenuBarMenu::Row> currentRows() const;
    // Empties the menu and fills it with the current rows.
    void rebuild();
    void perform(MenuBarMenu::Action action);

    // Shows the one settings window of the run, building it the first time.
    void openSettings();
    // None before the first openSettings().
    SettingsWindowController *settingsWindow() const { return m_settingsWindow.get(); }

    void setOnOpenSetup(std::function<void()> callback) { m_callbacks.onOpenSetup = std::move(callback); }
    void setWindowsAvailable(bool settings, bool setup);

    // 22 × 22 logical pixels: the vadoz bar and the dot under it in `colour`, the badge bottom right.
    static QIcon icon(const QColor &colour, bool showsUpdateBadge);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshIcon();

    VadozViewModel &m_model;
    UpdateChecker &m_updates;
    std::shared_ptr<ClipboardWriting> m_clipboard;
    std::shared_ptr<URLOpening> m_urlOpener;
    Callbacks m_callbacks;
    BuildFacts m_facts;
    bool m_settingsAvailable = false;
    bool m_setupAvailable = false;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QPointer<QWidget> m_pill;
    std::optional<std::pair<QRgb, bool>> m_iconDrawn;
    std::unique_ptr<SettingsNotificationSource> m_settingsNotifications;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
};

} // namespace velquin
