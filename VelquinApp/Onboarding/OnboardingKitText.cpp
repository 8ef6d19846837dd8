/*
 * Implements the text-bearing widgets of the onboarding screens: headings, hints, badges, code and
 * the buttons that run actions. Labels get their text, font and colour once in the constructor,
 * while badges and buttons can change later and then recompute their size and repaint. Both of
 * those paint themselves from a look chosen by their kind, and their size hints measure the same
 * text and font that the painting uses. A button's click goes to the model with whatever action
 * its current state holds.
 */
#include "VelquinApp/Onboarding/OnboardingKitText.h"

#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/WidgetKit/ColourDot.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QPainter>

namespace velquin {

namespace {

QString qt(const std::string &text) { return QString::fromStdString(text); }

QFont eyebrowFont() { return OB::font(11, QFont::Bold, OB::Design::rounded, 0.8); }
QFont badgeFont() { return OB::font(10, QFont::ExtraBold, OB::Design::rounded, 0.6); }
QFont buttonFont(bool small) { return OB::font(small ? 12 : 13, QFont::DemiBold); }

constexpr int badgePaddingX = 8;
constexpr int badgePaddingY = 3;

} // namespace

// --- OBEyebrow ------------------------------------------------------------------------------------

OBEyebrow::OBEyebrow(const QString &text, std::optional<QString> tag, bool required, QWidget *parent)
    : StyledRunsLabel(parent)
{
    setRuns(runsFor(text, tag, required));
}

// Gives one run without a tag and three with one: "Setup" tagged "required" becomes "SETUP", a
// separating dot and "REQUIRED". The required flag affects only the tag's colour, so it has no
// effect when there is no tag.
std::vector<StyledRunsLabel::Run> OBEyebrow::runsFor(const QString &text, const std::optional<QString> &tag,
                                                     bool required)
{
    const QFont font = eyebrowFont();
    std::vector<Run> runs{{text.toUpper(), font, OB::text3()}};
    if (tag) {
        runs.push_back({QStringLiteral(" \u00B7 "), font, OB::text3()});
        runs.push_back({tag->toUpper(), font, required ? VadozPalette::working() : OB::text2()});
    }
    return runs;
}

// --- OBHint ---------------------------------------------------------------------------------------

OBHint::OBHint(const QString &text, QWidget *parent) : QLabel(parent)
{
    PlainTextLabel::setText(this, text);
    setFont(OB::font(11.5));
    OB::setForeground(this, OB::text3());
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// --- OBBadge --------------------------------------------------------------------------------------

OBBadge::OBBadge(const QString &text, OBBadgeKind kind, QWidget *parent) : QWidget(parent), m_text(text), m_kind(kind)
{
    setFont(badgeFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The text is painted by hand rather than held by a label, so assistive tools learn it from
    // the accessible name. setContent has to keep that name in step.
    setAccessibleName(text);
}

void OBBadge::setContent(const QString &text, OBBadgeKind kind)
{
    if (text == m_text && kind == m_kind)
        return;
    m_text = text;
    m_kind = kind;
    setAccessibleName(text);
    // The badge's width depends on its text, so the layout must ask for the size hint again;
    // update() alone would repaint at the old size.
    updateGeometry();
    update();
}

QSize OBBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Padding counts on both sides: text 40 wide and 12 high gives 40 + 16 = 56 by 12 + 6 = 18.
    return {metrics.horizontalAdvance(shownText()) + 2 * badgePaddingX, metrics.height() + 2 * badgePaddingY};
}

void OBBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const OBBadgeLook look = badgeLook(m_kind);
    const QRectF frame(rect());
    // A radius of half the height makes the ends full half circles, whatever the font size.
    OB::paintRounded(painter, frame, frame.height() / 2, look.fill, look.outline);
    painter.setFont(font());
    painter.setPen(look.text);
    painter.drawText(rect(), Qt::AlignCenter, shownText());
}

// --- OBCardTitle ----------------------------------------------------------------------------------

OBCardTitle::OBCardTitle(const QString &text, std::optional<Badge> badge, std::optional<QColor> dot, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (dot)
        row->addWidget(new ColourDot(8, *dot, this), 0, Qt::AlignVCenter);
    // No colour of its own: the title takes its surroundings' foreground.
    m_title = PlainTextLabel::make(text, this);
    m_title->setFont(OB::font(13, QFont::Bold, OB::Design::rounded));
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    if (badge) {
        m_badge = new OBBadge(badge->first, badge->second, this);
        row->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, keeping dot, title and badge together at the left.
    row->addStretch(1);
}

// --- OBCode ---------------------------------------------------------------------------------------

OBCode::OBCode(const QString &text, const QColor &colour, QWidget *parent) : QLabel(parent)
{
    PlainTextLabel::setText(this, text);
    setFont(OB::font(12, QFont::Normal, OB::Design::monospaced));
    OB::setForeground(this, colour);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// --- OBButton -------------------------------------------------------------------------------------

std::string OBButtonState::title() const { return label ? *label : std::string(OnboardingActions::label(action)); }

OBButton::OBButton(OnboardingModel &model, OBButtonState state, QWidget *parent)
    : QPushButton(parent), m_model(&model), m_state(std::move(state))
{
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Return is routed by the window to its one default button, never by Qt's auto-default.
    setAutoDefault(false);
    // The state is read at the time of the click, so setState can change the action without
    // reconnecting. The disabled test also covers a click signal that arrives while the state
    // forbids it.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_model && !m_state.disabled)
            m_model->perform(m_state.action);
    });
    apply();
}

// No label is given, so the title comes from the action.
OBButton::OBButton(OnboardingModel &model, OnboardingAction action, OBButtonKind kind, QWidget *parent)
    : OBButton(model, OBButtonState{action, std::nullopt, kind, false, false}, parent)
{
}

void OBButton::setState(OBButtonState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    apply();
}

// Copies the state into the widget's properties; it must run after each change of m_state, since
// painting and sizing read the text and font from the widget.
void OBButton::apply()
{
    // The object name follows the action, not the shown title, so a custom label does not change
    // the name the button is found by.
    setObjectName(QString::fromUtf8(OnboardingActions::label(m_state.action)));
    setText(qt(m_state.title()));
    setFont(buttonFont(m_state.small));
    setEnabled(!m_state.disabled);
    updateGeometry();
    update();
}

// For text 50 wide and 14 high this gives 78 x 26, or 70 x 22 for the same measurements in a small
// button.
QSize OBButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int paddingX = m_state.small ? 10 : 14;
    const int paddingY = m_state.small ? 4 : 6;
    return {metrics.horizontalAdvance(text()) + 2 * paddingX, metrics.height() + 2 * paddingY};
}

void OBButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The opacity applies to everything drawn afterwards, so fill, outline and text fade together
    // when disabled.
    painter.setOpacity(m_state.disabled ? 0.4 : 1.0);
    const OBButtonLook look = buttonLook(m_state.kind);
    OB::paintRounded(painter, QRectF(rect()), 7, look.fill, look.outline);
    if (hasFocus()) {
        // Keyboard users see where Tab has gone; the kit draws no other state.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VadozPalette::withOpacity(look.label, 0.55), 1));
        painter.setBrush(Qt::NoBrush);
        // The focus ring sits 2.5 pixels inside the edge, clear of the button's own outline, and
        // takes the label's colour so that it contrasts with the fill.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 5, 5);
    }
    painter.setFont(font());
    painter.setPen(look.label);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace velquin
