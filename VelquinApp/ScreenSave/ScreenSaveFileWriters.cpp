/*
 * Serializes the whole value before the atomic write begins, so a serialization error leaves an
 * existing file untouched.
 */
#include "VelquinApp/ScreenSave/ScreenSaveFileWriters.h"

#include "HerdrClient/Support/Files/AtomicFileWriter.h"

namespace velquin {

void writeScreenSaveFile(const std::filesystem::path &fileURL, const JSONValue &value)
{
    const std::string bytes = value.serialized();
    writeFileAtomically(fileURL, bytes, AtomicWriteOptions::privateData());
}

} // namespace velquin
