/*
 * Converts a configured SSH host to JSON and back; encode and decode have to use the same member
 * names, or stored hosts no longer read back.
 */
#include "VelquinApp/Runtime/RemoteHostConfiguration.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

JSONValue RemoteHostConfiguration::encode() const
{
    JSONValue::Object object;
    object.emplace("target", JSONValue(target));
    // Leaving the member out keeps "every session" distinct from a session with an empty name.
    putIfPresent(object, "sessionName", sessionName);
    return JSONValue(std::move(object));
}

RemoteHostConfiguration RemoteHostConfiguration::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "RemoteHostConfiguration");
    return RemoteHostConfiguration{.target = reader.requiredString("target"),
                                   .sessionName = reader.optionalString("sessionName")};
}

} // namespace velquin
