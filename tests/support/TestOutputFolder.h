#pragma once

#include <QString>

#include <filesystem>

namespace velquin::test {

// The folder `name` for pictures and other files a test leaves for a person to look at, made when
// missing: under VELQUIN_TEST_OUTPUT_DIR when the environment sets it, else under the build's own
// test-output folder. Never relative to the working folder, so a test program started from the
// source tree writes nothing there.
QString outputFolder(const QString &name);

// The folder velquin, the programs built beside it and its resource bundles are built into, in
// every build type (the app itself knows it only in a development build).
std::filesystem::path appOutputFolder();

} // namespace velquin::test
