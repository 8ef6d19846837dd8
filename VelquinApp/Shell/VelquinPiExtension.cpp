#include "VelquinApp/Shell/VelquinPiExtension.h"

namespace velquin::VelquinPiExtension {

std::optional<QUrl> url() { return url(ResourceBundle::Locations::current()); }

std::optional<QUrl> url(const ResourceBundle::Locations &locations)
{
    const std::optional<std::filesystem::path> file = ResourceBundle::resource(resourceBundleName, fileName, locations);
    if (!file)
        return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(file->string()));
}

} // namespace velquin::VelquinPiExtension
