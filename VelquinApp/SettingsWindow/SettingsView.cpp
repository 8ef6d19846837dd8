/*
 * Lays out the settings form in a scroll area and keeps it in step with Settings and the
 * notification source. The constructor builds the sections from top to bottom, and the widgets
 * that change later are kept as members or as closures in m_readers. A person's choice goes
 * straight to a Settings setter; a changed signal then leads to refresh, which gathers facts, has
 * SettingsForm::state decide what to show, and applies the answer. Widgets are never written back
 * to Settings by refresh itself. Showing the window also starts a listing of session names in the
 * background.
 */
#include "VelquinApp/SettingsWindow/SettingsView.h"

#include "VelquinApp/SettingsWindow/HerdrDiagnosticsSection.h"
#include "VelquinApp/SettingsWindow/ScreenSaverSectionModel.h"
#include "VelquinApp/SettingsWindow/ScreenSaverSettingsSection.h"
#include "VelquinApp/SettingsWindow/SessionsSection.h"

#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/AppShortcutRow.h"
#include "VelquinApp/SettingsWindow/SettingsNotificationSource.h"
#include "VelquinApp/SettingsWindow/SettingsStyle.h"
#include "VelquinApp/WidgetKit/DarkWindowPalette.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/WrappingLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace velquin {

namespace {

// Takes the length from the view, so the text need not end in a null byte.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A picker over an enumeration: the options are the cases given, each showing its label and
// carrying its position among all cases.
template <typename Enum>
void fillPicker(QComboBox *picker, const std::vector<Enum> &options)
{
    // clear and the first addItem both move the current index; the blocker keeps those moves from
    // reaching listeners.
    const QSignalBlocker quiet(picker);
    picker->clear();
    for (const Enum option : options) {
        // The stored number is the place in allCases, not the row. If only the cases at 0 and 2
        // are offered, row 1 carries 2, so a shortened list still maps back to the right value.
        // The search has no end check: each option must be one of allCases.
        int position = 0;
        while (allCases<Enum>[static_cast<std::size_t>(position)] != option)
            ++position;
        picker->addItem(qt(SettingsForm::label(option)), position);
    }
}

template <typename Enum>
void showChoice(QComboBox *picker, Enum value)
{
    // Selects the row whose stored position stands for the value. If no row does, the selection
    // stays as it was, so a list whose options change has to be refilled before this is called.
    const QSignalBlocker quiet(picker);
    for (int index = 0; index < picker->count(); ++index)
        if (allCases<Enum>[static_cast<std::size_t>(picker->itemData(index).toInt())] == value)
            picker->setCurrentIndex(index);
}

template <typename Enum>
QComboBox *makePicker(QWidget *parent, const char *name, Settings &settings, void (Settings::*write)(Enum))
{
    // The picker starts with all cases and no particular choice. Showing the stored value is left
    // to the caller, which either adds a reader to m_readers or, as for the terminal picker, has
    // refresh do it.
    auto *picker = new QComboBox(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setFont(SettingsStyle::bodyFont());
    fillPicker(picker, std::vector<Enum>(allCases<Enum>.begin(), allCases<Enum>.end()));
    // Only a person's choice writes: activated, unlike currentIndexChanged, is not sent for setCurrentIndex.
    Settings *target = &settings;
    const std::function<void(Enum)> store = [target, write](Enum value) { std::invoke(write, target, value); };
    // The index sent is a row, so it is turned into a position in allCases through the item's data
    // before the value is stored. The picker is also the connection's context, so the connection
    // ends with it; the settings object has to live at least as long.
    QObject::connect(picker, &QComboBox::activated, picker, [picker, store](int index) {
        store(allCases<Enum>[static_cast<std::size_t>(picker->itemData(index).toInt())]);
    });
    return picker;
}

// The value beside a row's title: it takes the room the title leaves and wraps when that is too
// narrow, so a long value never widens the form.
QLabel *valueLabel(QWidget *parent)
{
    auto *label = new WrappingLabel({}, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Puts a title at the left and a control at the right, with the stretch between them taking the
// spare width. The control is moved under the new row whatever parent it had, so hiding the row
// hides title and control together.
QWidget *labelledRow(QWidget *parent, const char *name, const QString &text, QWidget *control)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QString::fromLatin1(name));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *title = PlainTextLabel::make(text, row);
    title->setFont(SettingsStyle::bodyFont());
    line->addWidget(title, 0, Qt::AlignVCenter);
    line->addStretch(1);
    control->setParent(row);
    line->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The settings pointer must not be null, as it is dereferenced at once. It is read from m_inputs,
// not from the parameter, which has already been moved from; m_inputs therefore has to be declared
// before m_settings.
SettingsView::SettingsView(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_settings(*m_inputs.settings)
{
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(QString::fromLatin1(windowTitleText));
    setFixedSize(fixedWidth, fixedHeight);
    QPalette look = darkWindowPalette(palette());
    // A control that cannot be used here has to look it.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        look.setColor(QPalette::Disabled, role, VadozPalette::disabledText());
    setPalette(look);
    setAutoFillBackground(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form is always taller than the window. A bar that came and went would leave the form laid
    // out for a width it does not have, and its wrapped lines short of height.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto *content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("settingsForm"));
    content->setAutoFillBackground(false);
    // The form is as wide as the viewport, never as wide as its widest row asks: with no horizontal
    // bar, anything wider would run under the vertical one out of sight.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The layout is installed on content before anything is added, so addWidget moves each slot
    // and section from the view to content. That makes them direct children of content, which is
    // where section looks for them.
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(20, 20, 20, 24);
    form->setSpacing(18);
    // The order of these calls is the order on screen. refresh only shows or hides sections and
    // never moves them.
    QWidget *sessionsSlot = addSlot(form, SettingsForm::sessionsSlot);
    m_sessions = new SessionsSection(m_settings, m_inputs.registry.data(), m_inputs.onSessionChange,
                                     m_inputs.onRemoteHostsChange, m_inputs.availableSessions, sessionsSlot);
    sessionsSlot->layout()->addWidget(m_sessions);
    QWidget *diagnosticsSlot = addSlot(form, SettingsForm::herdrDiagnosticsSlot);
    diagnosticsSlot->layout()->addWidget(new HerdrDiagnosticsSection(m_inputs.registry.data(), m_inputs.clipboard,
                                                                     m_inputs.urlOpener, {}, diagnosticsSlot));
    buildBehavior(form);
    buildDisplayKeyboard(form);
    buildExtras(form);
    // The slot is added even without a screen-saver model and then simply stays empty. refresh
    // looks up every slot by name and uses the result unchecked, so leaving one out would crash
    // it.
    QWidget *screenSaverSlot = addSlot(form, SettingsForm::screenSaverSlot);
    if (m_inputs.screenSaver)
        screenSaverSlot->layout()->addWidget(new ScreenSaverSettingsSection(
            m_settings, *m_inputs.screenSaver, m_inputs.onPreviewScreenSave, screenSaverSlot));
    buildJump(form);
    buildStartup(form);
    buildUpdates(form);
    // Takes up any spare height below the last section, so the sections stay together at the top.
    form->addStretch(1);
    // Comes after the layout has been installed, as QScrollArea needs, and before refresh, which
    // finds the sections through m_scroll->widget().
    m_scroll->setWidget(content);

    connect(&m_settings, &Settings::changed, this, &SettingsView::refresh);
    if (m_inputs.notifications)
        connect(m_inputs.notifications, &SettingsNotificationSource::changed, this, &SettingsView::refresh);
    // Fills in the captions and values that were built empty. It has to come last, because it uses
    // widgets made by all the build methods without checking them.
    refresh();
}

// Runs each time the window is shown, not just the first time, so the screen-saver model is told
// again and the session names are listed afresh on reopening.
void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_inputs.screenSaver)
        m_inputs.screenSaver->windowShown(m_settings.screenSaverExtraEnabled());
    discoverSessions();
}

void SettingsView::discoverSessions()
{
    // Only one listing runs at a time: showing the window again while one is under way starts
    // nothing, and the result of the first still arrives.
    if (!m_inputs.discoverSessions || m_discovering)
        return;
    m_discovering = true;
    using Names = std::optional<std::vector<std::string>>;
    // The watcher goes with the view; the listing itself holds nothing of it.
    auto *watcher = new QFutureWatcher<Names>(this);
    // Connected before setFuture, so a listing that ends at once is not missed. With the view as
    // context, the closure runs on the view's thread and may touch widgets, and it is dropped if
    // the view goes first.
    connect(watcher, &QFutureWatcher<Names>::finished, this, [this, watcher] {
        // Cleared whether or not the listing succeeded, so a failure does not block the next
        // attempt.
        m_discovering = false;
        const Names names = watcher->result();
        watcher->deleteLater();
        // A failed listing keeps the names shown; a newer one replaces them, also with none.
        if (names)
            m_sessions->setAvailableSessions(*names);
    });
    // Runs a copy of the function on a pool thread, which keeps the window responsive while names
    // are listed. The function must therefore not touch widgets, and it may still be running after
    // the view is gone.
    watcher->setFuture(QtConcurrent::run(m_inputs.discoverSessions));
}

QWidget *SettingsView::addSlot(QVBoxLayout *form, const char *name)
{
    auto *slot = new QWidget(this);
    slot->setObjectName(QString::fromLatin1(name));
    // Maximum caps the slot at the height its content asks for, so spare height goes to the
    // stretch at the end of the form.
    slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *inside = new QVBoxLayout(slot);
    inside->setContentsMargins(0, 0, 0, 0);
    form->addWidget(slot);
    return slot;
}

// Builds a heading over a framed group and hands the group's layout back through rows, which must
// not be null. The layout is installed on the group, so callers can use rows->parentWidget() as
// the parent for what they add. The section starts out like any other widget; refresh decides
// whether it is shown.
QWidget *SettingsView::addSection(QVBoxLayout *form, const char *name, const QString &title, QVBoxLayout **rows)
{
    auto *section = new QWidget(this);
    section->setObjectName(QString::fromLatin1(name));
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto *heading = PlainTextLabel::make(title, section);
    heading->setObjectName(QString::fromLatin1(name) + QStringLiteral("Title"));
    heading->setFont(SettingsStyle::headingFont());
    SettingsStyle::setTextColour(heading, SettingsStyle::secondaryText());
    stack->addWidget(heading);
    auto *group = new SettingsGroupFrame(section);
    *rows = new QVBoxLayout(group);
    (*rows)->setContentsMargins(12, 10, 12, 10);
    (*rows)->setSpacing(10);
    stack->addWidget(group);
    form->addWidget(section);
    return section;
}

// Ties a check box to a getter and setter pair of Settings. A click calls the setter with the new
// state, and the reader added to m_readers sets the box from the getter on each refresh. If the
// stored value differs from what was clicked, the next refresh therefore puts the box right.
QCheckBox *SettingsView::addSwitch(QVBoxLayout *rows, const QString &text, const char *name,
                                   bool (Settings::*read)() const, void (Settings::*write)(bool))
{
    auto *box = new QCheckBox(text, rows->parentWidget());
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(SettingsStyle::bodyFont());
    rows->addWidget(box);
    // clicked, unlike toggled, comes only from a person (or click()), never from setChecked.
    Settings *settings = &m_settings;
    const std::function<void(bool)> store = [settings, write](bool on) { std::invoke(write, settings, on); };
    const std::function<bool()> load = [settings, read] { return std::invoke(read, settings); };
    connect(box, &QCheckBox::clicked, this, store);
    // The reader holds a plain pointer to the box, so a switch must not be deleted while the view
    // can still refresh.
    m_readers.push_back([box, load] {
        const QSignalBlocker quiet(box);
        box->setChecked(load());
    });
    return box;
}

void SettingsView::buildBehavior(QVBoxLayout *form)
{
    QVBoxLayout *rows = nullptr;
    addSection(form, SettingsForm::behaviorSection, QStringLiteral("Behavior"), &rows);
    QWidget *group = rows->parentWidget();
    addSwitch(rows, QStringLiteral("Auto-expand when done"), "autoExpandOnDoneSwitch", &Settings::autoExpandOnDone,
              &Settings::setAutoExpandOnDone);
    addSwitch(rows, QStringLiteral("Enable sounds"), "soundEnabledSwitch", &Settings::soundEnabled,
              &Settings::setSoundEnabled);
    addSwitch(rows, QStringLiteral("Agent notifications"), "notificationsEnabledSwitch",
              &Settings::notificationsEnabled, &Settings::setNotificationsEnabled);

    // The permission row, the button and the place caption share one widget, so refresh can hide
    // them all in one call. The button and the caption also have a visibility of their own inside
    // it.
    m_permissionGroup = new QWidget(group);
    m_permissionGroup->setObjectName(QStringLiteral("notificationPermissionGroup"));
    auto *permission = new QVBoxLayout(m_permissionGroup);
    permission->setContentsMargins(0, 0, 0, 0);
    permission->setSpacing(8);
    m_permissionValue = valueLabel(m_permissionGroup);
    m_permissionValue->setObjectName(QStringLiteral("notificationPermissionValue"));
    m_permissionValue->setFont(SettingsStyle::bodyFont());
    SettingsStyle::setTextColour(m_permissionValue, SettingsStyle::secondaryText());
    permission->addWidget(labelledRow(m_permissionGroup, "notificationPermissionRow",
                                      QStringLiteral("Notification permission"), m_permissionValue));
    m_openNotificationSettings = new QPushButton(QStringLiteral("Open Notification Settings…"), m_permissionGroup);
    m_openNotificationSettings->setObjectName(QStringLiteral("openNotificationSettingsButton"));
    m_openNotificationSettings->setFont(SettingsStyle::buttonFont());
    connect(m_openNotificationSettings, &QPushButton::clicked, this, [this] {
        // Without a notification source the click does nothing.
        if (m_inputs.notifications)
            m_inputs.notifications->openNotificationSettings();
    });
    permission->addWidget(m_openNotificationSettings, 0, Qt::AlignLeft);
    // Built empty; refresh supplies the text and hides the caption when there is none.
    m_notificationSettingsPlace = SettingsStyle::caption({}, "notificationSettingsPlaceCaption", m_permissionGroup);
    permission->addWidget(m_notificationSettingsPlace);
    rows->addWidget(m_permissionGroup);

    addSwitch(rows, QStringLiteral("Respect Do Not Disturb"), "respectDNDSwitch", &Settings::respectDND,
              &Settings::setRespectDND);
    m_dndNote = SettingsStyle::caption(qt(SettingsForm::dndNote), "dndNoteCaption", group);
    rows->addWidget(m_dndNote);

    auto *indicator = makePicker<CompactIndicatorMode>(group, "compactIndicatorPicker", m_settings,
                                                       &Settings::setCompactIndicatorMode);
    // makePicker only handles writing, so this reader is what makes the picker show the stored
    // value, at first and after later changes.
    m_readers.push_back([this, indicator] { showChoice(indicator, m_settings.compactIndicatorMode()); });
    rows->addWidget(labelledRow(group, "compactIndicatorRow", QStringLiteral("Compact indicator"), indicator));
    rows->addWidget(
        SettingsStyle::caption(qt(SettingsForm::compactIndicatorCaption), "compactIndicatorCaption", group));
    rows->addWidget(
        SettingsStyle::caption(qt(SettingsForm::notificationPreviewCaption), "notificationPreviewCaption", group));
}

void SettingsView::buildDisplayKeyboard(QVBoxLayout *form)
{
    QVBoxLayout *rows = nullptr;
    addSection(form, SettingsForm::displayKeyboardSection, QStringLiteral("Display & keyboard"), &rows);
    QWidget *group = rows->parentWidget();
    auto *placement =
        makePicker<DisplayPlacement>(group, "displayPlacementPicker", m_settings, &Settings::setDisplayPlacement);
    m_readers.push_back([this, placement] { showChoice(placement, m_settings.displayPlacement()); });
    rows->addWidget(labelledRow(group, "displayPlacementRow", QStringLiteral("Pill display"), placement));
    m_displayCaption = SettingsStyle::caption({}, "displayPlacementCaption", group);
    rows->addWidget(m_displayCaption);

    addSwitch(rows, QStringLiteral("Enable agent global shortcuts"), "agentGlobalHotkeysSwitch",
              &Settings::agentGlobalHotkeysEnabled, &Settings::setAgentGlobalHotkeysEnabled);
    auto *modifier =
        makePicker<HotkeyModifier>(group, "hotkeyModifierPicker", m_settings, &Settings::setHotkeyModifier);
    m_readers.push_back([this, modifier] { showChoice(modifier, m_settings.hotkeyModifier()); });
    // The whole row is kept, not just the picker, so that refresh hides the title along with it.
    m_modifierRow = labelledRow(group, "hotkeyModifierRow", QStringLiteral("Agent shortcut modifier"), modifier);
    rows->addWidget(m_modifierRow);
    rows->addWidget(SettingsStyle::caption(qt(SettingsForm::modifierCaption), "hotkeyModifierCaption", group));

    // The shortcut rows get m_settings directly and are not in m_readers, so refresh does not
    // update them.
    for (const AppShortcutID id : appShortcutKeyboardSection())
        rows->addWidget(new AppShortcutRow(m_settings, id, false, group));

    auto *restore = new QPushButton(QStringLiteral("Restore All Shortcut Defaults"), group);
    restore->setObjectName(QStringLiteral("restoreShortcutDefaultsButton"));
    restore->setFont(SettingsStyle::buttonFont());
    connect(restore, &QPushButton::clicked, this, [this] {
        // The agent modifier is a preference of its own and stays.
        m_settings.setShortcutFeedback(std::nullopt);
        m_settings.setShortcutOverrides({});
        // The screen-saver shortcut has a setter apart from the overrides, so it is reset by a
        // call of its own.
        m_settings.setScreenSaverShortcut(std::nullopt);
    });
    rows->addWidget(restore, 0, Qt::AlignLeft);
    m_feedback = SettingsStyle::caption({}, "shortcutFeedbackCaption", group);
    SettingsStyle::setTextColour(m_feedback, SettingsStyle::problemText());
    rows->addWidget(m_feedback);
}

void SettingsView::buildExtras(QVBoxLayout *form)
{
    QVBoxLayout *rows = nullptr;
    addSection(form, SettingsForm::extrasSection, QStringLiteral("Extras"), &rows);
    addSwitch(rows, QStringLiteral("Screen-saver extra"), "screenSaverExtraSwitch", &Settings::screenSaverExtraEnabled,
              &Settings::setScreenSaverExtraEnabled);
    rows->addWidget(SettingsStyle::caption(qt(SettingsForm::extrasCaption), "extrasCaption", rows->parentWidget()));
}

void SettingsView::buildJump(QVBoxLayout *form)
{
    QVBoxLayout *rows = nullptr;
    addSection(form, SettingsForm::jumpSection, QStringLiteral("Jump"), &rows);
    QWidget *group = rows->parentWidget();
    // Kept as a member instead of getting a reader, because its options can change. Readers run
    // before refresh refills the list, and a choice made then would be lost when the list is
    // cleared.
    m_terminalPicker =
        makePicker<PreferredTerminal>(group, "preferredTerminalPicker", m_settings, &Settings::setPreferredTerminal);
    rows->addWidget(labelledRow(group, "preferredTerminalRow", QStringLiteral("Terminal app"), m_terminalPicker));

    // Both custom fields sit in one widget, so refresh can show or hide them together with their
    // labels.
    m_customFields = new QWidget(group);
    m_customFields->setObjectName(QStringLiteral("customTerminalFields"));
    auto *fields = new QVBoxLayout(m_customFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(8);
    // Makes one labelled text field that passes its text to write. The row's name is the field's
    // name plus "Row"; the temporary string behind it lives until the call ends, and labelledRow
    // copies it into a QString.
    const auto field = [this, fields](const char *name, const QString &label, const QString &hint,
                                      std::function<void(std::string)> write) {
        auto *edit = new QLineEdit(m_customFields);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFont(SettingsStyle::bodyFont());
        edit->setPlaceholderText(hint);
        edit->setMinimumWidth(220);
        // One write when editing ends, never one per key press.
        connect(edit, &QLineEdit::editingFinished, this, [edit, write] {
            // The flag is cleared before writing because the write can bring on a refresh at once.
            // refresh skips fields marked as modified, so in the other order this field would not
            // take up the stored value if that differs from the typed text.
            edit->setModified(false);
            write(edit->text().toStdString());
        });
        fields->addWidget(labelledRow(m_customFields, (std::string(name) + "Row").c_str(), label, edit));
        return edit;
    };
    m_customName = field("customTerminalAppNameField", QStringLiteral("Application name"), QStringLiteral("e.g. foot"),
                         [this](std::string text) { m_settings.setCustomTerminalAppName(std::move(text)); });
    m_customClass = field("customTerminalWindowClassField", QStringLiteral("Window class (optional)"),
                          QStringLiteral("WM_CLASS of its windows"),
                          [this](std::string text) { m_settings.setCustomTerminalBundleID(std::move(text)); });
    rows->addWidget(m_customFields);
    rows->addWidget(SettingsStyle::caption(qt(SettingsForm::jumpCaption), "jumpCaption", group));
}

void SettingsView::buildStartup(QVBoxLayout *form)
{
    QVBoxLayout *rows = nullptr;
    addSection(form, SettingsForm::startupSection, QStringLiteral("Startup"), &rows);
    addSwitch(rows, QStringLiteral("Launch at login"), "launchAtLoginSwitch", &Settings::launchAtLogin,
              &Settings::setLaunchAtLogin);
    // Empty until refresh finds a launch-at-login problem to report, and hidden while there is
    // none.
    m_loginProblem = SettingsStyle::caption({}, "launchAtLoginProblemCaption", rows->parentWidget());
    SettingsStyle::setTextColour(m_loginProblem, SettingsStyle::problemText());
    rows->addWidget(m_loginProblem);
    rows->addWidget(SettingsStyle::caption(qt(SettingsForm::startupCaption), "startupCaption", rows->parentWidget()));
}

void SettingsView::buildUpdates(QVBoxLayout *form)
{
    QVBoxLayout *rows = nullptr;
    addSection(form, SettingsForm::updatesSection, QStringLiteral("Updates"), &rows);
    QWidget *group = rows->parentWidget();
    m_version = valueLabel(group);
    m_version->setObjectName(QStringLiteral("versionValue"));
    m_version->setFont(SettingsStyle::bodyFont());
    // Lets the person select the version with the mouse and copy it.
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SettingsStyle::setTextColour(m_version, SettingsStyle::secondaryText());
    rows->addWidget(labelledRow(group, "versionRow", QStringLiteral("Version"), m_version));
    // The switch is kept because refresh also enables or disables it; its checked state still
    // comes from its reader.
    m_updateSwitch = addSwitch(rows, QStringLiteral("Check for updates automatically"), "automaticUpdateChecksSwitch",
                               &Settings::automaticUpdateChecks, &Settings::setAutomaticUpdateChecks);
    m_updateCaption = SettingsStyle::caption({}, "updateChecksCaption", group);
    rows->addWidget(m_updateCaption);
}

// Takes a snapshot of everything SettingsForm::state decides from, reading Settings and the
// notification source afresh on each call. The version and updateChecksAvailable come from the
// inputs the view was built with.
SettingsForm::Facts SettingsView::facts() const
{
    SettingsForm::Facts facts;
    facts.notificationsEnabled = m_settings.notificationsEnabled();
    facts.respectDND = m_settings.respectDND();
    if (const SettingsNotificationSource *source = m_inputs.notifications) {
        facts.hasNotificationController = source->hasController();
        facts.authorization = source->authorization();
        facts.supportsTimeSensitive = source->supportsTimeSensitive();
        facts.canOpenNotificationSettings = source->canOpenNotificationSettings();
        facts.notificationSummary = source->summary();
    } else {
        // Without a source only the summary is set here; the other notification facts keep the
        // defaults of Facts.
        facts.notificationSummary = "Unavailable";
    }
    facts.displayPlacement = m_settings.displayPlacement();
    facts.agentGlobalHotkeysEnabled = m_settings.agentGlobalHotkeysEnabled();
    facts.shortcutFeedback = m_settings.shortcutFeedback();
    facts.screenSaverExtraEnabled = m_settings.screenSaverExtraEnabled();
    facts.preferredTerminal = m_settings.preferredTerminal();
    facts.launchAtLoginProblem = m_settings.launchAtLoginProblem();
    facts.currentVersion = m_inputs.currentVersion;
    facts.updateChecksAvailable = m_inputs.updateChecksAvailable;
    return facts;
}

// Brings the whole form up to date, whichever value changed, so callers need not say what did. The
// steps rely on their order: the state is worked out first, the terminal list is refilled before
// its choice is shown, and m_shown is replaced at the end.
void SettingsView::refresh()
{
    const SettingsForm::State state = SettingsForm::state(facts());
    for (const auto &read : m_readers)
        read();

    for (const char *name :
         {SettingsForm::sessionsSlot, SettingsForm::herdrDiagnosticsSlot, SettingsForm::behaviorSection,
          SettingsForm::displayKeyboardSection, SettingsForm::extrasSection, SettingsForm::screenSaverSlot,
          SettingsForm::jumpSection, SettingsForm::startupSection, SettingsForm::updatesSection}) {
        const bool listed = std::find(state.sections.begin(), state.sections.end(), name) != state.sections.end();
        // The name must belong to a widget made by addSlot or addSection, because a missing one
        // would give a null pointer here.
        section(name)->setVisible(listed);
    }

    m_permissionGroup->setVisible(state.showsPermissionGroup);
    PlainTextLabel::setText(m_permissionValue, QString::fromStdString(state.permissionSummary));
    m_openNotificationSettings->setVisible(state.showsOpenNotificationSettings);
    // With no value the text becomes empty and the caption is hidden, so an old message cannot
    // linger. The other optional captions below work the same way.
    PlainTextLabel::setText(m_notificationSettingsPlace,
                            QString::fromStdString(state.notificationSettingsPlace.value_or(std::string())));
    m_notificationSettingsPlace->setVisible(state.notificationSettingsPlace.has_value());
    m_dndNote->setVisible(state.showsDNDNote);
    PlainTextLabel::setText(m_displayCaption, QString::fromStdString(state.displayCaption));
    m_modifierRow->setVisible(state.showsModifierPicker);
    PlainTextLabel::setText(m_feedback, QString::fromStdString(state.feedback.value_or(std::string())));
    m_feedback->setVisible(state.feedback.has_value());

    // The list is rebuilt only when the options differ from those last applied, as filling it
    // clears every row and the selection.
    if (state.terminalOptions != m_shown.terminalOptions)
        fillPicker(m_terminalPicker, state.terminalOptions);
    // Needed on each refresh: after a refill the selection is lost, and without one the stored
    // terminal may still have changed.
    showChoice(m_terminalPicker, m_settings.preferredTerminal());
    m_customFields->setVisible(state.showsCustomTerminalFields);
    // A field being typed in keeps what the person typed until editing ends.
    for (const auto &[edit, value] : {std::pair{m_customName, &m_settings.customTerminalAppName()},
                                      std::pair{m_customClass, &m_settings.customTerminalBundleID()}}) {
        // setText also clears the modified flag and moves the cursor to the end, which would
        // disturb someone halfway through a name.
        if (!edit->isModified())
            edit->setText(QString::fromStdString(*value));
    }

    PlainTextLabel::setText(m_loginProblem, QString::fromStdString(state.launchAtLoginProblem.value_or(std::string())));
    m_loginProblem->setVisible(state.launchAtLoginProblem.has_value());
    PlainTextLabel::setText(m_version, QString::fromStdString(state.versionText));
    m_updateSwitch->setEnabled(state.updateSwitchEnabled);
    PlainTextLabel::setText(m_updateCaption, QString::fromStdString(state.updateCaption.value_or(std::string())));
    m_updateCaption->setVisible(state.updateCaption.has_value());
    // Kept for the comparison of terminal options on the next refresh, so it must not be set
    // before that comparison.
    m_shown = state;
}

// Lists the object names of the shown sections in form order, from the widgets themselves and not
// from the last state.
std::vector<std::string> SettingsView::visibleSections() const
{
    std::vector<std::string> names;
    const QLayout *form = m_scroll->widget()->layout();
    for (int index = 0; index < form->count(); ++index) {
        const QWidget *widget = form->itemAt(index)->widget();
        // The closing stretch has no widget, hence the null check. isHidden asks whether the
        // section itself was hidden, so the answer also holds before the window is shown, when
        // isVisible would be false for every section.
        if (widget && !widget->isHidden())
            names.push_back(widget->objectName().toStdString());
    }
    return names;
}

QWidget *SettingsView::section(const char *name) const
{
    // Searches only the direct children of the form, so a widget deeper inside a section cannot be
    // picked up by a matching name. The result is null for an unknown name.
    return m_scroll->widget()->findChild<QWidget *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

} // namespace velquin
