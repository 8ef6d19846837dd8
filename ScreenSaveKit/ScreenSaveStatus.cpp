/*
 * Translates the status and connection enumerations to fixed texts and back, using one table per
 * enumeration for both directions.
 */
#include "ScreenSaveKit/ScreenSaveStatus.h"

#include "HerdrClient/Support/Text/EnumText.h"

namespace velquin {

namespace {

// Indexed by the enumerator's number, so the texts must stand in declaration order: `working` is 1
// and finds "working". These texts are also what the snapshot's JSON holds, so changing one makes
// existing files fail to decode.
constexpr std::array<std::string_view, 5> statusTexts{"blocked", "working", "done", "idle", "unknown"};
constexpr std::array<std::string_view, 3> connectionTexts{"connecting", "connected", "unavailable"};

} // namespace

std::string_view rawValue(ScreenSaveStatus status) { return statusTexts[static_cast<std::size_t>(status)]; }

std::string_view rawValue(ScreenSaveConnection connection)
{
    return connectionTexts[static_cast<std::size_t>(connection)];
}

std::optional<ScreenSaveStatus> screenSaveStatusFromRawValue(std::string_view text)
{
    return text::enumFromText<ScreenSaveStatus>(statusTexts, text);
}

std::optional<ScreenSaveConnection> screenSaveConnectionFromRawValue(std::string_view text)
{
    return text::enumFromText<ScreenSaveConnection>(connectionTexts, text);
}

} // namespace velquin
