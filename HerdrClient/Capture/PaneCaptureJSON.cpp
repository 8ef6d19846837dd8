/*
 * Renders a JSON value as indented text by recursion, appending to one shared string. writePretty
 * lays out arrays and objects itself and leaves scalars and keys to JSONValue's serializer.
 */
#include "HerdrClient/Capture/PaneCaptureJSON.h"

namespace velquin {

namespace {

void indent(std::string &out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

// The caller has already indented the current line, so an opening bracket is written at once;
// children go to depth + 1 and the closing bracket to depth. For {"a":[1]} that puts "a" after 2
// spaces, 1 after 4 and "]" after 2.
void writePretty(std::string &out, const JSONValue &value, int depth)
{
    if (const JSONValue::Array *array = value.arrayValue()) {
        if (array->empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t index = 0; index < array->size(); ++index) {
            indent(out, depth + 1);
            writePretty(out, (*array)[index], depth + 1);
            out += index + 1 < array->size() ? ",\n" : "\n";
        }
        indent(out, depth);
        out += ']';
        return;
    }
    if (const JSONValue::Object *object = value.objectValue()) {
        if (object->empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        // Map iteration has no index, so a countdown finds the last member, which takes no comma.
        std::size_t remaining = object->size();
        for (const auto &[key, member] : *object) { // the map is ordered by key bytes
            indent(out, depth + 1);
            // Serializing the key as a JSON string gives it the same quoting and escaping as
            // string values.
            JSONValue(key).serializeInto(out);
            out += " : ";
            writePretty(out, member, depth + 1);
            out += --remaining > 0 ? ",\n" : "\n";
        }
        indent(out, depth);
        out += '}';
        return;
    }
    value.serializeInto(out);
}

} // namespace

std::string prettyPrintedJSON(const JSONValue &value)
{
    std::string out;
    writePretty(out, value, 0);
    return out;
}

} // namespace velquin
