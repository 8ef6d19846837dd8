/*
 * Converts snapshots of agents to JSON and back, and swaps an outdated one for an empty one. Both
 * directions use the same key names, and dates travel as seconds from the reference date. Decoding
 * reports a bad field as a JSONError naming the record and the key, and an agent's error also gets
 * its place in the list. Decoding accepts another schema number and carries it along; the
 * comparison with the current version belongs to the stale-data step, which a reader must
 * therefore call after decoding.
 */
#include "ScreenSaveKit/ScreenSaveSnapshot.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"
#include "HerdrClient/State/EpochSeconds.h"
#include "ScreenSaveKit/ScreenSaveDate.h"

#include <utility>

namespace velquin {

namespace {

constexpr std::string_view agentRecord = "ScreenSaveAgentSnapshot";
constexpr std::string_view snapshotRecord = "ScreenSaveSnapshot";

// A JSON number can lie outside what a TimePoint holds. The error names the field, as in
// "ScreenSaveSnapshot.generatedAt: the date is out of range".
TimePoint dateFromNumber(double seconds, std::string_view record, std::string_view key)
{
    const std::optional<TimePoint> time = timePointFromReferenceSeconds(seconds);
    if (!time)
        throw JSONError(JSONError::Kind::dataCorrupted,
                        std::string(record) + '.' + std::string(key) + ": the date is out of range");
    return *time;
}

// The enumeration is deduced from the parser passed in, so the status and the connection share
// this code. Unknown text is an error and is not mapped to a default, not even to `unknown`, which
// has a text of its own.
template <typename Enum>
Enum enumFromText(const JSONRecordReader &reader, std::string_view key,
                  std::optional<Enum> (*fromRawValue)(std::string_view))
{
    const std::string text = reader.requiredString(key);
    const std::optional<Enum> value = fromRawValue(text);
    if (!value)
        throw JSONError(JSONError::Kind::dataCorrupted,
                        reader.recordName() + '.' + std::string(key) + ": unknown value \"" + text + '"');
    return *value;
}

} // namespace

JSONValue ScreenSaveAgentSnapshot::encode() const
{
    JSONValue::Object object{
        {"id", id},
        {"isRemote", isRemote},
        {"taskTitle", taskTitle},
        {"agentName", agentName},
        {"workspaceLabel", workspaceLabel},
        {"tabTitle", tabTitle},
        {"status", rawValue(status)},
        {"stateText", stateText},
    };
    // An absent optional adds no key, and decoding reads a missing key as absent, so a round trip
    // keeps the difference between absent and empty text.
    if (sessionLabel)
        object.emplace("sessionLabel", *sessionLabel);
    if (modelName)
        object.emplace("modelName", *modelName);
    if (activeSince)
        object.emplace("activeSince", JSONValue::number(secondsSinceReferenceDate(*activeSince)));
    return JSONValue(std::move(object));
}

ScreenSaveAgentSnapshot ScreenSaveAgentSnapshot::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, agentRecord);
    ScreenSaveAgentSnapshot agent;
    agent.id = reader.requiredString("id");
    agent.sessionLabel = reader.optionalString("sessionLabel");
    agent.isRemote = reader.requiredBool("isRemote");
    agent.taskTitle = reader.requiredString("taskTitle");
    agent.agentName = reader.requiredString("agentName");
    agent.modelName = reader.optionalString("modelName");
    agent.workspaceLabel = reader.requiredString("workspaceLabel");
    agent.tabTitle = reader.requiredString("tabTitle");
    agent.status = enumFromText(reader, "status", &screenSaveStatusFromRawValue);
    agent.stateText = reader.requiredString("stateText");
    if (const std::optional<double> seconds = reader.optionalNumber("activeSince"))
        agent.activeSince = dateFromNumber(*seconds, agentRecord, "activeSince");
    return agent;
}

ScreenSaveSnapshot::ScreenSaveSnapshot(TimePoint generatedAt, ScreenSaveConnection connection,
                                       std::vector<ScreenSaveAgentSnapshot> agents)
    : generatedAt(generatedAt), connection(connection), agents(std::move(agents))
{
}

ScreenSaveSnapshot ScreenSaveSnapshot::unavailable(TimePoint at)
{
    return ScreenSaveSnapshot(at, ScreenSaveConnection::unavailable, {});
}

ScreenSaveSnapshot ScreenSaveSnapshot::hidingStaleData(TimePoint now, double maximumAge) const
{
    // The schema is tested before the age, so another schema is hidden however fresh it is.
    if (m_schema != schemaVersion)
        return unavailable(now);
    const double age = secondsBetween(generatedAt, now);
    // With a maximum age of 30, a snapshot stamped 30 seconds ago is kept and one stamped 30.5
    // seconds ago is not. A negative age means a stamp in the future, as after the clock was set
    // back. The replacement is stamped `now`, so the old time is lost.
    if (age < 0 || age > maximumAge)
        return unavailable(now);
    return *this;
}

JSONValue ScreenSaveSnapshot::encode() const
{
    JSONValue::Array agentValues;
    agentValues.reserve(agents.size());
    for (const ScreenSaveAgentSnapshot &agent : agents)
        agentValues.push_back(agent.encode());
    // Writes the schema the snapshot carries, not the constant, so a decoded snapshot of another
    // schema keeps its number when encoded again.
    return JSONValue(JSONValue::Object{
        {"schema", m_schema},
        {"generatedAt", JSONValue::number(secondsSinceReferenceDate(generatedAt))},
        {"connection", rawValue(connection)},
        {"agents", std::move(agentValues)},
    });
}

ScreenSaveSnapshot ScreenSaveSnapshot::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, snapshotRecord);
    const std::int64_t schema = reader.requiredInt("schema");
    const TimePoint generatedAt = dateFromNumber(reader.requiredNumber("generatedAt"), snapshotRecord, "generatedAt");
    const ScreenSaveConnection connection = enumFromText(reader, "connection", &screenSaveConnectionFromRawValue);
    const JSONValue::Array &agentValues = reader.requiredArray("agents");
    std::vector<ScreenSaveAgentSnapshot> agents;
    agents.reserve(agentValues.size());
    for (std::size_t index = 0; index < agentValues.size(); ++index) {
        try {
            agents.push_back(ScreenSaveAgentSnapshot::decode(agentValues[index]));
        } catch (const JSONError &error) {
            // The index counts from zero: trouble in the third agent is reported under
            // "ScreenSaveSnapshot.agents[2]".
            rethrowWithContext(error, std::string(snapshotRecord) + ".agents[" + std::to_string(index) + ']');
        }
    }
    ScreenSaveSnapshot snapshot(generatedAt, connection, std::move(agents));
    // The constructor sets the current schema, so the number that was read has to be put in
    // afterwards. Without this line a file of another schema would pass the test in
    // hidingStaleData.
    snapshot.m_schema = schema;
    return snapshot;
}

} // namespace velquin
