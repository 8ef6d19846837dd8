/*
 * Builds the screen-saver section once as a column of fixed rows and then only changes their
 * texts, visibility and enabled flags. Button clicks go to the model or the preview callback, and
 * a style choice goes to the settings; no handler updates a widget itself. The change signals of
 * the model and the settings lead back to refresh(), which reads both anew, lets
 * ScreenSaverSectionRows decide what to show and copies the result into the widgets. Widgets that
 * refresh() changes are kept in members, while the others are left to their Qt parents.
 */
#include "VelquinApp/SettingsWindow/ScreenSaverSettingsSection.h"

#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/AppShortcutRow.h"
#include "VelquinApp/SettingsWindow/ScreenSaverSectionModel.h"
#include "VelquinApp/SettingsWindow/SettingsSectionStyle.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

namespace {

// Problems that need the user's action.
const QColor attention(0xC8, 0x5A, 0x00);

// Works on a copy, so the base font's family and other traits carry over. The size is set in
// pixels, not points, and so does not follow the screen's DPI setting.
QFont pixelFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QString text(const std::string &value) { return QString::fromStdString(value); }

// Makes a small wrapping caption. An orange one gets its colour written into its own palette,
// while a secondary one only points its foreground at the PlaceholderText role and so keeps
// following the palette it inherits.
QLabel *caption(QWidget *parent, const QString &name, const QString &content, bool orange)
{
    QLabel *label = PlainTextLabel::make(content, parent);
    label->setObjectName(name);
    label->setFont(pixelFont(parent->font(), 11));
    label->setWordWrap(true);
    if (orange) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, attention);
        label->setPalette(palette);
    } else {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &title)
{
    auto *result = new QPushButton(title, parent);
    result->setObjectName(name);
    result->setFont(pixelFont(parent->font(), 13));
    return result;
}

// A labelled value on one line: "Automation   Allowed".
QWidget *valueRow(QWidget *parent, const QString &name, const QString &title, QLabel *&value)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel *label = PlainTextLabel::make(title, row);
    label->setFont(pixelFont(parent->font(), 13));
    layout->addWidget(label);
    // The stretch takes the spare width, which keeps the title at the leading edge and the value
    // at the trailing one.
    layout->addStretch(1);
    // Starts empty and is handed back through the reference, so that refresh() can fill it later.
    // Its object name is the row's with a suffix, as in "screen-saver-install-row-value".
    value = PlainTextLabel::make({}, row);
    value->setObjectName(name + QStringLiteral("-value"));
    value->setFont(pixelFont(parent->font(), 13));
    value->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(value);
    return row;
}

// An absent value both empties and hides the label, so no earlier sentence stays behind and the
// layout gives it no room. A value that is present but empty still shows the label, with no text.
void showOptional(QLabel *label, const std::optional<std::string> &value)
{
    PlainTextLabel::setText(label, value ? text(*value) : QString());
    label->setVisible(value.has_value());
}

} // namespace

// The order of the steps matters: the widgets are made first, then connected, then filled by
// refresh(), which uses their pointers without checking them. The members for the widgets have no
// initial value, so refresh() must not run before the last of them is set.
ScreenSaverSettingsSection::ScreenSaverSettingsSection(Settings &settings, ScreenSaverSectionModel &model,
                                                       std::function<void()> onPreview, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_model(model), m_onPreview(std::move(onPreview))
{
    setObjectName(QStringLiteral("screen-saver-section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    QLabel *heading = SettingsSectionStyle::header(QStringLiteral("Screen Saver"), this);
    heading->setObjectName(QStringLiteral("screen-saver-section-title"));
    column->addWidget(heading);

    // 1. Install state.
    column->addWidget(
        valueRow(this, QStringLiteral("screen-saver-install-row"), QStringLiteral("Velquin"), m_installState));

    // 2, 3. Style and its caption.
    auto *styleRow = new QWidget(this);
    styleRow->setObjectName(QStringLiteral("screen-saver-style-row"));
    auto *styleLayout = new QHBoxLayout(styleRow);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *styleLabel = PlainTextLabel::make(QStringLiteral("Style"), styleRow);
    styleLabel->setFont(pixelFont(font(), 13));
    styleLayout->addWidget(styleLabel);
    styleLayout->addStretch(1);
    m_style = new QComboBox(styleRow);
    m_style->setObjectName(QStringLiteral("screen-saver-style-picker"));
    m_style->setFont(pixelFont(font(), 13));
    // Each item carries the enum's number as its data. Both the handler below and refresh() go by
    // that number, so the order of the items in the picker has no meaning for the stored style.
    for (const ScreenSaveStyleID style : allCases<ScreenSaveStyleID>)
        m_style->addItem(
            QString::fromUtf8(displayName(style).data(), static_cast<qsizetype>(displayName(style).size())),
            static_cast<int>(style));
    styleLayout->addWidget(m_style);
    column->addWidget(styleRow);
    // The wording is fixed; refresh() only shows or hides it, and it is visible just for the
    // current-wallpaper style.
    m_wallpaperCaption = caption(this, QStringLiteral("screen-saver-wallpaper-caption"),
                                 QStringLiteral("Uses a privacy-safe cached still of the current wallpaper on each "
                                                "display. Animated wallpapers are not reproduced."),
                                 false);
    column->addWidget(m_wallpaperCaption);

    // 4. The shortcut.
    m_shortcut = new AppShortcutRow(m_settings, AppShortcutID::screenSaver, false, this);
    column->addWidget(m_shortcut);

    // 5. Whether the screen saver can be started.
    auto *automationLine = new QWidget(this);
    automationLine->setObjectName(QStringLiteral("screen-saver-automation-line"));
    auto *automationLayout = new QHBoxLayout(automationLine);
    automationLayout->setContentsMargins(0, 0, 0, 0);
    automationLayout->setSpacing(8);
    // The value row gets stretch 1 and the buttons none, so the buttons keep their own width and
    // the row takes the rest. When the second button is hidden, its space goes to the row as well.
    automationLayout->addWidget(valueRow(automationLine, QStringLiteral("screen-saver-automation-row"),
                                         QStringLiteral("Automation"), m_automationState),
                                1);
    m_enable = button(automationLine, QStringLiteral("screen-saver-enable-button"), QStringLiteral("Enable…"));
    automationLayout->addWidget(m_enable);
    // Unlike the enable button, which stays in place and is only disabled, this one is hidden
    // unless the permission was denied.
    m_openAutomationSettings = button(automationLine, QStringLiteral("screen-saver-open-automation-settings-button"),
                                      QStringLiteral("Open Settings…"));
    automationLayout->addWidget(m_openAutomationSettings);
    column->addWidget(automationLine);

    // 6-9. The shortcut's grab and the sentences that need reading.
    column->addWidget(valueRow(this, QStringLiteral("screen-saver-registration-row"),
                               QStringLiteral("Shortcut registration"), m_registrationState));
    // The captions kept in members are made without text here. showOptional() gives each its
    // sentence or hides it during the refresh at the end of the constructor.
    m_registrationMessage = caption(this, QStringLiteral("screen-saver-registration-message"), {}, true);
    column->addWidget(m_registrationMessage);
    m_shortcutFeedback = caption(this, QStringLiteral("screen-saver-shortcut-feedback"), {}, true);
    column->addWidget(m_shortcutFeedback);
    m_automationMessage = caption(this, QStringLiteral("screen-saver-automation-message"), {}, false);
    column->addWidget(m_automationMessage);

    // 10. Test, with the warning that comes with it.
    auto *testLine = new QWidget(this);
    testLine->setObjectName(QStringLiteral("screen-saver-test-line"));
    auto *testLayout = new QHBoxLayout(testLine);
    testLayout->setContentsMargins(0, 0, 0, 0);
    m_test = button(testLine, QStringLiteral("screen-saver-test-button"), QStringLiteral("Test Screen Saver"));
    testLayout->addWidget(m_test);
    testLayout->addStretch(1);
    column->addWidget(testLine);
    // Neither the text nor the visibility of this caption changes later, so no member keeps it; as
    // a child it is deleted with the section.
    column->addWidget(caption(this, QStringLiteral("screen-saver-lock-caption"),
                              QStringLiteral("On some desktops the screen saver also locks the session."), false));

    // 11. Preview, install, the screen saver's own settings.
    auto *installLine = new QWidget(this);
    installLine->setObjectName(QStringLiteral("screen-saver-install-line"));
    auto *installLayout = new QHBoxLayout(installLine);
    installLayout->setContentsMargins(0, 0, 0, 0);
    m_preview = button(installLine, QStringLiteral("screen-saver-preview-button"), QStringLiteral("Preview"));
    installLayout->addWidget(m_preview);
    // Has no title yet, because the wording depends on the install state: refresh() sets
    // "Install…", "Reinstall…" or "Update…".
    m_install = button(installLine, QStringLiteral("screen-saver-install-button"), {});
    installLayout->addWidget(m_install);
    installLayout->addStretch(1);
    m_openSettings = button(installLine, QStringLiteral("screen-saver-open-settings-button"),
                            QStringLiteral("Open Screen Saver Settings…"));
    installLayout->addWidget(m_openSettings);
    column->addWidget(installLine);

    // 12. Reload.
    auto *reloadLine = new QWidget(this);
    reloadLine->setObjectName(QStringLiteral("screen-saver-reload-line"));
    auto *reloadLayout = new QHBoxLayout(reloadLine);
    reloadLayout->setContentsMargins(0, 0, 0, 0);
    m_reload =
        button(reloadLine, QStringLiteral("screen-saver-reload-button"), QStringLiteral("Reload Installed Saver"));
    reloadLayout->addWidget(m_reload);
    reloadLayout->addStretch(1);
    QLabel *reloadCaption = caption(reloadLine, QStringLiteral("screen-saver-reload-caption"),
                                    QStringLiteral("Use after Install, Update, or Reinstall"), false);
    // One short line beside its button.
    reloadCaption->setWordWrap(false);
    reloadLayout->addWidget(reloadCaption);
    column->addWidget(reloadLine);

    // 13, 14.
    column->addWidget(caption(this, QStringLiteral("screen-saver-live-status-caption"),
                              QStringLiteral("The screen saver shows live status only; prompts, terminal output, and "
                                             "response controls stay in Velquin. Keep Velquin running for live "
                                             "updates."),
                              false));
    m_installMessage = caption(this, QStringLiteral("screen-saver-installer-message"), {}, false);
    column->addWidget(m_installMessage);

    // QComboBox emits activated when the user picks an item, not when setCurrentIndex() is called.
    // The selection made in refresh() therefore never writes the style back to the settings.
    connect(m_style, &QComboBox::activated, this, [this](int index) {
        m_settings.setScreenSaveStyle(static_cast<ScreenSaveStyleID>(m_style->itemData(index).toInt()));
    });
    connect(m_enable, &QPushButton::clicked, this, [this] { m_model.requestPermission(); });
    connect(m_openAutomationSettings, &QPushButton::clicked, this, [this] { m_model.openAutomationSettings(); });
    connect(m_test, &QPushButton::clicked, this, [this] { m_model.startScreenSaver(); });
    // The callback may be empty, and calling an empty std::function throws, so it is tested first.
    connect(m_preview, &QPushButton::clicked, this, [this] {
        if (m_onPreview)
            m_onPreview();
    });
    connect(m_install, &QPushButton::clicked, this, [this] { m_model.install(); });
    connect(m_openSettings, &QPushButton::clicked, this, [this] { m_model.openScreenSaverSettings(); });
    connect(m_reload, &QPushButton::clicked, this, [this] { m_model.reloadInstalledSaver(); });

    // With the section as receiver, Qt drops these connections when the section is destroyed, so a
    // model or settings object that lives longer does not call into it.
    connect(&m_model, &ScreenSaverSectionModel::changed, this, &ScreenSaverSettingsSection::refresh);
    // The braced list works because the three signals have the same member-pointer type; one with
    // other parameters would need its own connect().
    for (auto signal :
         {&Settings::screenSaveStyleChanged, &Settings::screenSaverShortcutChanged, &Settings::shortcutFeedbackChanged})
        connect(&m_settings, signal, this, &ScreenSaverSettingsSection::refresh);
    // Fills the section before it is first seen. Without this call the install button would have
    // no title and the value labels no text until something changed.
    refresh();
}

// Safe to repeat at any time, since it takes nothing from the signal that led to it and derives
// all it shows from the current model and settings. The choice of what to show belongs in
// ScreenSaverSectionRows::make(); this method only gathers facts and applies rows.
void ScreenSaverSettingsSection::refresh()
{
    ScreenSaverSectionRows::Facts facts;
    facts.state = m_model.sectionState();
    facts.style = m_settings.screenSaveStyle();
    facts.hasShortcut = m_settings.screenSaverShortcut().has_value();
    facts.shortcutFeedback = m_settings.shortcutFeedback();
    // Stored before the widgets are touched, so rows() already gives the new rows while they are
    // being applied.
    m_rows = ScreenSaverSectionRows::make(facts);

    PlainTextLabel::setText(m_installState, text(m_rows.installText));
    // Looks the style up by its number, not its position. A style without an item gives -1, which
    // leaves the picker with nothing selected.
    const int styleIndex = m_style->findData(static_cast<int>(facts.style));
    if (styleIndex != m_style->currentIndex())
        m_style->setCurrentIndex(styleIndex);
    m_wallpaperCaption->setVisible(m_rows.showsWallpaperCaption);
    PlainTextLabel::setText(m_automationState, text(m_rows.automationText));
    m_enable->setEnabled(m_rows.enableEnabled);
    m_openAutomationSettings->setVisible(m_rows.showsOpenAutomationSettings);
    PlainTextLabel::setText(m_registrationState, text(m_rows.registrationText));
    showOptional(m_registrationMessage, m_rows.registrationMessage);
    showOptional(m_shortcutFeedback, m_rows.shortcutFeedback);
    showOptional(m_automationMessage, m_rows.automationMessage);
    m_test->setEnabled(m_rows.testEnabled);
    // Title and enabled flag come from the same install state: for sourceUnavailable the button
    // reads "Install…" but is disabled.
    m_install->setText(text(m_rows.installTitle));
    m_install->setEnabled(m_rows.installEnabled);
    m_reload->setEnabled(m_rows.reloadEnabled);
    showOptional(m_installMessage, m_rows.installMessage);
}

} // namespace velquin
