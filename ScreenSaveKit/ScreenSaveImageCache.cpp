/*
 * Keeps finished pictures in one process-wide list guarded by a mutex. A hit moves to the front; a
 * miss runs the maker with the mutex released, stores the result at the front and drops pictures
 * off the back until the byte total fits.
 */
#include "ScreenSaveKit/ScreenSaveImageCache.h"

#include <list>
#include <mutex>
#include <utility>

namespace velquin {

namespace {

struct Cache {
    std::mutex mutex;
    std::list<std::pair<QString, QImage>> entries; // most recently used first
    qsizetype bytes = 0;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

} // namespace

QImage ScreenSaveImageCache::image(const QString &key, const std::function<QImage()> &make)
{
    Cache &shared = cache();
    {
        std::lock_guard lock(shared.mutex);
        for (auto entry = shared.entries.begin(); entry != shared.entries.end(); ++entry)
            if (entry->first == key) {
                // Splicing relinks the node without copying it, so `entry` is still valid for the
                // return below.
                shared.entries.splice(shared.entries.begin(), shared.entries, entry);
                return entry->second;
            }
    }
    // Made outside the lock: another thread making the same image meanwhile only wastes a little.
    QImage made = make();
    std::lock_guard lock(shared.mutex);
    // Another thread may have stored this key while the lock was released; a second entry would
    // count its bytes twice.
    for (const auto &entry : shared.entries)
        if (entry.first == key)
            return entry.second;
    shared.entries.emplace_front(key, made);
    shared.bytes += made.sizeInBytes();
    // The newest picture stays even when it alone exceeds the limit.
    while (shared.bytes > maximumBytes && shared.entries.size() > 1) {
        shared.bytes -= shared.entries.back().second.sizeInBytes();
        shared.entries.pop_back();
    }
    return made;
}

} // namespace velquin
