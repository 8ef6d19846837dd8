/*
 * Decodes the status and configuration files into optional values that the const getters then
 * serve. A value stays empty until refresh() has decoded its file, so refresh() has to run before
 * the getters give more than their fallbacks.
 */
#include "ScreenSaverProgram/ScreenSaverFeed.h"

#include "ScreenSaveKit/ScreenSaveLocations.h"

namespace velquin {

ScreenSaverFeed::ScreenSaverFeed(const std::filesystem::path &supportDirectory)
    : m_statusFile(ScreenSaveSnapshotLocation::fileURL(supportDirectory)),
      m_configurationFile(ScreenSaveConfigurationLocation::fileURL(supportDirectory))
{
}

void ScreenSaverFeed::refresh()
{
    // Decoding waits for the reader's refresh() to return true; otherwise the earlier value stays.
    // Absent bytes clear it.
    if (m_statusFile.refresh())
        m_snapshot = m_statusFile.bytes() ? decodeScreenSaveSnapshot(*m_statusFile.bytes()) : std::nullopt;
    if (m_configurationFile.refresh())
        m_configuration =
            m_configurationFile.bytes() ? decodeScreenSaveConfiguration(*m_configurationFile.bytes()) : std::nullopt;
}

ScreenSaveSnapshot ScreenSaverFeed::snapshot(TimePoint now) const
{
    if (!m_snapshot)
        return ScreenSaveSnapshot::unavailable(now);
    return m_snapshot->hidingStaleData(now, maximumAge);
}

ScreenSaveConfiguration ScreenSaverFeed::configuration() const
{
    if (!m_configuration)
        return ScreenSaveConfiguration::defaultConfiguration();
    return m_configuration->validated();
}

} // namespace velquin
