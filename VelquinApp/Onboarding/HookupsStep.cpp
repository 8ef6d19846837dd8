/*
 * Turns what the onboarding model knows about the pi extension and herdr's integrations into
 * widgets. updateState copies the model's answers into a plain input, lets hookupsStepState work
 * out the texts and choices, and keeps the result in m_state when it differs. build and card then
 * create widgets from m_state alone, apart from the model that the controls need, so updateState
 * has to run before them. Showing the step also asks the model to follow pi's folder, and hiding
 * it ends that.
 */
#include "VelquinApp/Onboarding/HookupsStep.h"

#include "VelquinApp/Onboarding/OBPermission.h"
#include "VelquinApp/Onboarding/OnboardingDocumentViewer.h"
#include "VelquinApp/Onboarding/OnboardingKitCards.h"
#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace velquin {

namespace {

// Reads the bytes as UTF-8, which texts with a middle dot in them rely on.
QString qt(const std::string &text) { return QString::fromStdString(text); }

// "5 Mar" in the desktop's language.
std::string dayText(TimePoint when)
{
    // Fractions of a second are dropped. The date is then taken in local time, so a change shortly
    // after midnight shows the user's day, not the UTC one.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const QDate day = QDateTime::fromSecsSinceEpoch(seconds).date();
    return QLocale().toString(day, QStringLiteral("d MMM")).toStdString();
}

} // namespace

HookupsStep::HookupsStep(OnboardingModel &model, QWidget *parent)
    : SetupStepBody(model, parent), m_viewer(new OnboardingDocumentViewer(model, this))
{
    setObjectName(QStringLiteral("HookupsStep"));
    // Runs in this constructor's body because virtual calls made while the base is being
    // constructed would not reach this class's overrides.
    refresh();
}

void HookupsStep::showEvent(QShowEvent *event)
{
    SetupStepBody::showEvent(event);
    if (OnboardingModel *m = model())
        m->followPiFolder(this, true);
}

// Undoes showEvent in reverse order: the following ends first, then the base handles the event.
void HookupsStep::hideEvent(QHideEvent *event)
{
    if (OnboardingModel *m = model())
        m->followPiFolder(this, false);
    SetupStepBody::hideEvent(event);
}

// Returns true when the step's content changed. The first call finds m_state default-constructed
// with empty header texts, so it reports a change.
bool HookupsStep::updateState()
{
    OnboardingModel *m = model();
    HookupsStepInput input;
    input.status = m->extensionStatus();
    input.error = m->extensionError();
    const std::optional<PiExtensionInstalling::Plan> plan = m->extensionPlan();
    input.hasInstaller = plan.has_value();
    // Without a plan, input.plan keeps its defaults and hasInstaller tells the state's code not to
    // read it.
    if (plan)
        input.plan = *plan;
    input.bundledPath = m->extensionSourcePath();
    input.integrations = m->integrations();
    input.integrationsFailure = m->integrationsFailure();
    input.abbreviatingHome = [m](const std::string &path) { return m->abbreviatingHome(path); };
    input.dayText = &dayText;
    HookupsStepState state = hookupsStepState(input);
    if (state == m_state)
        return false;
    m_state = std::move(state);
    return true;
}

void HookupsStep::build(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    column->addWidget(SetupStepViews::header(m_state.header, content));
    column->addWidget(card(m_state.card));
    column->addWidget(new OBSection(qt(m_state.integrationsHeading), content));
    auto *rows = new OBRows(content);
    rows->setObjectName(QStringLiteral("herdrIntegrations"));
    // A badge wins over a code, and with neither the row has no trailing widget. A current
    // integration gets its badge, while the joined row of uninstalled ones gets nothing.
    for (const IntegrationRowContent &row : m_state.integrations) {
        QWidget *trailing = nullptr;
        if (row.badge)
            trailing = new OBBadge(qt(row.badge->text), row.badge->kind);
        else if (row.code) {
            auto *code = new OBCode(qt(*row.code), OB::text2());
            // A command keeps its one line; the subtitle beside it wraps instead.
            code->setWordWrap(false);
            trailing = code;
        }
        QLabel *title =
            OB::label(qt(row.title), OB::font(13, QFont::DemiBold), row.dimTitle ? OB::text2() : OB::text(), true);
        rows->addRow(new OBRow(title, qt(row.subtitle), false, trailing));
    }
    column->addWidget(rows);
}

// Content with a permission block becomes that block alone, and the title, text and buttons are
// not read. Other kinds are put together from their optional parts.
QWidget *HookupsStep::card(const ExtensionCardContent &content)
{
    OnboardingModel &m = *model();
    if (content.permission) {
        // No parent is given here: build adds the returned widget to the column, whose layout
        // gives it one.
        OBPermission *block = SetupStepViews::permission(m, *content.permission, nullptr);
        block->setObjectName(QStringLiteral("extensionCard"));
        return block;
    }
    auto *card = new OBCard(content.tone);
    card->setObjectName(QStringLiteral("extensionCard"));
    std::optional<OBCardTitle::Badge> badge;
    if (content.badge)
        badge = OBCardTitle::Badge{qt(content.badge->text), content.badge->kind};
    card->addWidget(new OBCardTitle(qt(content.title), badge));
    card->addWidget(SetupStepViews::cardText(content.text, OB::text2(), card));
    if (content.warning)
        card->addWidget(SetupStepViews::cardText(*content.warning, VadozPalette::working(), card));
    if (content.kind == ExtensionCardContent::Kind::writeFailure)
        card->addWidget(
            SetupStepViews::padded(new OBMono(qt(content.command), OnboardingAction::copyManualCommand, m), 2, card));
    if (!content.buttons.empty()) {
        auto *buttons = new QWidget;
        auto *line = new QHBoxLayout(buttons);
        line->setContentsMargins(0, 2, 0, 0);
        line->setSpacing(8);
        for (const StepControl &button : content.buttons)
            line->addWidget(SetupStepViews::control(m, button, buttons), 0, Qt::AlignVCenter);
        // The stretch takes the spare width, which keeps the buttons together at the leading edge.
        line->addStretch(1);
        card->addWidget(buttons);
    }
    return card;
}

} // namespace velquin
