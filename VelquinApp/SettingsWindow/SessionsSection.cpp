/*
 * Shows the sessions, the remote hosts with their add form, and the pin and socket settings. The
 * three build methods make the fixed widgets once; the session and host rows inside their
 * containers are deleted and made again on each refresh. Signals of the settings and of the
 * observed registry only schedule that refresh, so several in a row cost one rebuild. User input
 * takes the other way: a handler checks it, writes the settings and then calls the matching
 * callback, and the settings' signals bring the new state back into the widgets.
 */
#include "VelquinApp/SettingsWindow/SessionsSection.h"

#include "HerdrClient/Support/Text/DisplayText.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/ElidedTextLabel.h"
#include "VelquinApp/SettingsWindow/RegistryObservation.h"
#include "VelquinApp/SettingsWindow/RemoteHostDraft.h"
#include "VelquinApp/SettingsWindow/SessionsSectionState.h"
#include "VelquinApp/SettingsWindow/SettingsSectionStyle.h"
#include "VelquinApp/WidgetKit/ColourDot.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velquin {

namespace Style = SettingsSectionStyle;

namespace {

QString qs(const std::string &text) { return QString::fromStdString(text); }
// Outside text, bounded and with its hidden controls shown, ready for a plain label.
QString shown(const std::string &text) { return QString::fromStdString(text::displayField(text)); }

// takeAt() hands over the layout item but not the widget in it, so both are deleted here. The
// widgets go at once, together with their children and connections. This must therefore not run
// inside a click handler of one of the rows; remove() gets by because the settings' signal only
// schedules a refresh.
void clearRows(QWidget *container)
{
    QLayout *layout = container->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// The circle shares the final return with any value outside the enum, so there is always a glyph.
QString symbolGlyph(RemoteHostStatus::Symbol symbol)
{
    switch (symbol) {
    case RemoteHostStatus::Symbol::checkmark: return QStringLiteral("✔");
    case RemoteHostStatus::Symbol::warning: return QStringLiteral("⚠");
    case RemoteHostStatus::Symbol::clock: return QStringLiteral("◷");
    case RemoteHostStatus::Symbol::circle: break;
    }
    return QStringLiteral("○");
}

// An icon and a text on one line; the text is data, so it is drawn plain and cut when too long.
ElidedTextLabel *iconLabel(const QString &glyph, const QString &text, QWidget *parent)
{
    QString line = glyph + QStringLiteral("  ") + text;
    // A line break in the text would make the row taller than one line, so "a", break, "b" is
    // drawn as "a b".
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return new ElidedTextLabel(line, Style::bodyFont(), VadozPalette::primaryText(), parent);
}

QLineEdit *textField(const QString &placeholder, const QString &accessibleName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessibleName);
    field->setFont(Style::bodyFont());
    field->setClearButtonEnabled(false);
    return field;
}

// A titled field of the add form: the title as a caption over the field.
QWidget *fieldColumn(const QString &title, QLineEdit *field, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(Style::caption(title, SectionTone::secondary, column));
    // Adding the field to this layout also moves it from the form to the column, so the column
    // owns it from here on.
    layout->addWidget(field);
    return column;
}

// The container must have a layout: clearRows() and the row builders use container->layout()
// without a check.
QWidget *rowsContainer(const QString &name, QWidget *parent)
{
    auto *container = new QWidget(parent);
    container->setObjectName(name);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return container;
}

} // namespace

// The observation is a child of the section and goes with it. The groups are built before any
// signal is connected, and the spacing between them is larger than within them, since the 10 extra
// pixels add to the column's own.
SessionsSection::SessionsSection(Settings &settings, SessionRegistry *registry, std::function<void()> onSessionChange,
                                 std::function<void()> onRemoteHostsChange, std::vector<std::string> availableSessions,
                                 QWidget *parent)
    : QWidget(parent), m_settings(settings), m_registry(new RegistryObservation(registry, this)),
      m_onSessionChange(std::move(onSessionChange)), m_onRemoteHostsChange(std::move(onRemoteHostsChange)),
      m_availableSessions(std::move(availableSessions))
{
    setObjectName(QStringLiteral("sessionsSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    buildSessions(layout);
    layout->addSpacing(10);
    buildRemoteHosts(layout);
    layout->addSpacing(10);
    buildAdvanced(layout);

    // Scheduling instead of refreshing directly joins a burst of changes into one rebuild. It also
    // keeps a row alive while its own remove button is still in its click handler.
    connect(m_registry, &RegistryObservation::changed, this, [this] { m_refresh.schedule(); });
    for (const auto signal :
         {&Settings::remoteHostsChanged, &Settings::sessionNameChanged, &Settings::socketPathOverrideChanged})
        connect(&m_settings, signal, this, [this] { m_refresh.schedule(); });
    // The first fill runs at once, not scheduled, so the section is complete when the constructor
    // returns.
    refresh();
}

// All the notes of this group are made here, whether they apply or not. refreshSessionRows()
// decides on the empty note and the error, and refresh() on the pinned note.
void SessionsSection::buildSessions(QVBoxLayout *layout)
{
    QLabel *header = Style::header(QStringLiteral("Sessions"), this);
    header->setObjectName(QStringLiteral("sessionsHeader"));
    layout->addWidget(header);
    m_sessionRows = rowsContainer(QStringLiteral("session-rows"), this);
    layout->addWidget(m_sessionRows);
    m_noSessions = Style::literalCaption(QStringLiteral("No herdr sessions found. Start one with `herdr`."),
                                         SectionTone::secondary, this);
    m_noSessions->setObjectName(QStringLiteral("sessions-empty"));
    layout->addWidget(m_noSessions);
    m_discoveryError = Style::caption(QString(), SectionTone::orange, this);
    m_discoveryError->setObjectName(QStringLiteral("sessions-discovery-error"));
    layout->addWidget(m_discoveryError);
    m_pinnedNote = Style::caption(QStringLiteral("Pinned to a single socket below — other sessions are not tracked."),
                                  SectionTone::orange, this);
    m_pinnedNote->setObjectName(QStringLiteral("sessions-pinned-note"));
    layout->addWidget(m_pinnedNote);
}

void SessionsSection::buildRemoteHosts(QVBoxLayout *layout)
{
    QLabel *header = Style::header(QStringLiteral("Remote hosts"), this);
    header->setObjectName(QStringLiteral("remoteHostsHeader"));
    layout->addWidget(header);
    m_hostRows = rowsContainer(QStringLiteral("remote-host-rows"), this);
    layout->addWidget(m_hostRows);

    QLabel *addTitle = Style::subheadline(QStringLiteral("Add remote host"), this);
    addTitle->setObjectName(QStringLiteral("remote-add-title"));
    layout->addWidget(addTitle);

    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("remote-add-row"));
    auto *formLayout = new QHBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(10);
    m_targetField = textField(QStringLiteral("me@build-box"), QStringLiteral("SSH target"), form);
    m_targetField->setObjectName(QStringLiteral("remote-target-field"));
    m_sessionField = textField(QStringLiteral("All sessions"), QStringLiteral("Session"), form);
    m_sessionField->setObjectName(QStringLiteral("remote-session-field"));
    QWidget *sessionColumn = fieldColumn(QStringLiteral("Session"), m_sessionField, form);
    // The session column has a fixed width and the target column gets the stretch, so a wider
    // window gives all its extra room to the target.
    sessionColumn->setFixedWidth(140);
    m_addButton = Style::button(QStringLiteral("+ Add"), form);
    m_addButton->setObjectName(QStringLiteral("remote-add-button"));
    m_addButton->setAccessibleName(QStringLiteral("Add"));
    m_addButton->setDefault(true);
    // The two columns carry a title above their field and the button does not; aligning all three
    // at the bottom puts the button level with the fields.
    formLayout->addWidget(fieldColumn(QStringLiteral("SSH target"), m_targetField, form), 1, Qt::AlignBottom);
    formLayout->addWidget(sessionColumn, 0, Qt::AlignBottom);
    formLayout->addWidget(m_addButton, 0, Qt::AlignBottom);
    layout->addWidget(form);

    m_draftProblem = Style::caption(QString(), SectionTone::orange, this);
    m_draftProblem->setObjectName(QStringLiteral("remote-add-problem"));
    layout->addWidget(m_draftProblem);

    QLabel *hint = Style::literalCaption(QStringLiteral("Uses key-only SSH authentication. If your key has a "
                                                        "passphrase, load it with `ssh-add` first."),
                                         SectionTone::secondary, this);
    hint->setObjectName(QStringLiteral("remote-ssh-hint"));
    layout->addWidget(hint);

    // The draft is checked at every change of either text, directly and not through the scheduled
    // refresh, so the button and the sentence keep up with the typing.
    connect(m_targetField, &QLineEdit::textChanged, this, [this] { refreshDraft(); });
    connect(m_sessionField, &QLineEdit::textChanged, this, [this] { refreshDraft(); });
    // Return works even while the button is disabled. addRemote() checks the texts itself, so
    // Return on a refused draft does nothing.
    connect(m_targetField, &QLineEdit::returnPressed, this, [this] { addRemote(); });
    connect(m_sessionField, &QLineEdit::returnPressed, this, [this] { addRemote(); });
    connect(m_addButton, &QPushButton::clicked, this, [this] { addRemote(); });
}

void SessionsSection::buildAdvanced(QVBoxLayout *layout)
{
    QLabel *header = Style::header(QStringLiteral("Advanced"), this);
    header->setObjectName(QStringLiteral("advancedHeader"));
    layout->addWidget(header);

    // Puts a title at the leading edge and the given control at the trailing edge of a new row.
    // The control is made with the section as parent and moves into the row here, so the row owns
    // it afterwards.
    const auto labelledRow = [this, layout](const QString &name, const QString &title, QWidget *control) {
        auto *row = new QWidget(this);
        row->setObjectName(name);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        QLabel *label = PlainTextLabel::make(title, row);
        label->setFont(Style::bodyFont());
        setForegroundColour(label, VadozPalette::primaryText());
        label->setBuddy(control);
        rowLayout->addWidget(label);
        rowLayout->addStretch(1);
        control->setParent(row);
        rowLayout->addWidget(control);
        layout->addWidget(row);
    };

    m_pinPicker = new QComboBox(this);
    m_pinPicker->setObjectName(QStringLiteral("pin-session-picker"));
    m_pinPicker->setAccessibleName(QStringLiteral("Pin to session"));
    m_pinPicker->setFont(Style::bodyFont());
    m_pinPicker->setMinimumWidth(180);
    // The picker grows with its longest title but never gets narrower than the minimum set above.
    m_pinPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    labelledRow(QStringLiteral("pin-session-row"), QStringLiteral("Pin to session"), m_pinPicker);
    // Only a choice the person makes writes; filling the list in never does.
    connect(m_pinPicker, &QComboBox::activated, this, [this](int index) { pinChosen(index); });

    m_socketField = textField(QStringLiteral("Auto-discover"), QStringLiteral("Socket override"), this);
    m_socketField->setObjectName(QStringLiteral("socket-override-field"));
    m_socketField->setFixedWidth(240);
    // No override shows as an empty field, which lets the placeholder "Auto-discover" appear.
    m_socketField->setText(qs(m_settings.socketPathOverride().value_or("")));
    labelledRow(QStringLiteral("socket-override-row"), QStringLiteral("Socket override"), m_socketField);
    // editingFinished comes on Return or when the field loses focus, so a path is applied when it
    // is complete and not at every key.
    connect(m_socketField, &QLineEdit::editingFinished, this, [this] { applySocketOverride(); });
}

// Only the picker depends on these names, so it alone is filled again, and at once.
void SessionsSection::setAvailableSessions(std::vector<std::string> names)
{
    m_availableSessions = std::move(names);
    refreshPinPicker();
}

// Brings every group up to date from the settings and the registry. The draft is checked too,
// because its result depends on the stored hosts: removing a host can turn "is already in the
// list" into a draft that may be added.
void SessionsSection::refresh()
{
    refreshSessionRows();
    refreshHostRows();
    refreshPinPicker();
    refreshDraft();
    // A path being typed stays as typed until its editing finishes.
    if (!m_socketField->hasFocus())
        m_socketField->setText(qs(m_settings.socketPathOverride().value_or("")));
    m_pinnedNote->setVisible(SessionsSectionState::isPinned(m_settings.socketPathOverride(), m_settings.sessionName()));
}

// Rows are made anew from one snapshot instead of being matched to the old ones, so a session that
// has ended leaves nothing behind and the order follows the snapshot.
void SessionsSection::refreshSessionRows()
{
    const SessionsSectionSnapshot snapshot = SessionsSectionSnapshot::read(m_registry->registry());
    clearRows(m_sessionRows);
    for (const SessionsSectionSnapshot::Session &session : snapshot.sessions) {
        auto *row = new QWidget(m_sessionRows);
        // Object names take the id as it is, while the label a person sees goes through shown().
        row->setObjectName(QStringLiteral("session-row-") + qs(session.id));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        ElidedTextLabel *title =
            iconLabel(session.isRemote ? QStringLiteral("⇄") : QStringLiteral("▣"), shown(session.label), row);
        title->setObjectName(QStringLiteral("session-title-") + qs(session.id));
        const SessionStatusLine line = SessionsSectionState::sessionStatus(snapshot, session);
        QLabel *status = Style::caption(qs(line.text), line.tone, row);
        status->setWordWrap(false);
        status->setObjectName(QStringLiteral("session-status-") + qs(session.id));
        // The title gets the stretch and is cut when too long; the status does not wrap and keeps
        // its full width.
        rowLayout->addWidget(title, 1);
        rowLayout->addWidget(status, 0, Qt::AlignVCenter);
        m_sessionRows->layout()->addWidget(row);
    }
    // The rows and the empty note exclude each other, so exactly one of them is switched on.
    m_sessionRows->setVisible(!snapshot.sessions.empty());
    m_noSessions->setVisible(snapshot.sessions.empty());
    // The error is independent of the rows: it can stand below a list of sessions as well as below
    // the empty note.
    PlainTextLabel::setText(m_discoveryError, shown(snapshot.discoveryError.value_or("")));
    m_discoveryError->setVisible(snapshot.discoveryError.has_value());
}

// The list of hosts comes from the settings, and the snapshot only supplies the status of each. A
// host therefore keeps its row, and can be removed, even when the registry has nothing about it.
void SessionsSection::refreshHostRows()
{
    const SessionsSectionSnapshot snapshot = SessionsSectionSnapshot::read(m_registry->registry());
    clearRows(m_hostRows);
    for (const RemoteHostConfiguration &host : m_settings.remoteHosts()) {
        const QString id = qs(host.id());
        const RemoteHostStatus status = SessionsSectionState::remoteHostStatus(snapshot, host);
        auto *entry = new QWidget(m_hostRows);
        entry->setObjectName(QStringLiteral("remote-host-row-") + id);
        auto *entryLayout = new QVBoxLayout(entry);
        entryLayout->setContentsMargins(0, 0, 0, 0);
        entryLayout->setSpacing(6);

        auto *line = new QWidget(entry);
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(10);
        ElidedTextLabel *name = iconLabel(QStringLiteral("⇄"), shown(host.id()), line);
        name->setObjectName(QStringLiteral("remote-host-name-") + id);
        QLabel *state =
            Style::caption(symbolGlyph(status.symbol) + QStringLiteral(" ") + qs(status.title), status.tone, line);
        state->setWordWrap(false);
        state->setObjectName(QStringLiteral("remote-host-status-") + id);
        QPushButton *removeButton = Style::button(QStringLiteral("⊖"), line);
        removeButton->setObjectName(QStringLiteral("remote-host-remove-") + id);
        removeButton->setFlat(true);
        // Qt draws a tool tip that looks like HTML as rich text, and the id holds typed text, so
        // it goes through the plain-text helper.
        removeButton->setToolTip(PlainTextLabel::toolTip(QStringLiteral("Remove ") + id));
        removeButton->setAccessibleName(QStringLiteral("Remove ") + id);
        setForegroundColour(removeButton, VadozPalette::secondaryText());
        // The host is captured by value: the loop variable is a reference that ends with the loop,
        // long before a click.
        connect(removeButton, &QPushButton::clicked, this, [this, host] { remove(host); });
        lineLayout->addWidget(name, 1);
        lineLayout->addWidget(state, 0, Qt::AlignVCenter);
        lineLayout->addWidget(removeButton, 0, Qt::AlignVCenter);
        entryLayout->addWidget(line);

        // The second line exists only for a status that has a detail; without one the entry is
        // just the line above.
        if (status.detail) {
            QLabel *detail = Style::caption(shown(*status.detail), SectionTone::orange, entry);
            detail->setObjectName(QStringLiteral("remote-host-detail-") + id);
            entryLayout->addWidget(detail);
        }
        m_hostRows->layout()->addWidget(entry);
    }
    m_hostRows->setVisible(!m_settings.remoteHosts().empty());
}

// Fills the picker and m_pinValues together, item by item, so that an index in one is valid in the
// other. pinChosen() depends on this match, since the titles shown need not be the values stored.
void SessionsSection::refreshPinPicker()
{
    const PinChoices pins = SessionsSectionState::pinChoices(m_availableSessions, m_settings.sessionName(),
                                                             m_settings.socketPathOverride());
    // Clearing and refilling moves the current index several times. The blocker keeps those steps
    // from being signalled until the method returns.
    const QSignalBlocker blocker(m_pinPicker);
    m_pinPicker->clear();
    m_pinValues.clear();
    for (const PinChoice &choice : pins.choices) {
        m_pinPicker->addItem(qs(choice.title));
        m_pinValues.push_back(choice.value);
    }
    m_pinPicker->setCurrentIndex(static_cast<int>(pins.selected));
}

// There are three outcomes: a host enables the button and hides the sentence, a problem disables
// the button and shows the sentence, and an empty target disables the button without a word.
void SessionsSection::refreshDraft()
{
    const RemoteHostDraft draft = RemoteHostDraft::check(
        m_targetField->text().toStdString(), m_sessionField->text().toStdString(), m_settings.remoteHosts());
    m_addButton->setEnabled(draft.host.has_value());
    PlainTextLabel::setText(m_draftProblem, qs(draft.problem.value_or("")));
    m_draftProblem->setVisible(draft.problem.has_value());
}

// Checks the fields again instead of relying on the button's state, because Return in a field also
// leads here.
void SessionsSection::addRemote()
{
    const RemoteHostDraft draft = RemoteHostDraft::check(
        m_targetField->text().toStdString(), m_sessionField->text().toStdString(), m_settings.remoteHosts());
    if (!draft.host)
        return;
    // The settings take the whole list, so a copy is extended and stored; the new host goes to the
    // end.
    std::vector<RemoteHostConfiguration> hosts = m_settings.remoteHosts();
    hosts.push_back(*draft.host);
    m_settings.setRemoteHosts(std::move(hosts));
    // Called after the list is stored, so a callback that reads the settings finds the new host
    // there.
    if (m_onRemoteHostsChange)
        m_onRemoteHostsChange();
    // Clearing the target first matters for what is seen. Each clear() checks the draft again, and
    // the text just added would now count as a duplicate; with the target already empty, emptying
    // the session raises no problem.
    m_targetField->clear();
    m_sessionField->clear();
}

// The reference points into the click handler of the host's own row, so it holds only while that
// row lives.
void SessionsSection::remove(const RemoteHostConfiguration &host)
{
    std::vector<RemoteHostConfiguration> hosts = m_settings.remoteHosts();
    // std::remove moves the hosts to keep to the front and returns the end of them. Removing b
    // from a, b, c gives a, c and an end at index 2, and the erase below cuts off the rest. An
    // unchanged end means the host is no longer stored, and then nothing is written or announced.
    const auto end = std::remove(hosts.begin(), hosts.end(), host);
    if (end == hosts.end())
        return;
    hosts.erase(end, hosts.end());
    m_settings.setRemoteHosts(std::move(hosts));
    if (m_onRemoteHostsChange)
        m_onRemoteHostsChange();
}

// Turns a picked item into the session setting. The index is checked against m_pinValues first,
// since it is used to read from it.
void SessionsSection::pinChosen(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_pinValues.size())
        return;
    const std::string &value = m_pinValues[static_cast<std::size_t>(index)];
    // An empty value stands for no pinned session and is stored as nullopt. The copy also stays
    // valid if m_pinValues is refilled while the setting is being written.
    const std::optional<std::string> chosen = value.empty() ? std::nullopt : std::optional<std::string>(value);
    // Picking the item that is already in force ends here, so the session change callback is not
    // called for nothing.
    if (chosen == m_settings.sessionName())
        return;
    m_settings.setSessionName(chosen);
    if (m_onSessionChange)
        m_onSessionChange();
}

// The field is rewritten with the value as socketOverride() returns it, even when the setting
// stays the same, so the text shown matches what is in force.
void SessionsSection::applySocketOverride()
{
    const std::optional<std::string> value = SessionsSectionState::socketOverride(m_socketField->text().toStdString());
    m_socketField->setText(qs(value.value_or("")));
    // editingFinished can come twice for one edit, on Return and again when the focus leaves. The
    // second time the value equals the setting, so it is applied and announced once.
    if (value == m_settings.socketPathOverride())
        return;
    m_settings.setSocketPathOverride(value);
    if (m_onSessionChange)
        m_onSessionChange();
}

} // namespace velquin
