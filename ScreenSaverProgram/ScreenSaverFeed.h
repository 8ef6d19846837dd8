#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveConfiguration.h"
#include "ScreenSaveKit/ScreenSaveFileReader.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"

#include <filesystem>
#include <optional>

namespace velquin {

// What the application last published, read from the status and configuration files; read only,
// never written. A missing, broken or stale status file, or one of another schema, shows as
// unavailable; a missing or broken configuration, or one of another schema, as the default.
class ScreenSaverFeed {
public:
    // The application writes every second; a file older than this means it is no longer running.
    static constexpr double maximumAge = 10;

    explicit ScreenSaverFeed(const std::filesystem::path &supportDirectory);

    // Looks at both files again (one stat each when nothing changed).
    void refresh();
    ScreenSaveSnapshot snapshot(TimePoint now) const;
    ScreenSaveConfiguration configuration() const;

private:
    ScreenSaveFileReader m_statusFile;
    ScreenSaveFileReader m_configurationFile;
    std::optional<ScreenSaveSnapshot> m_snapshot;
    std::optional<ScreenSaveConfiguration> m_configuration;
};

} // namespace velquin
