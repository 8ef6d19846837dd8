/*
 * Turns a wallpaper file into an image of exactly the wanted size and remembers the results. A
 * request first reads the file's attributes to form a key, then looks for a finished image, then
 * for a decoded picture it can scale, and only then reads the file. Both stores live in one
 * process-wide cache behind one mutex, held for lookups and updates but not for decoding or
 * scaling.
 */
#include "ScreenSaveKit/ScreenSaveWallpaperPictures.h"

#include "HerdrClient/Support/Files/BoundedFileReader.h"
#include "HerdrClient/Support/Files/FileAttributes.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>

namespace velquin {

namespace {

// Identifies one state of a file; a difference in path, size or modification time makes it another
// picture.
struct PictureKey {
    std::filesystem::path path;
    std::uint64_t bytes = 0;
    std::chrono::system_clock::time_point modified;
    friend bool operator==(const PictureKey &, const PictureKey &) = default;
};

struct PreparedEntry {
    PictureKey key;
    QSize size;
    QImage image; // null when the file could not be decoded
};

struct DecodedEntry {
    PictureKey key;
    QImage image;
};

// A few screens' worth: each screen needs one prepared entry; decoded pictures are large, so only the
// last two stay, for a screen whose size changes.
constexpr std::size_t preparedCapacity = 6;
constexpr std::size_t decodedCapacity = 2;

// New entries go to the back of each queue and the oldest leave from the front. A hit does not
// move its entry, so age decides what goes, not use.
struct Cache {
    std::mutex mutex;
    std::deque<PreparedEntry> prepared;
    std::deque<DecodedEntry> decoded;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

QImage decode(const std::filesystem::path &path)
{
    const BoundedFileRead read = readBoundedFile(path, ScreenSaveWallpaperPictures::maximumFileBytes);
    if (!read.isOk())
        return {};
    // The buffer only points at these bytes, so they must outlive the reader.
    QByteArray bytes(read.bytes.data(), qsizetype(read.bytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so a photo taken sideways is upright before
    // it is measured.
    reader.setAutoTransform(true);
    return reader.read();
}

// Fill, centred, 0.6 % larger, then a light softening by halving and growing back.
QImage prepare(const QImage &picture, QSize size)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    const QSizeF frame = QSizeF(size) * 1.006;
    // The larger ratio makes the picture cover both sides. A 1600x1200 picture for 1920x1080 gets
    // 1.2072, not 0.9054, and is drawn about 1931.5x1448.6, losing some 184 pixels each at top and
    // bottom.
    const double scale = std::max(frame.width() / picture.width(), frame.height() / picture.height());
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    // Rounded up, so a side of 1 stays 1 instead of becoming an empty image.
    const QSize half((size.width() + 1) / 2, (size.height() + 1) / 2);
    QImage soft(half, QImage::Format_RGB32);
    soft.fill(Qt::black);
    {
        // The block ends the painter before the image is scaled.
        QPainter painter(&soft);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Lets the rectangle below be given in full-size pixels while the target is half as large.
        painter.scale(double(half.width()) / size.width(), double(half.height()) / size.height());
        painter.drawImage(
            QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn), picture);
    }
    return soft.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage ScreenSaveWallpaperPictures::prepared(const std::filesystem::path &path, QSize size)
{
    // Read on every call, even for a cached picture, so a replaced or deleted file is noticed.
    const std::optional<FileAttributes> attributes = fileAttributes(path);
    if (!attributes || !attributes->isRegular)
        return {};
    const PictureKey key{path, attributes->size, attributes->modificationTime};
    Cache &shared = cache();
    {
        std::lock_guard lock(shared.mutex);
        // A null image counts as a hit too, so a file that failed to decode is not read again for
        // each frame.
        for (const PreparedEntry &entry : shared.prepared)
            if (entry.key == key && entry.size == size)
                return entry.image;
    }
    // An empty optional means not cached, while a null image inside it means decoding has already
    // failed.
    std::optional<QImage> picture;
    {
        std::lock_guard lock(shared.mutex);
        for (const DecodedEntry &entry : shared.decoded)
            if (entry.key == key)
                picture = entry.image;
    }
    // Decoded and scaled outside the lock; two screens asking at once both do it, rare and harmless.
    if (!picture)
        picture = decode(path);
    const QImage image = prepare(*picture, size);
    std::lock_guard lock(shared.mutex);
    // An older copy under the same name is gone for good.
    std::erase_if(shared.prepared, [&](const PreparedEntry &entry) {
        // Also drops an entry of the same key and size that another thread may have added
        // meanwhile, so the push below leaves just one.
        return entry.key.path == path && (!(entry.key == key) || entry.size == size);
    });
    std::erase_if(shared.decoded,
                  [&](const DecodedEntry &entry) { return entry.key.path == path && !(entry.key == key); });
    if (std::none_of(shared.decoded.begin(), shared.decoded.end(),
                     [&](const DecodedEntry &entry) { return entry.key == key; }))
        shared.decoded.push_back({key, *picture});
    while (shared.decoded.size() > decodedCapacity)
        shared.decoded.pop_front();
    shared.prepared.push_back({key, size, image});
    while (shared.prepared.size() > preparedCapacity)
        shared.prepared.pop_front();
    return image;
}

} // namespace velquin
