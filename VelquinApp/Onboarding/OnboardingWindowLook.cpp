#include "VelquinApp/Onboarding/OnboardingWindowLook.h"

#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

namespace velquin {

QPalette onboardingDarkPalette(QPalette palette)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, VadozPalette::surface());
        palette.setColor(group, QPalette::WindowText, OB::text());
        palette.setColor(group, QPalette::Base, VadozPalette::elevated());
        palette.setColor(group, QPalette::AlternateBase, VadozPalette::hover());
        palette.setColor(group, QPalette::Text, OB::text());
        palette.setColor(group, QPalette::Button, VadozPalette::selected());
        palette.setColor(group, QPalette::ButtonText, OB::text());
        palette.setColor(group, QPalette::Highlight, VadozPalette::selected());
        palette.setColor(group, QPalette::HighlightedText, OB::text());
        palette.setColor(group, QPalette::ToolTipBase, VadozPalette::elevated());
        palette.setColor(group, QPalette::ToolTipText, OB::text());
        palette.setColor(group, QPalette::PlaceholderText, OB::text3());
        palette.setColor(group, QPalette::Light, VadozPalette::hover());
        palette.setColor(group, QPalette::Midlight, VadozPalette::selected());
        palette.setColor(group, QPalette::Mid, VadozPalette::hairline());
        palette.setColor(group, QPalette::Dark, OB::mono());
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    return palette;
}

} // namespace velquin
