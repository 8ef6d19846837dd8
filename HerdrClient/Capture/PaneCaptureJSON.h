#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <string>

namespace velquin {

// JSON as the capture and fixture files hold it: sorted keys, bare slashes, two-space indentation,
// " : " between key and value, empty arrays and objects as "[]" and "{}", no final line feed.
// Scalars are written exactly as JSONValue::serialized writes them. Throws JSONError(encoding) on
// NaN or infinity.
std::string prettyPrintedJSON(const JSONValue &value);

} // namespace velquin
