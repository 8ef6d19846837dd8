#pragma once

#include "VelquinApp/Shell/ResourceBundle.h"

#include <QUrl>

#include <optional>
#include <string_view>

namespace velquin {

// The pi extension file the setup wizard installs into pi's extensions folder.
namespace VelquinPiExtension {

inline constexpr std::string_view resourceBundleName = "Velquin_VelquinPiExtension.bundle";
inline constexpr std::string_view fileName = "velquin-signal.ts";

// The file URL of the shipped extension file, or none when no bundle found holds it. Looks afresh
// on every call and does not read the file.
std::optional<QUrl> url();
std::optional<QUrl> url(const ResourceBundle::Locations &locations);

} // namespace VelquinPiExtension

} // namespace velquin
