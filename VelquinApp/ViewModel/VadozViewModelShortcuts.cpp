#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

std::optional<std::string> VadozViewModel::localShortcutKeys(AppShortcutID shortcut) const
{
    if (!m_settings)
        return std::nullopt;
    return m_settings->localKeyboardShortcut(shortcut);
}

std::optional<std::string> VadozViewModel::shortcutLabel(AppShortcutID shortcut) const
{
    if (!m_settings)
        return std::nullopt;
    return m_settings->shortcutLabel(shortcut);
}

std::optional<std::string> VadozViewModel::choiceShortcutLabel(std::int64_t choiceIndex) const
{
    const auto shortcut = appShortcutForPick(choiceIndex);
    if (!shortcut)
        return std::nullopt;
    return shortcutLabel(*shortcut);
}

std::optional<std::string> VadozViewModel::sendTaskShortcutLabel() const
{
    return shortcutLabel(AppShortcutID::sendTask);
}

std::optional<std::string> VadozViewModel::sendTaskKeySequence() const
{
    return localShortcutKeys(AppShortcutID::sendTask);
}

} // namespace velquin
