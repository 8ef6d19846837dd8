#include "VelquinApp/Onboarding/SetupStepBody.h"

#include "VelquinApp/Onboarding/OBPermission.h"
#include "VelquinApp/Onboarding/OnboardingKitCards.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/SetupHeader.h"
#include "VelquinApp/Onboarding/SetupSwitchButton.h"
#include "VelquinApp/WidgetKit/StyledRunsLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace velquin {

namespace {

QString qt(const std::string &text) { return QString::fromStdString(text); }

QFont valueFont() { return OB::font(12.5); }
QFont monoFont() { return OB::font(12, QFont::Normal, OB::Design::monospaced); }

// The grey bar a check row shows while nothing is known yet.
class PlaceholderBar : public QWidget {
public:
    explicit PlaceholderBar(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(140, 13); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        OB::paintRounded(painter, QRectF(rect()), 5, VadozPalette::selected(), Qt::transparent);
    }
};

} // namespace

SetupStepBody::SetupStepBody(OnboardingModel &model, QWidget *parent) : QWidget(parent), m_model(&model)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&model, &OnboardingModel::changed, this, &SetupStepBody::refresh);
    m_sessionsPoll.setInterval(1000);
    connect(&m_sessionsPoll, &QTimer::timeout, this, &SetupStepBody::refresh);
}

void SetupStepBody::refresh()
{
    if (!m_model)
        return;
    if (updateState() || !m_content)
        rebuild();
}

void SetupStepBody::rebuild()
{
    // The control that had the focus gets it back when the new content holds one of its name.
    QString focused;
    if (QWidget *focus = QApplication::focusWidget(); focus && m_content && m_content->isAncestorOf(focus))
        focused = focus->objectName();

    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build(column);
    m_layout->addWidget(m_content);

    if (!focused.isEmpty()) {
        if (auto *again = m_content->findChild<QWidget *>(focused))
            again->setFocus(Qt::OtherFocusReason);
    }
}

void SetupStepBody::followSessions()
{
    m_followsSessions = true;
    connect(m_model, &OnboardingModel::sessionsChanged, this, &SetupStepBody::refresh, Qt::UniqueConnection);
}

OnboardingModel *SetupStepBody::model() const { return m_model; }

void SetupStepBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_followsSessions)
        m_sessionsPoll.start();
}

void SetupStepBody::hideEvent(QHideEvent *event)
{
    m_sessionsPoll.stop();
    QWidget::hideEvent(event);
}

namespace SetupStepViews {

QWidget *header(const StepHeaderContent &content, QWidget *parent)
{
    auto *eyebrow = new OBEyebrow(
        qt(content.eyebrow), content.tag ? std::optional<QString>(qt(*content.tag)) : std::nullopt, content.required);
    auto *block = new SetupHeader(eyebrow, qt(content.title), qt(content.lede), parent);
    block->setObjectName(QStringLiteral("stepHeader"));
    return block;
}

QWidget *checkValue(const CheckValue &value)
{
    if (value.placeholder)
        return new PlaceholderBar;
    if (value.runs.size() == 1) {
        const TextRun &run = value.runs.front();
        switch (run.style) {
        case TextRun::Style::plain: return OB::label(qt(run.text), valueFont(), OB::text(), true);
        case TextRun::Style::mono: return new OBCode(qt(run.text), OB::text());
        case TextRun::Style::dim: return OB::label(qt(run.text), valueFont(), OB::text3(), true);
        }
    }
    std::vector<StyledRunsLabel::Run> runs;
    for (const TextRun &run : value.runs) {
        switch (run.style) {
        case TextRun::Style::plain: runs.push_back({qt(run.text), valueFont(), OB::text()}); break;
        case TextRun::Style::mono: runs.push_back({qt(run.text), monoFont(), OB::text()}); break;
        case TextRun::Style::dim: runs.push_back({qt(run.text), valueFont(), OB::text3()}); break;
        }
    }
    auto *label = new StyledRunsLabel;
    label->setRuns(std::move(runs));
    return label;
}

OBChecks *checks(const std::vector<CheckRowContent> &rows, QWidget *parent)
{
    auto *list = new OBChecks(parent);
    for (const CheckRowContent &row : rows)
        list->addRow(new OBCheckRow(row.icon, qt(row.key), checkValue(row.value)));
    return list;
}

QWidget *control(OnboardingModel &model, const StepControl &control, QWidget *parent)
{
    switch (control.kind) {
    case StepControl::Kind::button:
        return new OBButton(model, OBButtonState{control.action, control.label, control.buttonKind, true, false},
                            parent);
    case StepControl::Kind::hint: return new OBHint(qt(control.text), parent);
    case StepControl::Kind::code: return new OBCode(qt(control.text), OB::text3(), parent);
    case StepControl::Kind::launchSwitch: {
        auto *button = new SetupSwitchButton(qt(control.text), control.on, parent);
        button->setObjectName(QString::fromUtf8(OnboardingActions::label(control.action)));
        QPointer<OnboardingModel> target(&model);
        const OnboardingAction action = control.action;
        QObject::connect(button, &SetupSwitchButton::clicked, button, [target, action] {
            if (target)
                target->perform(action);
        });
        return button;
    }
    }
    return nullptr;
}

OBPermission *permission(OnboardingModel &model, const PermissionContent &content, QWidget *parent)
{
    std::vector<QWidget *> actions;
    for (const StepControl &action : content.actions)
        actions.push_back(control(model, action, nullptr));
    return new OBPermission({qt(content.name), qt(content.location), qt(content.badge.text), content.badge.kind,
                             qt(content.lets), qt(content.cannot), qt(content.turnOff), qt(content.without)},
                            actions, parent);
}

QWidget *cardText(const std::string &text, const QColor &colour, QWidget *parent)
{
    QLabel *label = OB::label(qt(text), OB::font(12.5), colour, true, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QWidget *padded(QWidget *child, int top, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, top, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    return frame;
}

} // namespace SetupStepViews

} // namespace velquin
