#include "VelquinApp/Onboarding/OnboardingKitCards.h"

#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velquin {

namespace {

QFont checkValueFont() { return OB::font(12.5); }

// Pushes `label` down so its first baseline meets one set in `reference`.
void alignFirstBaseline(QLabel *label, const QFont &reference)
{
    const int lower = QFontMetrics(reference).ascent() - QFontMetrics(label->font()).ascent();
    label->setContentsMargins(0, std::max(0, lower), 0, 0);
}

bool currentChecks(OnboardingModel &model) { return model.settings() && model.settings()->automaticUpdateChecks(); }

} // namespace

// --- OBCard ---------------------------------------------------------------------------------------

OBCard::OBCard(OBTone tone, QWidget *parent) : QWidget(parent), m_tone(tone)
{
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(16, 14, 16, 14);
    m_content->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void OBCard::addWidget(QWidget *widget) { m_content->addWidget(widget); }

void OBCard::setTone(OBTone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

void OBCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const OBToneLook look = toneLook(m_tone);
    OB::paintRounded(painter, QRectF(rect()), 11, look.fill, look.outline);
}

// --- OBCheckRow -----------------------------------------------------------------------------------

OBCheckRow::OBCheckRow(const OBCheckIcon &icon, const QString &key, QWidget *value, QWidget *parent)
    : QWidget(parent), m_value(value)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(10);

    const OBCheckMark mark = checkMark(icon);
    m_mark = OB::label(mark.glyph, OB::font(12, QFont::ExtraBold, OB::Design::rounded), mark.colour, false, this);
    m_mark->setFixedWidth(22);
    m_mark->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(m_mark, 0, Qt::AlignTop);

    m_key = OB::label(key, checkValueFont(), OB::text2(), true, this);
    m_key->setFixedWidth(150);
    row->addWidget(m_key, 0, Qt::AlignTop);

    value->setParent(this);
    if (auto *label = qobject_cast<QLabel *>(value))
        alignFirstBaseline(label, m_key->font());
    row->addWidget(value, 1, Qt::AlignTop);
    alignFirstBaseline(m_mark, m_key->font());
}

OBCheckRow::OBCheckRow(const OBCheckIcon &icon, const QString &key, const QString &value, QWidget *parent)
    : OBCheckRow(icon, key, OB::label(value, checkValueFont(), OB::text(), true), parent)
{
}

// --- OBChecks -------------------------------------------------------------------------------------

OBChecks::OBChecks(QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void OBChecks::addRow(QWidget *row)
{
    if (m_rows > 0)
        m_layout->addWidget(new OBRule(Qt::Horizontal, OB::rowRule(), this));
    m_layout->addWidget(row);
    ++m_rows;
}

// --- OBUpdateChecksRow ----------------------------------------------------------------------------

std::pair<QString, OBBadgeKind> OBUpdateChecksRow::badgeFor(bool automaticChecks)
{
    return automaticChecks ? std::pair{QStringLiteral("On"), OBBadgeKind::on}
                           : std::pair{QStringLiteral("Off"), OBBadgeKind::off};
}

OBUpdateChecksRow::OBUpdateChecksRow(OnboardingModel &model, QWidget *parent)
    : OBRow(model.updateChecksAvailable() ? QStringLiteral("GitHub update checks") : QStringLiteral("Update checks"),
            model.updateChecksAvailable()
                ? QStringLiteral("Automatic, unauthenticated checks. No account or analytics.")
                : QStringLiteral("Update checks are not available in this build. Velquin fetches nothing."),
            false, trailing(model), parent)
{
    m_badge = findChild<OBBadge *>();
    Settings *settings = model.settings();
    if (!settings || !model.updateChecksAvailable())
        return;
    connect(settings, &Settings::automaticUpdateChecksChanged, this, [this, settings] {
        const auto [text, kind] = badgeFor(settings->automaticUpdateChecks());
        m_badge->setContent(text, kind);
    });
}

QWidget *OBUpdateChecksRow::trailing(OnboardingModel &model)
{
    auto *trailing = new QWidget;
    auto *line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const auto [text, kind] = badgeFor(model.updateChecksAvailable() && currentChecks(model));
    line->addWidget(new OBBadge(text, kind, trailing), 0, Qt::AlignVCenter);
    if (!model.updateChecksAvailable())
        return trailing;
    line->addWidget(new OBButton(model,
                                 OBButtonState{OnboardingAction::openSettings, std::string("Settings \u2192 Updates"),
                                               OBButtonKind::ghost, true, false},
                                 trailing),
                    0, Qt::AlignVCenter);
    return trailing;
}

} // namespace velquin
