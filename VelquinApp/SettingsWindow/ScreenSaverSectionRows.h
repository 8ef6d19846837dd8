#pragma once

#include "ScreenSaveKit/ScreenSaveStyleID.h"
#include "VelquinApp/SettingsWindow/ScreenSaverSectionModel.h"

#include <optional>
#include <string>

namespace velquin {

// Everything the screen-saver section draws that depends on state, chosen from the services'
// state and the settings it reads.
struct ScreenSaverSectionRows {
    struct Facts {
        ScreenSaverSectionState state;
        ScreenSaveStyleID style = ScreenSaveStyleID::classic;
        bool hasShortcut = false;
        std::optional<std::string> shortcutFeedback;
    };

    std::string installText;
    bool showsWallpaperCaption = false;
    std::string automationText;
    bool enableEnabled = false;
    bool showsOpenAutomationSettings = false;
    std::string registrationText;
    // Orange captions.
    std::optional<std::string> registrationMessage;
    std::optional<std::string> shortcutFeedback;
    // Secondary captions.
    std::optional<std::string> automationMessage;
    std::optional<std::string> installMessage;
    bool testEnabled = false;
    std::string installTitle;
    bool installEnabled = false;
    bool reloadEnabled = false;

    static ScreenSaverSectionRows make(const Facts &facts);

    friend bool operator==(const ScreenSaverSectionRows &, const ScreenSaverSectionRows &) = default;
};

} // namespace velquin
