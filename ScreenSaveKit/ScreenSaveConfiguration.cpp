/*
 * Converts the screen saver's configuration to and from JSON and picks the wallpaper for a screen.
 * Decoding keeps whatever schema number it finds instead of rejecting it; validated is the
 * separate step that replaces a foreign schema with the default, so callers should run it before
 * relying on the contents. Each wallpaper entry encodes and decodes itself, and the configuration
 * handles the list around them.
 */
#include "ScreenSaveKit/ScreenSaveConfiguration.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

#include <algorithm>
#include <utility>

namespace velquin {

JSONValue ScreenSaveWallpaperAsset::encode() const
{
    return JSONValue::object({{"displayID", displayID}, {"screenIndex", screenIndex}, {"fileName", fileName}});
}

ScreenSaveWallpaperAsset ScreenSaveWallpaperAsset::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "ScreenSaveWallpaperAsset");
    return {reader.requiredString("displayID"), reader.requiredInt("screenIndex"), reader.requiredString("fileName")};
}

ScreenSaveConfiguration::ScreenSaveConfiguration(ScreenSaveStyleID style,
                                                 std::vector<ScreenSaveWallpaperAsset> wallpapers)
    : style(style), wallpapers(std::move(wallpapers))
{
}

const ScreenSaveConfiguration &ScreenSaveConfiguration::defaultConfiguration()
{
    // Built on first use and shared afterwards; callers get a const reference to the one instance.
    static const ScreenSaveConfiguration configuration;
    return configuration;
}

ScreenSaveConfiguration ScreenSaveConfiguration::validated() const
{
    // All or nothing: with another schema the style and wallpapers are dropped too, since their
    // meaning is only known for the current one.
    return m_schema == schemaVersion ? *this : defaultConfiguration();
}

std::optional<ScreenSaveWallpaperAsset> ScreenSaveConfiguration::wallpaper(const std::optional<std::string> &displayID,
                                                                           std::int64_t screenIndex) const
{
    // An id without a match is not an error; the search goes on by index. With assets for ids 5
    // and 7 at indexes 0 and 1, id 9 on screen 1 gets the asset of 7.
    if (displayID) {
        const auto byID =
            std::find_if(wallpapers.begin(), wallpapers.end(),
                         [&](const ScreenSaveWallpaperAsset &asset) { return asset.displayID == *displayID; });
        if (byID != wallpapers.end())
            return *byID;
    }
    const auto byIndex = std::find_if(wallpapers.begin(), wallpapers.end(), [&](const ScreenSaveWallpaperAsset &asset) {
        return asset.screenIndex == screenIndex;
    });
    if (byIndex != wallpapers.end())
        return *byIndex;
    if (!wallpapers.empty())
        return wallpapers.front();
    return std::nullopt;
}

JSONValue ScreenSaveConfiguration::encode() const
{
    JSONValue::Array assets;
    assets.reserve(wallpapers.size());
    for (const ScreenSaveWallpaperAsset &asset : wallpapers)
        assets.push_back(asset.encode());
    // Writes the schema held, not the constant, so a decoded configuration keeps its number when
    // encoded again.
    return JSONValue(JSONValue::Object{
        {"schema", m_schema},
        {"style", rawValue(style)},
        {"wallpapers", std::move(assets)},
    });
}

ScreenSaveConfiguration ScreenSaveConfiguration::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "ScreenSaveConfiguration");
    const std::int64_t schema = reader.optionalInt("schema").value_or(schemaVersion);
    const std::optional<std::string> styleText = reader.optionalString("style");
    const ScreenSaveStyleID style = styleText
                                        ? screenSaveStyleIDFromRawValue(*styleText).value_or(ScreenSaveStyleID::classic)
                                        : ScreenSaveStyleID::classic;
    ScreenSaveConfiguration configuration(
        style, recordListOrEmpty<ScreenSaveWallpaperAsset>(reader, "ScreenSaveConfiguration", "wallpapers"));
    // Set afterwards because the constructor always starts from the current schema; without this,
    // validated could not recognise a foreign one.
    configuration.m_schema = schema;
    return configuration;
}

} // namespace velquin
