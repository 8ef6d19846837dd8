#include "VelquinApp/Onboarding/SetupHeader.h"

#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velquin {

SetupHeader::SetupHeader(OBEyebrow *eyebrow, const QString &title, const QString &lede, QWidget *parent)
    : QWidget(parent), m_eyebrow(eyebrow)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_eyebrow->setParent(this);
    stack->addWidget(m_eyebrow);
    m_title = OB::label(title, OB::font(22, QFont::Bold, OB::Design::rounded), OB::text(), true, this);
    m_title->setContentsMargins(0, 6, 0, 6);
    stack->addWidget(m_title);
    m_lede = OB::label(lede, OB::font(13.5), OB::text2(), true, this);
    m_lede->setContentsMargins(0, 0, 0, 16);
    m_lede->setMaximumWidth(ledeWidth);
    // A vertical stack asks a wrapping label for its height at the stack's whole width, even when
    // the label is narrower, and a lede that wraps once more there loses its last line. A row gives
    // the label its capped width first and asks for its height at that width.
    auto *ledeRow = new QHBoxLayout;
    ledeRow->setContentsMargins(0, 0, 0, 0);
    ledeRow->setSpacing(0);
    ledeRow->addWidget(m_lede, 1);
    ledeRow->addStretch(0);
    stack->addLayout(ledeRow);
}

} // namespace velquin
