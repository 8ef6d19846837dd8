#include "VelquinApp/WidgetKit/DarkWindowPalette.h"

#include "VelquinApp/WidgetKit/VadozPalette.h"

namespace velquin {

QPalette darkWindowPalette(QPalette palette)
{
    const QColor &text = VadozPalette::primaryText();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, VadozPalette::surface());
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, VadozPalette::elevated());
        palette.setColor(group, QPalette::AlternateBase, VadozPalette::hover());
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, VadozPalette::selected());
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, VadozPalette::selected());
        palette.setColor(group, QPalette::HighlightedText, text);
        palette.setColor(group, QPalette::ToolTipBase, VadozPalette::elevated());
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::PlaceholderText, VadozPalette::tertiaryText());
        palette.setColor(group, QPalette::Light, VadozPalette::hover());
        palette.setColor(group, QPalette::Midlight, VadozPalette::selected());
        palette.setColor(group, QPalette::Mid, VadozPalette::hairline());
        palette.setColor(group, QPalette::Dark, QColor(12, 11, 9));
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    return palette;
}

} // namespace velquin
