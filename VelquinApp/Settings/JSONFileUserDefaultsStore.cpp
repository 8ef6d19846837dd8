/*
 * Holds typed preferences in memory and mirrors them to one JSON file. Construction loads the
 * file, sorting members into m_values or, when they fit no known type, m_untyped; set and remove
 * change those maps and queue one save. The queued save serializes both maps, compares the text
 * with m_written and passes copies to a single writer thread, which reports back through the
 * shared m_lastWriteFailed flag. flush does the same on the calling thread after waiting for that
 * thread. Once m_usable is false, no save is queued and the store works from memory.
 */
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"

#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "HerdrClient/Support/Files/BoundedFileReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iostream>
#include <system_error>

namespace velquin {

namespace {

constexpr std::string_view dataTag = "$data";
constexpr std::string_view dateTag = "$date";
constexpr std::string_view doubleTag = "$double";

// One whole line per call, so lines from the writer thread and the main thread never mix.
void report(const std::string &line) { std::cerr << ("velquin: " + line + '\n') << std::flush; }

void writePreferencesFile(const std::filesystem::path &path, std::string_view bytes)
{
    AtomicWriteOptions options = AtomicWriteOptions::privateData();
    options.followLinks = true;
    options.keepExistingMode = true;
    writeFileAtomically(path, bytes, options);
}

// Shared by writeSnapshot and refuseBrokenLink, so the link wording serves a link already broken
// at start and one that breaks later. ELOOP tells a cycle from a missing target.
std::string failureLine(const std::filesystem::path &path, const FileError &error)
{
    if (error.kind == FileError::Kind::followLink)
        return "preferences file " + path.string() + " is a symbolic link that " +
               (error.errorNumber == ELOOP ? "goes round in a loop" : "leads to no file") +
               "; it is left as it is and the change is kept in memory only";
    return "preferences could not be saved to " + path.string() + " (" + error.errorText() +
           "); the previous file is unchanged";
}

// Runs on the writer thread with copies of everything it needs.
void writeSnapshot(std::filesystem::path path, std::string bytes, JSONFileUserDefaultsStore::FileWriter writer,
                   std::shared_ptr<std::atomic<bool>> failed)
{
    // An exception that escaped on a pool thread would end the process, and the writer can be
    // supplied by the caller, so std::exception is caught besides FileError. Success clears the
    // flag, which lets takeSnapshot skip equal content again.
    try {
        writer(path, bytes);
        failed->store(false);
    } catch (const FileError &error) {
        failed->store(true);
        report(failureLine(path, error));
    } catch (const std::exception &error) {
        failed->store(true);
        report("preferences could not be saved to " + path.string() + " (" + error.what() +
               "); the previous file is unchanged");
    }
}

std::optional<double> finiteNumber(const JSONValue &value)
{
    const std::optional<double> number = value.doubleValue();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

// Accepts an object with exactly one member whose tag is known and whose content fits it.
// Otherwise the empty result makes load keep the member in m_untyped. {"$data":"aGk="} gives the
// two bytes "hi"; {"$data":"aGk=","x":1} has two members and stays untyped.
std::optional<UserDefaultsValue> decodeTagged(const JSONValue::Object &object)
{
    if (object.size() != 1)
        return std::nullopt;
    const auto &[tag, value] = *object.begin();
    if (tag == dataTag) {
        const std::string *text = value.stringValue();
        if (!text)
            return std::nullopt;
        // fromRawData wraps the text without copying, which holds because the text outlives the
        // call. The abort flag makes one bad character fail the whole value instead of being
        // skipped, so damaged data is kept as it was rather than read shortened.
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromRawData(text->data(), static_cast<qsizetype>(text->size())),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return UserDefaultsData{decoded.decoded.toStdString()};
    }
    if (tag == dateTag) {
        // The limit of 9.0e9 seconds is 9.0e18 nanoseconds, just under the signed 64-bit maximum
        // of about 9.22e18, so an accepted date cannot overflow a nanosecond count.
        const std::optional<double> seconds = finiteNumber(value);
        // Outside about ±292 years the nanosecond clock cannot hold it.
        if (!seconds || std::fabs(*seconds) > 9.0e9)
            return std::nullopt;
        // A double holds today's seconds to about a quarter microsecond: microseconds survive.
        return UserDefaultsDate(std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(*seconds)));
    }
    if (tag == doubleTag) {
        if (const std::optional<double> number = finiteNumber(value))
            return *number;
    }
    return std::nullopt;
}

std::optional<UserDefaultsValue> decodeValue(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::boolean: return *value.boolValue();
    case JSONValue::Kind::number: {
        const double number = *value.doubleValue();
        const std::optional<std::int64_t> whole = value.intValue();
        if (whole && static_cast<double>(*whole) == number)
            return *whole;
        return number;
    }
    case JSONValue::Kind::string: return *value.stringValue();
    case JSONValue::Kind::array: {
        // One element that is not a string refuses the whole array: ["a",1] goes to m_untyped, so
        // the 1 is not lost at the next write. An empty array reads as an empty list.
        std::vector<std::string> texts;
        for (const JSONValue &element : *value.arrayValue()) {
            const std::string *text = element.stringValue();
            if (!text)
                return std::nullopt;
            texts.push_back(*text);
        }
        return texts;
    }
    case JSONValue::Kind::object: return decodeTagged(*value.objectValue());
    case JSONValue::Kind::null: return std::nullopt;
    }
    return std::nullopt;
}

JSONValue tagged(std::string_view tag, JSONValue value)
{
    JSONValue::Object object;
    object.emplace(std::string(tag), std::move(value));
    return JSONValue(std::move(object));
}

// Nothing for a value JSON cannot hold (a non-finite double).
std::optional<JSONValue> encodeValue(const UserDefaultsValue &value)
{
    struct Encoder {
        std::optional<JSONValue> operator()(bool flag) const { return JSONValue(flag); }
        std::optional<JSONValue> operator()(std::int64_t number) const { return JSONValue(number); }
        std::optional<JSONValue> operator()(double number) const
        {
            if (!std::isfinite(number))
                return std::nullopt;
            // Tagged even when the value is whole: a stored 2.0 written as plain 2 would come back
            // from decodeValue as an int64 and lose its type.
            return tagged(doubleTag, JSONValue::number(number));
        }
        std::optional<JSONValue> operator()(const std::string &text) const { return JSONValue(text); }
        std::optional<JSONValue> operator()(const std::vector<std::string> &texts) const
        {
            JSONValue::Array elements(texts.begin(), texts.end());
            return JSONValue(std::move(elements));
        }
        std::optional<JSONValue> operator()(const UserDefaultsData &data) const
        {
            const QByteArray bytes =
                QByteArray::fromRawData(data.bytes.data(), static_cast<qsizetype>(data.bytes.size()));
            return tagged(dataTag, JSONValue(bytes.toBase64().toStdString()));
        }
        std::optional<JSONValue> operator()(const UserDefaultsDate &date) const
        {
            const std::chrono::duration<double> seconds = date.time_since_epoch();
            return tagged(dateTag, JSONValue::number(seconds.count()));
        }
    };
    return std::visit(Encoder{}, value);
}

// UTC and fixed width, so the names sort by time. The 16 characters and the terminator fit the
// buffer. The resolution is one second, which is why setAside adds a number when the name is
// taken.
std::string utcTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

std::string_view outcomeText(const BoundedFileRead &read)
{
    switch (read.outcome) {
    case BoundedFileRead::Outcome::notRegularFile: return "not a regular file";
    // The size is spelled out here and must follow maxFileBytes, which load passes as the limit.
    case BoundedFileRead::Outcome::tooLarge: return "larger than 4 MiB";
    default: return "unreadable";
    }
}

} // namespace

JSONFileUserDefaultsStore::JSONFileUserDefaultsStore(std::filesystem::path path, FileWriter writer)
    : m_path(std::move(path)), m_writer(writer ? std::move(writer) : FileWriter(writePreferencesFile))
{
    m_writerThread.setMaxThreadCount(1);
    // When the event loop ends, a queued save would no longer run, so quitting flushes at once.
    // With m_turn as context, the connection goes away with the store. Without an application
    // object the destructor does the flush.
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, &m_turn, [this] { flush(); });
    try {
        createMissingFolders(m_path.parent_path(), 0700);
    } catch (const FileError &error) {
        report("preferences folder " + error.path.string() + " could not be made (" + error.errorText() +
               "); preferences are kept in memory only");
        m_usable = false;
        return;
    }
    load();
}

JSONFileUserDefaultsStore::~JSONFileUserDefaultsStore() { flush(); }

bool JSONFileUserDefaultsStore::refuseBrokenLink()
{
    try {
        // The call is made for its exception; the target itself is not used. load asks first, so a
        // link refused here is not handed to setAside.
        finalLinkTarget(m_path);
        return false;
    } catch (const FileError &error) {
        // Moving the link aside or writing a file in its place would undo what the user set up.
        report(failureLine(m_path, error));
        m_usable = false;
        return true;
    }
}

void JSONFileUserDefaultsStore::load()
{
    if (refuseBrokenLink())
        return;
    const BoundedFileRead read = readBoundedFile(m_path, maxFileBytes);
    // A missing file is a normal first start. m_written stays empty, so the first save is written
    // whatever its content.
    if (read.outcome == BoundedFileRead::Outcome::missing)
        return;
    std::error_code error;
    if (read.outcome == BoundedFileRead::Outcome::notRegularFile && std::filesystem::is_directory(m_path, error)) {
        // Nothing could ever be written there, and moving a folder of the user's aside helps nobody.
        report("preferences file " + m_path.string() + " is a folder; preferences are kept in memory only");
        m_usable = false;
        return;
    }
    if (!read.isOk()) {
        setAside(std::string(outcomeText(read)));
        return;
    }
    JSONValue document;
    try {
        document = JSONValue::parse(read.bytes);
    } catch (const JSONError &) {
        setAside("not JSON");
        return;
    }
    const JSONValue::Object *members = document.objectValue();
    if (!members) {
        setAside("not a JSON object");
        return;
    }
    for (const auto &[key, value] : *members) {
        if (std::optional<UserDefaultsValue> typed = decodeValue(value))
            m_values.emplace(key, std::move(*typed));
        else
            m_untyped.emplace(key, value);
    }
    // The loaded values are serialized again instead of keeping read.bytes, so a later comparison
    // ignores spacing and member form: a plain 1.5 in the file becomes {"$double":1.5} here, and
    // that difference alone causes no write.
    m_written = serializedDocument();
}

void JSONFileUserDefaultsStore::setAside(const std::string &reason)
{
    const std::string base = m_path.string() + ".damaged-" + utcTimeStamp();
    std::string aside = base;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link under the name also counts as
    // taken; rename would replace it silently. The names tried are base, base-2, base-3 and so on.
    for (int attempt = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, error)); ++attempt)
        aside = base + "-" + std::to_string(attempt);
    if (std::rename(m_path.c_str(), aside.c_str()) != 0) {
        // errno is copied first because building the message may change it.
        const int failure = errno;
        report("preferences file " + m_path.string() + " is " + reason + " and could not be set aside (" +
               std::strerror(failure) + "); it is left as it is and preferences are kept in memory only");
        m_usable = false;
        return;
    }
    report("preferences file " + m_path.string() + " is " + reason + "; moved to " + aside +
           " and starting from defaults");
}

std::string JSONFileUserDefaultsStore::serializedDocument() const
{
    JSONValue::Object document;
    for (const auto &[key, value] : m_untyped)
        document.emplace(key, value);
    // The two maps share no key, as set takes a key out of m_untyped. A non-finite double has no
    // JSON form and is left out of the file, though object still returns it.
    for (const auto &[key, value] : m_values) {
        if (std::optional<JSONValue> encoded = encodeValue(value))
            document.insert_or_assign(key, std::move(*encoded));
    }
    return JSONValue(std::move(document)).serialized();
}

std::optional<std::string> JSONFileUserDefaultsStore::takeSnapshot()
{
    if (!m_savePending)
        return std::nullopt;
    m_savePending = false;
    std::string bytes = serializedDocument();
    // Equal content is skipped unless the last write failed, since m_written is set when the text
    // is handed over, not when the write succeeds. After a failure the next requested save
    // therefore goes out even if nothing differs.
    if (bytes == m_written && !m_lastWriteFailed->load())
        return std::nullopt;
    m_written = bytes;
    return bytes;
}

void JSONFileUserDefaultsStore::scheduleSave()
{
    // While a save is pending, more requests are dropped: ten sets in one turn queue one call,
    // which serializes the final values. The queued call needs a running event loop; until then
    // the change waits for it or for flush.
    if (!m_usable || m_savePending)
        return;
    m_savePending = true;
    QMetaObject::invokeMethod(
        &m_turn, [this] { saveInBackground(); }, Qt::QueuedConnection);
}

void JSONFileUserDefaultsStore::saveInBackground()
{
    std::optional<std::string> bytes = takeSnapshot();
    if (!bytes)
        return;
    // Copies only: the store may be gone before the write is done (its destructor waits, but
    // nothing on the writer thread ever reaches into it).
    m_writerThread.start([path = m_path, bytes = std::move(*bytes), writer = m_writer, failed = m_lastWriteFailed] {
        writeSnapshot(path, bytes, writer, failed);
    });
}

void JSONFileUserDefaultsStore::flush()
{
    // The writes already handed over land first, so the newest content is the last one written.
    m_writerThread.waitForDone();
    // Waiting has also settled m_lastWriteFailed, so takeSnapshot decides on the result of the
    // last write. It clears the pending mark, and a save still queued then finds nothing to do.
    if (std::optional<std::string> bytes = takeSnapshot())
        writeSnapshot(m_path, std::move(*bytes), m_writer, m_lastWriteFailed);
}

std::filesystem::path JSONFileUserDefaultsStore::folder(const SocketPath::Environment &environment)
{
    // A relative XDG_CONFIG_HOME is ignored: "/srv/cfg" gives "/srv/cfg/velquin", while "cfg" or
    // an empty value falls through to the home folder.
    if (const auto found = environment.find("XDG_CONFIG_HOME");
        found != environment.end() && !found->second.empty() && found->second.front() == '/')
        return std::filesystem::path(found->second) / "velquin";
    std::string home;
    if (const auto found = environment.find("HOME"); found != environment.end() && !found->second.empty())
        home = found->second;
    else
        home = SocketPath::homeFolder();
    return std::filesystem::path(home) / ".config" / "velquin";
}

std::filesystem::path JSONFileUserDefaultsStore::standardPath(const SocketPath::Environment &environment)
{
    return folder(environment) / "defaults.json";
}

std::filesystem::path JSONFileUserDefaultsStore::suitePath(const SocketPath::Environment &environment,
                                                           std::string_view suiteName)
{
    return folder(environment) / ("defaults-" + std::string(suiteName) + ".json");
}

std::optional<UserDefaultsValue> JSONFileUserDefaultsStore::object(std::string_view key) const
{
    const auto found = m_values.find(key);
    // A key held in m_untyped also reads as nothing here, although keys lists it.
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

void JSONFileUserDefaultsStore::set(std::string_view key, UserDefaultsValue value)
{
    // The typed value replaces a member of unknown form. Left in m_untyped, the key would appear
    // twice in keys.
    if (const auto found = m_untyped.find(key); found != m_untyped.end())
        m_untyped.erase(found);
    m_values.insert_or_assign(std::string(key), std::move(value));
    scheduleSave();
}

void JSONFileUserDefaultsStore::remove(std::string_view key)
{
    bool removed = false;
    if (const auto found = m_values.find(key); found != m_values.end()) {
        m_values.erase(found);
        removed = true;
    }
    if (const auto found = m_untyped.find(key); found != m_untyped.end()) {
        m_untyped.erase(found);
        removed = true;
    }
    if (removed)
        scheduleSave();
}

std::vector<std::string> JSONFileUserDefaultsStore::keys() const
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : m_values)
        keys.push_back(key);
    for (const auto &[key, value] : m_untyped)
        keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace velquin
