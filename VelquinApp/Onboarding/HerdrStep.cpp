/*
 * Draws the herdr step of the wizard from a computed state and writes the session switches back to
 * the model. updateState() gathers what the step needs from the model, lets herdrStepState() turn
 * it into plain content and keeps the result in m_state; build() and extra() then make widgets
 * from m_state alone. A click on a switch goes through toggle() to the model and does not touch
 * m_state, so the change comes back through a later updateState().
 */
#include "VelquinApp/Onboarding/HerdrStep.h"

#include "HerdrClient/Support/Text/DisplayText.h"
#include "VelquinApp/Onboarding/OnboardingKitCards.h"
#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/SetupSwitchButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velquin {

namespace {

QString qt(const std::string &text) { return QString::fromStdString(text); }

} // namespace

HerdrStep::HerdrStep(OnboardingModel &model, QWidget *parent) : SetupStepBody(model, parent)
{
    setObjectName(QStringLiteral("HerdrStep"));
    // "Agents visible" and the picker's summaries follow the sessions as they connect.
    followSessions();
    // Called here rather than left to the base constructor: only now is m_state constructed and do
    // virtual calls reach the overrides of this class.
    refresh();
}

QString HerdrStep::sessionSwitchName(const std::string &session) { return "Watch session " + qt(session); }

// Returns whether anything to be shown has changed. An equal state leaves m_state untouched, so
// repeated session updates with the same content can be told from real changes.
bool HerdrStep::updateState()
{
    OnboardingModel *m = model();
    HerdrStepInput input;
    input.herdr = m->herdr();
    input.watchedSessions = m->watchedSessions();
    input.showsSessionPicker = m->showsSessionPicker();
    input.offersSkip = m->offersHerdrSkip();
    // Both callbacks hold the bare model pointer. That is enough because herdrStepState() calls
    // them before it returns and stores only their results.
    input.agentSummary = [m](const std::optional<std::string> &name) { return m->agentSummary(name); };
    input.abbreviatingHome = [m](const std::string &path) { return m->abbreviatingHome(path); };
    HerdrStepState state = herdrStepState(input);
    if (state == m_state)
        return false;
    m_state = std::move(state);
    return true;
}

void HerdrStep::build(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    column->addWidget(SetupStepViews::header(m_state.header, content));
    auto *card = new OBCard(OBTone::plain, content);
    card->setObjectName(QStringLiteral("herdrChecks"));
    card->addWidget(SetupStepViews::checks(m_state.checks, card));
    column->addWidget(card);
    // extra() gives null when there is no block, and then no padding is added either.
    if (QWidget *block = extra(m_state.extra))
        column->addWidget(SetupStepViews::padded(block, 12, content));
    if (m_state.skipHint)
        column->addWidget(SetupStepViews::padded(new OBHint(qt(*m_state.skipHint)), 12, content));
}

// Makes the widget for the block under the checks, or null for none. The outer widget has no
// parent yet; build() hands it on to be placed in the column.
QWidget *HerdrStep::extra(const HerdrStepExtra &block)
{
    switch (block.kind) {
    case HerdrStepExtra::Kind::none: return nullptr;
    case HerdrStepExtra::Kind::installGuide: {
        auto *card = new OBCard(OBTone::plain);
        card->setObjectName(QStringLiteral("installHerdr"));
        card->addWidget(new OBCardTitle(qt(block.title)));
        card->addWidget(SetupStepViews::cardText(block.text, OB::text2(), card));
        // The guide may come without an action, in which case the card is text only.
        if (block.action) {
            auto *button =
                new OBButton(*model(), OBButtonState{*block.action, std::nullopt, OBButtonKind::normal, true, false});
            card->addWidget(SetupStepViews::padded(button, 2, card));
        }
        return card;
    }
    // The action is dereferenced unchecked: herdrStepState() sets one whenever it chooses
    // startCommand, and that pairing must be kept.
    case HerdrStepExtra::Kind::startCommand: return new OBMono(qt(block.command), *block.action, *model());
    case HerdrStepExtra::Kind::updateHerdr: {
        auto *card = new OBCard(OBTone::amber);
        card->setObjectName(QStringLiteral("updateHerdr"));
        card->addWidget(new OBCardTitle(qt(block.title)));
        card->addWidget(SetupStepViews::cardText(block.text, OB::text2(), card));
        return card;
    }
    case HerdrStepExtra::Kind::sessionPicker: {
        auto *rows = new OBRows;
        rows->setObjectName(QStringLiteral("sessionPicker"));
        for (const SessionPickerRow &session : block.sessions) {
            auto *trailing = new QWidget;
            auto *line = new QHBoxLayout(trailing);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(12);
            line->addWidget(OB::label(qt(session.summary), OB::font(11.5), OB::text3(), false, trailing), 0,
                            Qt::AlignVCenter);
            auto *watch = new SetupSwitchButton(QString(), session.watched, trailing);
            // The object name and the toggle use the session's raw name, which is the key in the
            // watched set. The accessible name and the row title use the form prepared for
            // display, which may differ and must not be written back.
            watch->setObjectName(sessionSwitchName(session.name));
            watch->setAccessibleName("Watch " + qt(text::displayField(session.name)));
            // The handler needs its own copy: session refers into m_state, which the next changed
            // state replaces while the switch can still exist.
            const std::string name = session.name;
            connect(watch, &SetupSwitchButton::clicked, this, [this, name] { toggle(name); });
            line->addWidget(watch, 0, Qt::AlignVCenter);
            rows->addRow(new OBRow(qt(text::displayField(session.name)), qt(session.socketPath), false, trailing));
        }
        return rows;
    }
    }
    return nullptr;
}

// Flips one session in a copy of the model's current set and writes the whole set back. With {a,
// b} watched, toggling b erases it and leaves {a}; toggling c erases nothing, so c is inserted and
// the result is {a, b, c}.
void HerdrStep::toggle(const std::string &session)
{
    OnboardingModel *m = model();
    if (!m)
        return;
    std::set<std::string> watched = m->watchedSessions();
    if (!watched.erase(session))
        watched.insert(session);
    m->setWatchedSessions(std::move(watched));
}

} // namespace velquin
