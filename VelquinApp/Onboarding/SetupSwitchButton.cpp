#include "VelquinApp/Onboarding/SetupSwitchButton.h"

#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace velquin {

SetupSwitchButton::SetupSwitchButton(const QString &label, bool on, QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(label);
    setAccessibleName(label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 3, 3);
    row->setSpacing(8);
    if (!label.isEmpty()) {
        m_label = OB::label(label, OB::font(12), OB::text(), false, this);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_label, 0, Qt::AlignVCenter);
    }
    m_switch = new OBSwitch(on, this);
    m_switch->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

bool SetupSwitchButton::isOn() const { return m_switch->isOn(); }

QSize SetupSwitchButton::sizeHint() const { return layout()->sizeHint(); }

void SetupSwitchButton::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    // No chrome of its own: only a quiet ring while the keyboard is on it.
    QPainter painter(this);
    OB::paintRounded(painter, QRectF(rect()), 6, Qt::transparent, OB::text3());
}

} // namespace velquin
