/*
 * Finds the desktop pictures of the screens and keeps copies of them in one folder. The data goes
 * through three steps: screen descriptions become screens with identifiers, the locator turns
 * those into source paths, and the cache writer turns the paths into assets that name the copied
 * files. A screen that fails a step is left out without stopping the others. The writer remembers
 * what it copied between calls, so an unchanged picture is not read again.
 */
#include "VelquinApp/ScreenSave/ScreenSaveWallpaperCache.h"

#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "HerdrClient/Support/Files/BoundedFileReader.h"
#include "HerdrClient/Support/Files/FileAttributes.h"
#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "ScreenSaveKit/ScreenSaveDisplayID.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <exception>

namespace velquin {

namespace {

// Looks at the format and the picture's size without decoding the pixels, so a file damaged
// further on can still pass. A format whose reader cannot tell the size is refused.
bool decodableImage(const std::string &bytes)
{
    // The array points into `bytes` without copying it, so `bytes` must outlive the reader; this
    // matters for pictures of many megabytes.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    return reader.canRead() && reader.size().isValid();
}

} // namespace

std::vector<ScreenSaveWallpaperScreen> screenSaveWallpaperScreens(const std::vector<ScreenDescription> &screens)
{
    std::vector<ScreenSaveWallpaperScreen> result;
    for (std::size_t index = 0; index < screens.size(); ++index) {
        const ScreenDescription &screen = screens[index];
        if (!screen.number)
            continue;
        const std::optional<std::string> id = screenSaveDisplayID(*screen.number, screen.serialNumber.value_or(""));
        if (!id)
            continue;
        // The index is the position in the full list, not in the result: if the second of three
        // screens is skipped, the others carry 0 and 2.
        result.push_back({*id, static_cast<std::int64_t>(index), *screen.number});
    }
    return result;
}

std::vector<ScreenSaveWallpaperSource> currentWallpaperSources(const std::vector<ScreenSaveWallpaperScreen> &screens,
                                                               WallpaperLocating &locator)
{
    std::vector<std::string> names;
    names.reserve(screens.size());
    for (const ScreenSaveWallpaperScreen &screen : screens)
        names.push_back(screen.outputName);
    const std::vector<std::optional<std::string>> pictures = locator.wallpapers(names);
    std::vector<ScreenSaveWallpaperSource> sources;
    // Pictures belong to screens by position, so the names must be passed in screen order. The
    // double bound covers a locator that answers with fewer entries than it was asked for.
    for (std::size_t index = 0; index < screens.size() && index < pictures.size(); ++index)
        if (pictures[index] && !pictures[index]->empty())
            sources.push_back({screens[index].displayID, screens[index].screenIndex, *pictures[index]});
    return sources;
}

ScreenSaveWallpaperCacheWriter::ScreenSaveWallpaperCacheWriter(std::filesystem::path directoryURL)
    : m_directoryURL(std::move(directoryURL))
{
}

std::string ScreenSaveWallpaperCacheWriter::fileName(const ScreenSaveWallpaperSource &source)
{
    const std::string last = source.sourceURL.filename().string();
    const std::size_t dot = last.rfind('.');
    // Only the part after the last dot counts: for display "X", "a.tar.GZ" gives "display-X.gz". A
    // name without a dot, or ending in one, has an empty extension, which passes the test below
    // and gives "display-X".
    std::string extension = dot == std::string::npos ? std::string() : text::lowercased(last.substr(dot + 1));
    // The limit counts characters as a reader sees them, not bytes, so ten accented letters still
    // fit.
    const std::vector<std::string> characters = text::graphemes(extension);
    const bool usable = characters.size() <= 10 && std::all_of(characters.begin(), characters.end(), [](const auto &c) {
                            return text::isLetter(c) || text::isNumberCharacter(c);
                        });
    if (!usable)
        extension = "image";
    std::string name = "display-" + source.displayID;
    if (!extension.empty())
        name += "." + extension;
    return name;
}

std::vector<ScreenSaveWallpaperAsset>
ScreenSaveWallpaperCacheWriter::cache(const std::vector<ScreenSaveWallpaperSource> &sources)
{
    try {
        // The mode lets only the owner read, write or enter a folder created here.
        createMissingFolders(m_directoryURL, 0700);
    } catch (const std::exception &) {
        // The copies below fail on their own.
    }
    std::vector<ScreenSaveWallpaperAsset> assets;
    for (const ScreenSaveWallpaperSource &source : sources) {
        const std::string name = fileName(source);
        const std::filesystem::path destination = m_directoryURL / name;
        const std::optional<FileAttributes> attributes = fileAttributes(source.sourceURL);
        // A source that is missing or is a folder is skipped before any reading.
        if (!attributes || !attributes->isRegular)
            continue;
        const Copied current{source.sourceURL, attributes->size, attributes->modificationTime};
        // The memory starts empty, so the first call in a process copies each picture even if the
        // folder already holds it.
        const auto last = m_lastSources.find(source.displayID);
        std::error_code missing;
        // The copy itself is checked too, since it may have been removed from outside. If that
        // check fails with an error it counts as missing, and the picture is copied again.
        if (last != m_lastSources.end() && last->second == current &&
            std::filesystem::is_regular_file(destination, missing)) {
            assets.push_back({source.displayID, source.screenIndex, name});
            continue;
        }
        const BoundedFileRead picture = readBoundedFile(source.sourceURL, maximumPictureBytes);
        // A refused picture leaves m_lastSources as it was, so it is read again at the next call.
        // Its display gets no asset this time, even if an older copy is still in the folder.
        if (!picture.isOk() || !decodableImage(picture.bytes))
            continue;
        try {
            writeFileAtomically(destination, picture.bytes, AtomicWriteOptions::privateData());
        } catch (const std::exception &) {
            continue;
        }
        // The stamp of what was read, so a picture rewritten meanwhile is copied again next time.
        const std::optional<FileAttributes> read = picture.attributes;
        // Recorded only after the write succeeded; recorded earlier, a failed copy could pass for
        // a finished one while an older file stood at the destination.
        m_lastSources[source.displayID] = read ? Copied{source.sourceURL, read->size, read->modificationTime} : current;
        assets.push_back({source.displayID, source.screenIndex, name});
    }
    return assets;
}

} // namespace velquin
