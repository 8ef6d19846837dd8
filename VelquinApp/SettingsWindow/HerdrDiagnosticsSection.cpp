/*
 * Builds a settings panel that shows herdr's health per local session and the panes stuck at
 * unknown detection. The constructor lays out the fixed widgets once; after that, changes from the
 * model or the registry observation schedule a render, which rereads both and rebuilds the health
 * and pane rows. Refresh and Explain only start work in the model, whose results come back through
 * that same path. Because rows are thrown away on each render, state that must outlast them lives
 * in the section, such as which pane outputs are open.
 */
#include "VelquinApp/SettingsWindow/HerdrDiagnosticsSection.h"

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Support/Text/DisplayText.h"
#include "Platform/Desktop/ClipboardWriting.h"
#include "Platform/Desktop/URLOpening.h"
#include "VelquinApp/SettingsWindow/ElidedTextLabel.h"
#include "VelquinApp/SettingsWindow/HerdrDiagnosticsState.h"
#include "VelquinApp/SettingsWindow/RegistryObservation.h"
#include "VelquinApp/SettingsWindow/SettingsSectionStyle.h"
#include "VelquinApp/WidgetKit/ColourDot.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace velquin {

namespace Style = SettingsSectionStyle;

namespace {

// Outside text, bounded and with its hidden controls shown, ready for a plain label.
QString shown(const std::string &text) { return QString::fromStdString(text::displayField(text)); }
// The multi-line counterpart of shown, for error messages, summaries and herdr's output.
QString shownBlock(const std::string &text) { return QString::fromStdString(text::displayText(text, {8, 300, 4})); }

// Empties a row container before it is rebuilt. The container must already have a layout, as
// column gives it. Rows are deleted at once rather than later, so this must not run inside a
// signal from a button in one of them.
void clearRows(QWidget *container)
{
    QLayout *layout = container->layout();
    // takeAt hands over the layout item but not its widget, so both are deleted. Deleting the row
    // widget takes its labels, buttons and connections along, and a spacer item has a null widget,
    // which delete accepts.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Gives the widget a vertical layout without margins, so nested columns line up at the same left
// edge. The widget must not have a layout yet, because Qt refuses to install a second one.
QVBoxLayout *column(QWidget *widget, int spacing)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// herdr's own output, folded under a "Show herdr's output" button; for whoever wants the details.
QWidget *outputDisclosure(const QString &name, QWidget *parent)
{
    // The box's object name is also the lookup key: setDisclosedOutput finds the text label as
    // that name plus "-text", so the two functions must agree on the suffix.
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *layout = column(box, 4);
    QPushButton *toggle = SettingsSectionStyle::button(QStringLiteral("Show herdr's output"), box);
    toggle->setObjectName(name + QStringLiteral("-toggle"));
    toggle->setCheckable(true);
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    QLabel *output = SettingsSectionStyle::caption(QString(), SectionTone::secondary, box);
    output->setObjectName(name + QStringLiteral("-text"));
    output->setFont(SettingsSectionStyle::smallCaptionFont());
    output->setTextInteractionFlags(Qt::TextSelectableByMouse);
    output->hide();
    layout->addWidget(output);
    // The button's checked state is the one source for both the label's visibility and the
    // button's wording, so code that opens or folds the output needs only setChecked. The label is
    // the connection's context, which ends the connection when the label goes.
    QObject::connect(toggle, &QPushButton::toggled, output, [toggle, output](bool open) {
        output->setVisible(open);
        toggle->setText(open ? QStringLiteral("Hide herdr's output") : QStringLiteral("Show herdr's output"));
    });
    return box;
}

// Fills a box made by outputDisclosure, or hides it whole when there is no output.
void setDisclosedOutput(QWidget *disclosure, const std::optional<std::string> &output)
{
    auto *text = disclosure->findChild<QLabel *>(disclosure->objectName() + QStringLiteral("-text"));
    const QString shownOutput = output ? shownBlock(*output) : QString();
    // The output folds up only when its text changes. A render that brings the same text leaves an
    // opened disclosure open, which matters for the error output that lives as long as the
    // section.
    if (text->text() != shownOutput) {
        PlainTextLabel::setText(text, shownOutput);
        // The toggle is the box's only button, so a search by type finds it. Unchecking it emits
        // toggled if it was open, and that hides the text and restores the wording.
        disclosure->findChild<QPushButton *>()->setChecked(false);
    }
    disclosure->setVisible(output.has_value());
}

QWidget *busyBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    // A range of 0 to 0 makes QProgressBar show a moving busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(60, 6);
    return bar;
}

// One line of outside text, cut in the middle when it does not fit.
ElidedTextLabel *oneLine(QString text, const QFont &font, const QColor &colour, QWidget *parent)
{
    // A line break would defeat the single line, so each becomes a space: "a\nb" reads "a b".
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return new ElidedTextLabel(text, font, colour, parent);
}

} // namespace

// The observation and the model become children of the section and are deleted with it. The
// clipboard and the opener are shared with the caller and may be null.
HerdrDiagnosticsSection::HerdrDiagnosticsSection(SessionRegistry *registry, std::shared_ptr<ClipboardWriting> clipboard,
                                                 std::shared_ptr<URLOpening> opener,
                                                 HerdrDiagnosticsModel::Options options, QWidget *parent)
    : QWidget(parent), m_registry(new RegistryObservation(registry, this)),
      m_model(new HerdrDiagnosticsModel(std::move(options), this)), m_clipboard(std::move(clipboard)),
      m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("herdrDiagnosticsSection"));
    QVBoxLayout *layout = column(this, 8);
    QLabel *header = Style::header(QStringLiteral("herdr diagnostics"), this);
    header->setObjectName(QStringLiteral("herdrDiagnosticsHeader"));
    layout->addWidget(header);

    // Everything from here to the buttons is created once and afterwards only shown, hidden or
    // given new text. Hidden widgets take no room in the layout, so render can switch parts on and
    // off without rearranging them.
    m_checking = new QWidget(this);
    m_checking->setObjectName(QStringLiteral("diagnostics-checking"));
    auto *checkingLayout = new QHBoxLayout(m_checking);
    checkingLayout->setContentsMargins(0, 0, 0, 0);
    checkingLayout->setSpacing(8);
    checkingLayout->addWidget(busyBar(m_checking), 0, Qt::AlignVCenter);
    checkingLayout->addWidget(Style::caption(QStringLiteral("Checking herdr…"), SectionTone::secondary, m_checking), 1);
    layout->addWidget(m_checking);

    m_healthRows = new QWidget(this);
    m_healthRows->setObjectName(QStringLiteral("diagnostics-health-rows"));
    // clearRows and the render methods reach the rows through this layout, so it has to exist
    // before the first render. The same holds for the pane rows below.
    column(m_healthRows, 10);
    layout->addWidget(m_healthRows);

    m_divider = Style::divider(this);
    layout->addWidget(m_divider);
    m_unknownTitle = Style::subheadline(QStringLiteral("Unknown agent detection"), this);
    m_unknownTitle->setObjectName(QStringLiteral("diagnostics-unknown-title"));
    layout->addWidget(m_unknownTitle);
    m_paneRows = new QWidget(this);
    m_paneRows->setObjectName(QStringLiteral("diagnostics-pane-rows"));
    column(m_paneRows, 10);
    layout->addWidget(m_paneRows);
    m_morePanes = Style::caption(QString(), SectionTone::secondary, this);
    m_morePanes->setObjectName(QStringLiteral("diagnostics-more-panes"));
    layout->addWidget(m_morePanes);
    m_noUnknown = Style::caption(QStringLiteral("No local panes are currently stuck at unknown detection."),
                                 SectionTone::secondary, this);
    m_noUnknown->setObjectName(QStringLiteral("diagnostics-no-unknown"));
    layout->addWidget(m_noUnknown);

    m_error = Style::caption(QString(), SectionTone::orange, this);
    m_error->setObjectName(QStringLiteral("diagnostics-error"));
    layout->addWidget(m_error);
    m_errorOutput = outputDisclosure(QStringLiteral("diagnostics-error-output"), this);
    layout->addWidget(m_errorOutput);

    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("diagnostics-buttons"));
    auto *buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(10);
    m_refreshButton = Style::button(QStringLiteral("Refresh"), buttons);
    m_refreshButton->setObjectName(QStringLiteral("diagnostics-refresh"));
    m_logsButton = Style::button(QStringLiteral("Open herdr Logs…"), buttons);
    m_logsButton->setObjectName(QStringLiteral("diagnostics-open-logs"));
    m_logsButton->setToolTip(PlainTextLabel::toolTip(QString::fromStdString(logsFolder())));
    // Without an opener the button could only fail, so it is not shown at all.
    m_logsButton->setVisible(m_opener != nullptr);
    buttonsLayout->addWidget(m_refreshButton, 0, Qt::AlignVCenter);
    buttonsLayout->addWidget(m_logsButton, 0, Qt::AlignVCenter);
    buttonsLayout->addStretch(1);
    layout->addWidget(buttons);
    m_logsProblem = Style::caption(QString(), SectionTone::orange, this);
    m_logsProblem->setObjectName(QStringLiteral("diagnostics-logs-problem"));
    layout->addWidget(m_logsProblem);

    connect(m_refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(m_logsButton, &QPushButton::clicked, this, [this] { openLogs(); });
    // Both sources go through the coalescer instead of calling render directly. A click on Explain
    // may make the model report a change while the click is still being handled, and an immediate
    // render would delete the clicked button under its own signal.
    connect(m_model, &HerdrDiagnosticsModel::changed, this, [this] { m_render.schedule(); });
    connect(m_registry, &RegistryObservation::changed, this, [this] { m_render.schedule(); });
    // Comes last because render touches every widget made above. It sets the first visibility of
    // each part, including the empty error and logs lines.
    render();
}

std::string HerdrDiagnosticsSection::logsFolder()
{
    // Built from the home folder itself, since a "~" is expanded by a shell and would stay literal
    // in the file URL that openLogs makes.
    return (std::filesystem::path(SocketPath::homeFolder()) / ".config" / "herdr").string();
}

void HerdrDiagnosticsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// Hands the model the local sessions as they are now. The list may be empty, and the model is
// asked even then.
void HerdrDiagnosticsSection::refresh()
{
    std::vector<HerdrDiagnosticsModel::Target> targets;
    // The loop variable's source is a member of a temporary. Binding to the member directly keeps
    // the whole temporary alive for the loop; going through a function that returns a reference to
    // it would not.
    for (const DiagnosticsSessions::LocalSession &session : DiagnosticsSessions::read(m_registry->registry()).locals)
        targets.push_back(HerdrDiagnosticsModel::Target{session.id, session.name});
    m_model->refresh(std::move(targets));
}

void HerdrDiagnosticsSection::openLogs()
{
    const QString folder = QString::fromStdString(logsFolder());
    // A null opener counts as a failure to open. fromLocalFile turns the path into a file URL,
    // which also escapes characters that a URL cannot hold.
    const bool opened = m_opener && m_opener->openURL(QUrl::fromLocalFile(folder).toString().toStdString());
    // A success clears the message of an earlier failure.
    PlainTextLabel::setText(m_logsProblem, opened ? QString() : QStringLiteral("Couldn't open ") + folder + '.');
    m_logsProblem->setVisible(!opened);
}

// Brings every widget in line with the model and the registry. It keeps no record of what changed,
// so it can run at any time and any number of times on the main thread.
void HerdrDiagnosticsSection::render()
{
    // The checking line stands in only while there is no report at all. When reports are already
    // held, a new round leaves their rows in place and shows itself through the disabled Refresh
    // button.
    m_checking->setVisible(m_model->reports().empty() && m_model->isRefreshing());
    renderHealth();
    renderPanes();
    // Without an error the label gets an empty text as well as being hidden, so no old message
    // remains in it.
    PlainTextLabel::setText(m_error, shownBlock(m_model->error().value_or("")));
    m_error->setVisible(m_model->error().has_value());
    setDisclosedOutput(m_errorOutput, m_model->errorOutput());
    m_refreshButton->setEnabled(!m_model->isRefreshing());
    // The logs message belongs to openLogs, which a render must not overrule. It is hidden here
    // only while empty, which covers the time before the first click.
    if (m_logsProblem->text().isEmpty())
        m_logsProblem->hide();
}

// Rebuilds one row per entry of healthRows, each with a title and state line, a summary and, where
// there is one, a warning.
void HerdrDiagnosticsSection::renderHealth()
{
    const DiagnosticsSessions sessions = DiagnosticsSessions::read(m_registry->registry());
    clearRows(m_healthRows);
    const std::vector<HealthRow> rows = HerdrDiagnosticsState::healthRows(sessions, m_model->reports());
    for (const HealthRow &health : rows) {
        // The raw id goes only into object names; text that comes from outside and is meant for
        // reading passes through shown first.
        const QString id = QString::fromStdString(health.sessionID);
        auto *row = new QWidget(m_healthRows);
        row->setObjectName(QStringLiteral("health-row-") + id);
        QVBoxLayout *rowLayout = column(row, 3);
        auto *line = new QWidget(row);
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(10);
        ElidedTextLabel *title = oneLine(shown(health.title), Style::bodyFont(), VadozPalette::primaryText(), line);
        title->setObjectName(QStringLiteral("health-title-") + id);
        const SectionTone tone = health.healthy ? SectionTone::green : SectionTone::orange;
        // The health word is one of healthTitle's fixed phrases, so it needs no bounding, unlike
        // the summary, which carries what herdr reported.
        QLabel *state = PlainTextLabel::make((health.healthy ? QStringLiteral("✔ ") : QStringLiteral("⚠ ")) +
                                                 QString::fromStdString(health.health),
                                             line);
        state->setFont(Style::bodyFont());
        Style::setTone(state, tone);
        state->setObjectName(QStringLiteral("health-state-") + id);
        lineLayout->addWidget(title, 1);
        lineLayout->addWidget(state, 0, Qt::AlignVCenter);
        rowLayout->addWidget(line);
        QLabel *summary = Style::caption(shown(health.summary), SectionTone::secondary, row);
        summary->setObjectName(QStringLiteral("health-summary-") + id);
        rowLayout->addWidget(summary);
        if (health.warning) {
            QLabel *warning = Style::caption(QString::fromStdString(*health.warning), SectionTone::orange, row);
            warning->setObjectName(QStringLiteral("health-warning-") + id);
            rowLayout->addWidget(warning);
        }
        m_healthRows->layout()->addWidget(row);
    }
    // An empty container is hidden so that it does not leave a gap of layout spacing.
    m_healthRows->setVisible(!rows.empty());
}

// Rebuilds a row for each stuck pane up to the limit, and adds whatever the model holds for it: a
// running request, an explanation, an error. These are looked up independently, so a row can show
// more than one of them.
void HerdrDiagnosticsSection::renderPanes()
{
    const DiagnosticsSessions sessions = DiagnosticsSessions::read(m_registry->registry());
    clearRows(m_paneRows);
    // With 15 stuck panes, 12 get rows and 3 are left for the line below. The panes arrive sorted
    // by id, so the same ones keep their rows from one render to the next.
    const std::size_t shownCount = std::min(sessions.unknownPanes.size(), maximumPaneRows);
    for (std::size_t index = 0; index < shownCount; ++index) {
        const DiagnosticsSessions::UnknownPane &pane = sessions.unknownPanes[index];
        const QString id = QString::fromStdString(pane.ref.id());
        auto *row = new QWidget(m_paneRows);
        row->setObjectName(QStringLiteral("pane-row-") + id);
        QVBoxLayout *rowLayout = column(row, 5);

        auto *line = new QWidget(row);
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(10);
        auto *names = new QWidget(line);
        QVBoxLayout *namesLayout = column(names, 2);
        ElidedTextLabel *title =
            oneLine(shown(pane.title.value_or(pane.ref.paneID)), Style::bodyFont(), VadozPalette::primaryText(), names);
        title->setObjectName(QStringLiteral("pane-title-") + id);
        ElidedTextLabel *subtitle = oneLine(shown(pane.sessionLabel + " · " + pane.ref.paneID), Style::captionFont(),
                                            Style::toneColour(SectionTone::secondary), names);
        subtitle->setObjectName(QStringLiteral("pane-subtitle-") + id);
        namesLayout->addWidget(title);
        namesLayout->addWidget(subtitle);
        QPushButton *explainButton = Style::button(QStringLiteral("Explain"), line);
        explainButton->setObjectName(QStringLiteral("pane-explain-") + id);
        // Disabled while a request for this pane runs, so that a second click cannot start
        // another.
        explainButton->setEnabled(!m_model->isExplaining(pane.ref));
        // The ref and the name are copied into the handler because the pane belongs to the local
        // snapshot, which is gone when this method returns.
        connect(explainButton, &QPushButton::clicked, this,
                [this, ref = pane.ref, name = pane.sessionName] { m_model->explain(ref, name); });
        lineLayout->addWidget(names, 1);
        lineLayout->addWidget(explainButton, 0, Qt::AlignVCenter);
        rowLayout->addWidget(line);

        if (m_model->isExplaining(pane.ref)) {
            QWidget *spinner = busyBar(row);
            spinner->setObjectName(QStringLiteral("pane-explaining-") + id);
            rowLayout->addWidget(spinner);
        }
        // The model's explanations, errors and error outputs, as well as the set of opened
        // outputs, all use this id as their key.
        const std::string key = pane.ref.id();
        if (const auto found = m_model->explanations().find(key); found != m_model->explanations().end()) {
            const HerdrAgentExplanation &explanation = found->second;
            QLabel *summary = Style::caption(shownBlock(explanation.summary()), SectionTone::secondary, row);
            summary->setObjectName(QStringLiteral("pane-summary-") + id);
            rowLayout->addWidget(summary);
            // A hint is returned only when the explanation names an agent and the integration has
            // an install command. That is why both are dereferenced below without another check.
            if (const auto hint = HerdrDiagnosticsState::integrationHint(explanation, m_model->integrations())) {
                auto *hintLine = new QWidget(row);
                hintLine->setObjectName(QStringLiteral("pane-integration-row-") + id);
                auto *hintLayout = new QHBoxLayout(hintLine);
                hintLayout->setContentsMargins(0, 0, 0, 0);
                hintLayout->setSpacing(10);
                QLabel *hintText = Style::caption(shown(*explanation.agent + " integration: " + hint->detail),
                                                  SectionTone::orange, hintLine);
                hintText->setObjectName(QStringLiteral("pane-integration-") + id);
                hintLayout->addWidget(hintText, 1);
                // Offered only with a clipboard to write to and an agent name that offersCopyFix
                // accepts. Otherwise the hint still appears, without the button.
                if (m_clipboard && HerdrDiagnosticsState::offersCopyFix(hint->agent)) {
                    const std::string command = *hint->installCommand();
                    QPushButton *copy = Style::button(QStringLiteral("Copy Fix"), hintLine);
                    copy->setObjectName(QStringLiteral("pane-copy-fix-") + id);
                    copy->setToolTip(PlainTextLabel::toolTip(QString::fromStdString(command)));
                    // The command is captured by value since the hint ends with this block. The
                    // clipboard was checked when the button was made and is not replaced
                    // afterwards.
                    connect(copy, &QPushButton::clicked, this, [this, command] { m_clipboard->setText(command); });
                    hintLayout->addWidget(copy, 0, Qt::AlignVCenter);
                }
                rowLayout->addWidget(hintLine);
            }
            if (const auto rules = HerdrDiagnosticsState::rulesLine(explanation)) {
                QLabel *rulesLabel = Style::caption(shown(*rules), SectionTone::secondary, row);
                rulesLabel->setFont(Style::smallCaptionFont());
                setForegroundColour(rulesLabel, Style::tertiaryColour());
                rulesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
                rulesLabel->setObjectName(QStringLiteral("pane-rules-") + id);
                rowLayout->addWidget(rulesLabel);
            }
        }
        if (const auto failed = m_model->explanationErrors().find(key); failed != m_model->explanationErrors().end()) {
            QLabel *error = Style::caption(shownBlock(failed->second), SectionTone::orange, row);
            error->setObjectName(QStringLiteral("pane-error-") + id);
            rowLayout->addWidget(error);
            // The output is looked up only beneath an error, so output without an error message is
            // not shown.
            const auto output = m_model->explanationErrorOutputs().find(key);
            if (output != m_model->explanationErrorOutputs().end()) {
                QWidget *disclosure = outputDisclosure(QStringLiteral("pane-error-output-") + id, row);
                setDisclosedOutput(disclosure, output->second);
                auto *toggle = disclosure->findChild<QPushButton *>();
                // This disclosure is new and starts folded, so the remembered state is put back
                // here. It has to follow setDisclosedOutput, which folds the box whenever the text
                // changes, as it does on first filling.
                toggle->setChecked(m_openPaneOutputs.count(key) != 0);
                // Connected after the state was restored, so only later toggles, not the restoring
                // itself, write to the set.
                connect(toggle, &QPushButton::toggled, this, [this, key](bool open) {
                    if (open)
                        m_openPaneOutputs.insert(key);
                    else
                        m_openPaneOutputs.erase(key);
                });
                rowLayout->addWidget(disclosure);
            }
        }
        m_paneRows->layout()->addWidget(row);
    }
    const bool anyUnknown = !sessions.unknownPanes.empty();
    m_divider->setVisible(anyUnknown);
    m_unknownTitle->setVisible(anyUnknown);
    m_paneRows->setVisible(anyUnknown);
    // Cannot go below zero, as shownCount is at most the number of panes. For 13 panes it is 1 and
    // the line reads "1 more pane is stuck at unknown detection."; for 15 it reads "3 more panes
    // are stuck at unknown detection."
    const std::size_t hidden = sessions.unknownPanes.size() - shownCount;
    PlainTextLabel::setText(
        m_morePanes, hidden == 0 ? QString()
                                 : QStringLiteral("%1 more %2 stuck at unknown detection.")
                                       .arg(hidden)
                                       .arg(hidden == 1 ? QStringLiteral("pane is") : QStringLiteral("panes are")));
    m_morePanes->setVisible(hidden != 0);
    // With no local session there is nothing to say about its panes, so the reassuring line needs
    // at least one.
    m_noUnknown->setVisible(!anyUnknown && !sessions.locals.empty());
}

} // namespace velquin
