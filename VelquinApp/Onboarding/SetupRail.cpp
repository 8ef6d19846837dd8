/*
 * Draws the wizard's side column from the model's state. The constructor builds one row widget for
 * each step and one value label for each summary line, and keeps both in order in m_rows and
 * m_heldValues. The model's changed signal runs refresh, which works out the rows through row and
 * the summary through held, then writes them into the existing widgets. Both of those functions
 * are static and take plain values, so the look of a row can be worked out without a widget.
 */
#include "VelquinApp/Onboarding/SetupRail.h"

#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velquin {

namespace {

QString qt(const std::string &text) { return QString::fromStdString(text); }

// Used for object names such as setupRailStep.hookups, apart from the label the user sees, which
// is "Agent hookups" for that step.
const char *stepName(SetupStep step)
{
    switch (step) {
    case SetupStep::welcome: return "welcome";
    case SetupStep::herdr: return "herdr";
    case SetupStep::hookups: return "hookups";
    case SetupStep::notifications: return "notifications";
    case SetupStep::login: return "login";
    case SetupStep::test: return "test";
    }
    return "step";
}

// One step of the rail: a marker circle, the label, and "optional" at the trailing edge.
class RailRow : public QWidget {
public:
    explicit RailRow(QWidget *parent) : QWidget(parent)
    {
        auto *line = new QHBoxLayout(this);
        // The circle is painted, not laid out, so the left margin reserves its place: 8 before it,
        // 18 for its width and 10 after it put the label at 36.
        line->setContentsMargins(8 + 18 + 10, 7, 8, 7);
        line->setSpacing(10);
        m_label = OB::label(QString(), OB::font(12.5), OB::text2(), false, this);
        line->addWidget(m_label, 1, Qt::AlignVCenter);
        m_optional = OB::label(QStringLiteral("optional"), OB::font(10.5), OB::text3(), false, this);
        line->addWidget(m_optional, 0, Qt::AlignVCenter);
        // The circle's 18 plus the margins of 7 above and below, so a low line of text can't make
        // the row too short for the circle.
        setMinimumHeight(18 + 14);
    }

    void display(const SetupRailRow &row)
    {
        m_row = row;
        m_label->setText(qt(row.label));
        OB::setForeground(m_label, row.labelColour);
        m_optional->setVisible(row.optional);
        setAccessibleName(qt(row.label));
        // The highlight, circle and glyph are painted from m_row and belong to no child widget, so
        // the row itself has to be repainted.
        update();
    }
    const SetupRailRow &row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_row.highlighted)
            OB::paintRounded(painter, QRectF(rect()), 8, VadozPalette::selected(), Qt::transparent);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centred in the row's height: a row 32 high puts the circle's top at 7.
        const QRectF circle(8, (height() - 18) / 2.0, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_row.circleFill);
        painter.drawEllipse(circle);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_row.ringColour, 1.5));
        // The pen is 1.5 wide and centred on the outline, so moving the outline in by half of that
        // keeps the whole ring within the 18 pixel circle.
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        painter.setFont(OB::font(10, QFont::ExtraBold, OB::Design::rounded));
        painter.setPen(m_row.glyphColour);
        painter.drawText(circle, Qt::AlignCenter, qt(m_row.glyph));
    }

private:
    QLabel *m_label;
    QLabel *m_optional;
    // What display() was last given; paintEvent and shownRow read it.
    SetupRailRow m_row;
};

// The outlined summary box at the foot of the rail.
class HeldBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        OB::paintRounded(painter, QRectF(rect()), 10, Qt::transparent, VadozPalette::hairline());
    }
};

} // namespace

std::string SetupRail::label(SetupStep step)
{
    switch (step) {
    case SetupStep::welcome: return "Welcome";
    case SetupStep::herdr: return "herdr";
    case SetupStep::hookups: return "Agent hookups";
    case SetupStep::notifications: return "Notifications";
    case SetupStep::login: return "Launch at login";
    case SetupStep::test: return "Test alert";
    }
    return {};
}

SetupRailRow SetupRail::row(SetupStep step, StepMark mark)
{
    SetupRailRow row;
    row.step = step;
    row.label = label(step);
    row.optional = isOptional(step);
    row.highlighted = mark == StepMark::current;
    row.labelColour = mark == StepMark::current ? OB::text() : OB::text2();
    // The done mark alone replaces this with a solid fill; the other marks show just a ring.
    row.circleFill = Qt::transparent;
    // The number is the raw value, so herdr, in the second row, shows 1 and test shows 5, while
    // welcome has a bullet in place of 0. The done, warn and skip marks use their own sign
    // instead.
    const std::string number = step == SetupStep::welcome ? "\u2022" : std::to_string(rawValue(step));
    switch (mark) {
    case StepMark::done:
        row.glyph = "\u2713";
        row.glyphColour = QColor::fromRgbF(0.06f, 0.10f, 0.07f);
        row.circleFill = VadozPalette::done();
        row.ringColour = VadozPalette::done();
        break;
    case StepMark::warn:
        row.glyph = "!";
        row.glyphColour = VadozPalette::blocked();
        row.ringColour = VadozPalette::blocked();
        break;
    case StepMark::skip:
        row.glyph = "\u2013";
        row.glyphColour = OB::text3();
        row.ringColour = VadozPalette::hairline();
        break;
    case StepMark::current:
        row.glyph = number;
        row.glyphColour = OB::text();
        row.ringColour = OB::text();
        break;
    case StepMark::todo:
        row.glyph = number;
        row.glyphColour = OB::text();
        row.ringColour = VadozPalette::hairline();
        break;
    }
    return row;
}

std::vector<std::pair<std::string, std::string>>
SetupRail::held(const std::string &notifications, LoginItemStatus login, const PiExtensionInstalling::Status &extension)
{
    // Stands for unavailable as well as off.
    std::string loginText = "Off";
    if (login == LoginItemStatus::on)
        loginText = "On";
    else if (login == LoginItemStatus::requiresApproval)
        loginText = "Needs approval";
    // The files Velquin wrote for others to read: the pi extension and the autostart entry.
    const int written = (extension.kind == PiExtensionInstalling::Status::Kind::installed ? 1 : 0) +
                        (login == LoginItemStatus::on ? 1 : 0);
    // The order of these lines must not vary between calls, because refresh pairs values with
    // labels by position. With the extension installed and the login item on, the last line reads
    // 2; an item still waiting for approval is not counted.
    return {{"Assistive control", "not used"},
            {"Notifications", notifications},
            {"Autostart entry", loginText},
            {"Files written", std::to_string(written)}};
}

SetupRail::SetupRail(OnboardingModel &model, QWidget *parent) : QWidget(parent), m_model(&model)
{
    setObjectName(QStringLiteral("setupRail"));
    setFixedWidth(railWidth);
    // Qt does not fill a child widget's background by default, so without this the Window colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, OB::rail());
    setPalette(palette);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 18, 14, 18);
    stack->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(4, 0, 4, 18);
    head->setSpacing(9);
    head->addWidget(new OBAppMark(26, this), 0, Qt::AlignVCenter);
    head->addWidget(
        OB::label(QStringLiteral("Velquin"), OB::font(14, QFont::Bold, OB::Design::rounded), OB::text(), false, this),
        1, Qt::AlignVCenter);
    stack->addLayout(head);

    for (const SetupStep step : allSetupSteps) {
        auto *rowView = new RailRow(this);
        rowView->setObjectName(QStringLiteral("setupRailStep.") + QString::fromLatin1(stepName(step)));
        stack->addWidget(rowView);
        // Rows are added in the order of allSetupSteps, where a step's position equals its raw
        // value. refresh and shownRow both index by that.
        m_rows.push_back(rowView);
    }
    // Takes the spare height, which keeps the summary box at the foot.
    stack->addStretch(1);

    auto *box = new HeldBox(this);
    box->setObjectName(QStringLiteral("setupRailHolds"));
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(11, 10, 11, 10);
    lines->setSpacing(2);
    QLabel *heading = OB::label(QStringLiteral("THIS APP HOLDS"), OB::font(11, QFont::Bold, OB::Design::rounded, 0.6),
                                OB::text(), false, box);
    heading->setContentsMargins(0, 0, 0, 2);
    lines->addWidget(heading);
    // Called here for the names and the number of lines; the values it returns for these
    // placeholder arguments are dropped, and refresh() fills the labels.
    for (const auto &[name, value] : held("", LoginItemStatus::off, PiExtensionInstalling::Status())) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(OB::label(qt(name), OB::font(11.5), OB::text2(), false, box), 1);
        QLabel *valueLabel = OB::label(QString(), OB::font(11.5), OB::text(), false, box);
        valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        valueLabel->setObjectName(QStringLiteral("setupRailHeld.") + qt(name));
        line->addWidget(valueLabel, 0);
        lines->addLayout(line);
        m_heldValues.push_back(valueLabel);
    }
    stack->addWidget(box);

    connect(&model, &OnboardingModel::changed, this, &SetupRail::refresh);
    // The signal reports later changes, so the first fill is done by hand, once the rows and value
    // labels exist.
    refresh();
}

SetupRailRow SetupRail::shownRow(SetupStep step) const
{
    // The cast holds because the constructor puts nothing but RailRow objects in m_rows. The
    // vector is declared with QWidget since RailRow is local to this source file.
    return static_cast<const RailRow *>(m_rows.at(static_cast<std::size_t>(rawValue(step))))->row();
}

void SetupRail::refresh()
{
    // Null once the model has been destroyed; the rail then keeps what it last showed.
    if (!m_model)
        return;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const SetupStep step = allSetupSteps[i];
        static_cast<RailRow *>(m_rows[i])->display(row(step, m_model->mark(step)));
    }
    const auto lines = held(m_model->heldNotifications(), m_model->login(), m_model->extensionStatus());
    for (std::size_t i = 0; i < lines.size() && i < m_heldValues.size(); ++i)
        m_heldValues[i]->setText(qt(lines[i].second));
}

} // namespace velquin
