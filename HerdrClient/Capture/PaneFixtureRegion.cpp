/*
 * Maps a fixture region to and from JSON, leaving its markers unchecked: an empty marker decodes
 * normally and is refused only when PaneFixtureExtractor cuts a text.
 */
#include "HerdrClient/Capture/PaneFixtureRegion.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

PaneFixtureRegion PaneFixtureRegion::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "PaneFixtureRegion");
    return PaneFixtureRegion{
        .startMarker = reader.requiredString("start_marker"),
        .endMarker = reader.optionalString("end_marker"),
    };
}

JSONValue PaneFixtureRegion::encode() const
{
    JSONValue::Object object{{"start_marker", JSONValue(startMarker)}};
    // An absent end marker leaves no key, which keeps the encoded region, and so the artifact
    // digest, the same after a round trip.
    putIfPresent(object, "end_marker", endMarker);
    return JSONValue(std::move(object));
}

} // namespace velquin
