/*
 * Ties two recorded texts to metadata that describes their exact bytes. fromRecording computes the
 * sizes and digests, and load computes them again and compares, so both have to work on the same
 * unaltered bytes. load returns a bundle only after every read, the decoding and all checks have
 * succeeded.
 */
#include "HerdrClient/Capture/PaneCaptureBundle.h"

#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Capture/ToolingFileReader.h"
#include "HerdrClient/Protocol/SHA256Digest.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <cerrno>
#include <system_error>

namespace velquin {

PaneCaptureBundle PaneCaptureBundle::fromRecording(const PaneInfo &paneBefore, const PaneInfo &paneAfter,
                                                   const Snapshot &snapshot, std::string capturedAt,
                                                   std::string detectionText, std::string visibleANSIText)
{
    // Sizes and digests are taken here, before the texts are moved into the bundle below. Sizes
    // count bytes, not characters: "é" in UTF-8 adds 2.
    PaneCaptureMetadata metadata = PaneCaptureMetadata::fromPanes(
        paneBefore, paneAfter, snapshot.version, snapshot.protocol, std::move(capturedAt),
        static_cast<std::int64_t>(detectionText.size()), static_cast<std::int64_t>(visibleANSIText.size()),
        SHA256Digest::hex(detectionText), SHA256Digest::hex(visibleANSIText));
    return PaneCaptureBundle{
        .metadata = std::move(metadata),
        .detectionText = std::move(detectionText),
        .visibleANSIText = std::move(visibleANSIText),
    };
}

PaneCaptureBundle PaneCaptureBundle::load(const std::filesystem::path &directory)
{
    std::string detection = readToolingFile(directory / "detection.txt", "capture file", maxToolingScreenBytes);
    std::string visible = readToolingFile(directory / "visible.ansi", "capture file", maxToolingScreenBytes);
    const std::string metadataBytes =
        readToolingFile(directory / "metadata.json", "capture file", maxToolingMetadataBytes);

    // Decoding waits until all three files are read, so a missing text file is reported ahead of
    // malformed metadata.
    PaneCaptureMetadata metadata = PaneCaptureMetadata::decode(JSONValue::parse(metadataBytes));

    // Comparing sizes first reports a truncated file as such without hashing it: 120 recorded
    // bytes against 119 on disk end here. The casts keep the comparison signed, so a negative
    // recorded count can never match.
    if (static_cast<std::int64_t>(detection.size()) != metadata.detectionByteCount ||
        static_cast<std::int64_t>(visible.size()) != metadata.visibleANSIByteCount)
        throw PaneCaptureError::invalidBundle(std::string(PaneCaptureError::byteCountMismatch));
    if (SHA256Digest::hex(detection) != metadata.detectionSHA256 ||
        SHA256Digest::hex(visible) != metadata.visibleANSISHA256)
        throw PaneCaptureError::invalidBundle(std::string(PaneCaptureError::sha256Mismatch));
    // Text that gets this far already agrees with its metadata, so a failure here means the
    // described bytes themselves are not UTF-8.
    if (!text::isValidUTF8(detection) || !text::isValidUTF8(visible))
        throw PaneCaptureError::invalidBundle(std::string(PaneCaptureError::notValidUTF8));

    return PaneCaptureBundle{
        .metadata = std::move(metadata),
        .detectionText = std::move(detection),
        .visibleANSIText = std::move(visible),
    };
}

} // namespace velquin
