#pragma once

#include "HerdrClient/Capture/DirectoryAssembly.h"
#include "HerdrClient/Capture/PaneCaptureBundle.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velquin {

// Writes capture bundles: "<safe pane id>.capture" inside a parent directory, holding
// "detection.txt", "visible.ansi" and "metadata.json". Bundles hold raw screens, so the directory
// is 0700 and its files 0600.
class PaneCaptureWriter {
public:
    PaneCaptureWriter();
    // Tests inject a mover that fails.
    explicit PaneCaptureWriter(std::shared_ptr<DirectoryMover> mover);

    // Creates the parent with its missing ancestors (each 0700, whatever the umask; a failure is a
    // std::filesystem::filesystem_error naming the folder), then assembles the bundle beside its final
    // name. An existing entry at the final name fails with PaneCaptureError::bundleAlreadyExists
    // unless `overwrite`; with it, the old entry is exchanged out atomically once the new files are
    // complete. Other failures pass through unchanged (see assembleDirectory). Returns the bundle
    // directory's path.
    std::filesystem::path write(const PaneCaptureBundle &bundle, const std::filesystem::path &parent,
                                bool overwrite) const;

    // Keeps Unicode letters, marks and digits and "-", "_", "."; every other scalar becomes "_".
    // An empty result is "pane".
    static std::string safeFileComponent(std::string_view text);

    // safeFileComponent(paneID) + ".capture".
    static std::string bundleDirectoryName(std::string_view paneID);

    // The bytes of "metadata.json": pretty-printed, sorted keys, bare slashes, one final line feed.
    static std::string metadataFileBytes(const PaneCaptureMetadata &metadata);

private:
    std::shared_ptr<DirectoryMover> m_mover;
};

} // namespace velquin
