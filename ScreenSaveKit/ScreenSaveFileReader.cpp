/*
 * Notices when a file's content changes and decodes such content into typed values. A host calls
 * refresh repeatedly, and when it returns true takes the bytes and hands them to the decoder for
 * that kind of file. The reader keeps the last stat and the last bytes, and knows nothing of the
 * format.
 */
#include "ScreenSaveKit/ScreenSaveFileReader.h"

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/Files/BoundedFileReader.h"

#include <sys/stat.h>

#include <exception>
#include <utility>

namespace velquin {

ScreenSaveFileReader::ScreenSaveFileReader(std::filesystem::path path) : m_path(std::move(path)) {}

bool ScreenSaveFileReader::refresh()
{
    struct stat status {};
    std::optional<Stamp> stamp;
    if (::stat(m_path.c_str(), &status) == 0)
        stamp = Stamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                      static_cast<std::int64_t>(status.st_size),
                      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
                      static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
    if (m_read && stamp == m_stamp)
        return false;
    m_read = true;
    // Stored before the read, so a write that lands during it gives a different stamp next time
    // and causes another read. A failed read is likewise repeated only once the stamp differs.
    m_stamp = stamp;
    std::optional<std::string> bytes;
    if (stamp) {
        BoundedFileRead file = readBoundedFile(m_path, maximumBytes);
        if (file.isOk())
            bytes = std::move(file.bytes);
    }
    // A file rewritten with identical bytes counts as unchanged; one that vanishes after a good
    // read counts as changed.
    if (bytes == m_bytes)
        return false;
    m_bytes = std::move(bytes);
    return true;
}

std::optional<ScreenSaveSnapshot> decodeScreenSaveSnapshot(const std::string &bytes)
{
    // Parsing and decoding share the try, so malformed JSON and a decoder that throws both end as
    // nothing.
    try {
        return ScreenSaveSnapshot::decode(JSONValue::parse(bytes));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<ScreenSaveConfiguration> decodeScreenSaveConfiguration(const std::string &bytes)
{
    try {
        return ScreenSaveConfiguration::decode(JSONValue::parse(bytes));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace velquin
