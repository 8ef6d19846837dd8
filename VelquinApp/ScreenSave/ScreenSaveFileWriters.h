#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "ScreenSaveKit/ScreenSaveConfiguration.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"

#include <filesystem>

namespace velquin {

// The one writer of both screen-saver files: compact JSON with sorted keys, replaced atomically so a
// reader sees the old file or the new one, never a part. The files hold task titles, folder and
// host names: missing folders are made 0700 and the file 0600. Blocking; throws FileError or
// JSONError.
void writeScreenSaveFile(const std::filesystem::path &fileURL, const JSONValue &value);

// Writes the status file.
struct ScreenSaveSnapshotWriter {
    std::filesystem::path fileURL;
    void write(const ScreenSaveSnapshot &snapshot) const { writeScreenSaveFile(fileURL, snapshot.encode()); }
};

// Writes the configuration file.
struct ScreenSaveConfigurationWriter {
    std::filesystem::path fileURL;
    void write(const ScreenSaveConfiguration &configuration) const
    {
        writeScreenSaveFile(fileURL, configuration.encode());
    }
};

} // namespace velquin
