#include "VelquinApp/SettingsWindow/AppShortcutRow.h"

#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/ShortcutRecorder.h"
#include "VelquinApp/WidgetKit/ColourDot.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

namespace {

// Problems the person has to act on.
const QColor &problemOrange()
{
    static const QColor orange(255, 159, 10);
    return orange;
}

QFont pixelFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

AppShortcutRow::AppShortcutRow(Settings &settings, AppShortcutID id, bool isRecording, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_id(id), m_isRecording(isRecording)
{
    const QString name = QString::fromLatin1(rawValue(id).data(), static_cast<qsizetype>(rawValue(id).size()));
    setObjectName(QStringLiteral("shortcut-row-") + name);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto *row = new QHBoxLayout;
    // Tight enough that the longest title ("Send recommended") keeps to one line in the window.
    row->setSpacing(6);
    stack->addLayout(row);

    const QString titleText = QString::fromUtf8(title(id).data(), static_cast<qsizetype>(title(id).size()));
    m_title = PlainTextLabel::make(titleText, this);
    m_title->setObjectName(QStringLiteral("shortcut-title-") + name);
    m_title->setFont(pixelFont(font(), 13));
    // The settings form is narrow: a long title takes a second line rather than widening the row.
    m_title->setWordWrap(true);
    row->addWidget(m_title, 1, Qt::AlignVCenter);

    m_recorder = new ShortcutRecorder(this);
    m_recorder->setObjectName(QStringLiteral("shortcut-recorder-") + name);
    m_recorder->setFont(pixelFont(font(), 12));
    m_recorder->setFixedSize(recorderWidth, recorderHeight);
    m_recorder->setAccessibleName(titleText + QStringLiteral(" shortcut"));
    m_recorder->setToolTip(QString::fromUtf8(recorderHelp));
    row->addWidget(m_recorder, 0, Qt::AlignVCenter);

    m_disable = new QPushButton(QStringLiteral("Disable"), this);
    m_disable->setObjectName(QStringLiteral("shortcut-disable-") + name);
    m_disable->setFont(pixelFont(font(), 12));
    row->addWidget(m_disable, 0, Qt::AlignVCenter);
    m_reset = new QPushButton(QStringLiteral("Reset"), this);
    m_reset->setObjectName(QStringLiteral("shortcut-reset-") + name);
    m_reset->setFont(pixelFont(font(), 12));
    row->addWidget(m_reset, 0, Qt::AlignVCenter);
    // One width for every row's buttons keeps the recorders in one column; the style's own minimum
    // is wider than these short words need.
    for (QPushButton *button : {m_disable, m_reset})
        button->setFixedWidth(compactButtonWidth);

    m_issue = PlainTextLabel::make({}, this);
    m_issue->setObjectName(QStringLiteral("shortcut-issue-") + name);
    m_issue->setFont(pixelFont(font(), 11));
    m_issue->setWordWrap(true);
    setForegroundColour(m_issue, problemOrange());
    stack->addWidget(m_issue);

    m_recorder->onStartRecording = [this] { setRecording(true); };
    m_recorder->onCancelRecording = [this] { setRecording(false); };
    // The refusal of assign() is already the settings' feedback; the row has no use for it.
    m_recorder->onRecorded = [this](GlobalKeyboardShortcut chord) {
        m_settings.assign(std::move(chord), m_id);
        setRecording(false);
    };
    m_recorder->onCleared = [this] {
        m_settings.disable(m_id);
        setRecording(false);
    };
    // The refusal shows as the list's feedback; recording goes on for another try.
    m_recorder->onInvalid = [this](std::string message) { m_settings.setShortcutFeedback(std::move(message)); };
    connect(m_disable, &QPushButton::clicked, this, [this] { m_settings.disable(m_id); });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_settings.resetShortcut(m_id); });

    for (auto signal : {&Settings::shortcutOverridesChanged, &Settings::hotkeyModifierChanged,
                        &Settings::screenSaverShortcutChanged, &Settings::agentRegistrationProblemsChanged})
        connect(&m_settings, signal, this, &AppShortcutRow::refresh);
    if (m_isRecording)
        m_settings.setIsCapturingShortcut(true);
    refresh();
}

AppShortcutRow::~AppShortcutRow()
{
    // The field may still report a cancel while Qt tears the children down; the row is gone by then.
    m_recorder->onStartRecording = nullptr;
    m_recorder->onCancelRecording = nullptr;
    m_recorder->onRecorded = nullptr;
    m_recorder->onCleared = nullptr;
    m_recorder->onInvalid = nullptr;
    if (m_isRecording)
        m_settings.setIsCapturingShortcut(false);
}

QString AppShortcutRow::issueText() const { return m_issue->text(); }

void AppShortcutRow::refresh()
{
    const ResolvedShortcut binding = m_settings.binding(m_id);
    std::optional<std::string> issue = binding.issue;
    if (!issue) {
        const auto &problems = m_settings.agentRegistrationProblems();
        if (const auto found = problems.find(std::string(rawValue(m_id))); found != problems.end())
            issue = found->second;
    }
    PlainTextLabel::setText(m_issue, issue ? QString::fromStdString(*issue) : QString());
    m_issue->setVisible(issue.has_value());
    m_disable->setEnabled(binding.shortcut.has_value());
    m_recorder->setState(binding.shortcut, m_isRecording);
}

void AppShortcutRow::setRecording(bool recording)
{
    m_isRecording = recording;
    m_settings.setIsCapturingShortcut(recording);
    refresh();
}

} // namespace velquin
