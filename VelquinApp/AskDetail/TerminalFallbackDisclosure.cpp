/*
 * Lets the user drive a pane by hand from a fold-out with a jump button, a warning and a row for
 * text and keys. Edits go to the model through the commands, and each model change comes back
 * through refresh(), which updates the field, the row's enabled state and the remembered prompt.
 * Text and key commands carry that remembered prompt, so they name the ask that was on view. The
 * shelf class wraps one fold-out, opened from the start, on a painted background.
 */
#include "VelquinApp/AskDetail/TerminalFallbackDisclosure.h"

#include "VelquinApp/AskDetail/AnswerShelfLayout.h"
#include "VelquinApp/AskDetail/ShelfControlsState.h"
#include "VelquinApp/AskDetail/ShelfWidgets.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/VadozSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velquin {

namespace {

// The arrow must stay a single character at the front, because setExpanded() swaps exactly that
// one.
QString toggleText(const std::string &title, bool expanded)
{
    return QString::fromUtf8(expanded ? "\u25BE " : "\u25B8 ") + qs(title);
}

} // namespace

TerminalFallbackDisclosure::TerminalFallbackDisclosure(VadozModel &model, CardCommands &commands,
                                                       const std::string &title, std::optional<std::string> warning,
                                                       bool expanded, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_expanded(expanded)
{
    setObjectName(QStringLiteral("terminal-fallback"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toggle = new QPushButton(toggleText(title, expanded), this);
    m_toggle->setObjectName(QStringLiteral("terminal-fallback-toggle"));
    m_toggle->setIcon(symbolIcon(VadozSymbol::terminal, VadozPalette::secondaryText(), 10));
    stylePlainButton(m_toggle, VadozPalette::secondaryText(), expandedFont(9, QFont::DemiBold));
    connect(m_toggle, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_content = new QWidget(this);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 7, 0, 0);
    content->setSpacing(7);
    m_jump = new QPushButton(QStringLiteral("Jump to this pane"), m_content);
    m_jump->setObjectName(QStringLiteral("terminal-jump"));
    stylePlainButton(m_jump, VadozPalette::action(), expandedFont(10, QFont::DemiBold));
    // Decided once from the title, which isn't stored as a member; a fold-out with another title
    // never shows the jump.
    m_jump->setVisible(title == AnswerShelfLayout::answerInTerminalTitle);
    connect(m_jump, &QPushButton::clicked, this, [this] {
        // The selection is read at the click, not when the button is built; with nothing selected
        // the click does nothing.
        if (const std::optional<AgentRef> agent = m_model.state()->card.selected)
            m_commands.jump(*agent);
    });
    content->addWidget(m_jump, 0, Qt::AlignLeft);

    m_warning = styledLabel({}, expandedFont(9, QFont::Medium), VadozPalette::blocked(), true, m_content);
    m_warning->setObjectName(QStringLiteral("terminal-warning"));
    content->addWidget(m_warning);

    m_keyRow = new QWidget(m_content);
    m_keyRow->setObjectName(QStringLiteral("terminal-key-row"));
    auto *row = new QHBoxLayout(m_keyRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    m_field = ShelfWidgets::field(QStringLiteral("Keys or text…"), QStringLiteral("terminal-text-field"), m_keyRow);
    // Typed for the terminal as is: never trimmed.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_commands.setReplyText(text.toStdString()); });
    // Return in the field types as the default button does: Return reaches the terminal only from
    // the button that shows it.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_commands.typeTextWithoutSubmitSelected(m_drawn); });
    row->addWidget(m_field, 1);
    m_type = new QPushButton(QStringLiteral("Type"), m_keyRow);
    m_type->setObjectName(QStringLiteral("terminal-type"));
    ShelfWidgets::styleProminent(m_type, VadozPalette::action());
    // m_drawn is read through `this` at the click, so it is the prompt of the latest refresh and
    // not the one from construction.
    connect(m_type, &QPushButton::clicked, this, [this] { m_commands.typeTextWithoutSubmitSelected(m_drawn); });
    row->addWidget(m_type);
    m_send = new QPushButton(QStringLiteral("Type + \u21A9"), m_keyRow);
    m_send->setObjectName(QStringLiteral("terminal-send"));
    ShelfWidgets::styleBordered(m_send);
    connect(m_send, &QPushButton::clicked, this, [this] { m_commands.sendManualTextSelected(m_drawn); });
    row->addWidget(m_send);
    m_more = ShelfWidgets::menuButton(QStringLiteral("\u2328 More"), QStringLiteral("terminal-more"), m_keyRow);
    auto *menu = new QMenu(m_more);
    const auto &keys = ShelfControlsState::terminalKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Index 4 is Return, the first entry after the four arrows.
        if (i == 4)
            menu->addSeparator();
        // Copied for the closure below; its pointers refer to string literals, so they stay valid
        // for as long as the menu lives.
        const ShelfControlsState::TerminalKey key = keys[i];
        QAction *action = menu->addAction(QString::fromUtf8(key.title));
        action->setObjectName(QStringLiteral("terminal-key-") + QString::fromUtf8(key.key));
        connect(action, &QAction::triggered, this, [this, key] { m_commands.sendRawKeysSelected({key.key}, m_drawn); });
    }
    m_more->setMenu(menu);
    row->addWidget(m_more);
    content->addWidget(m_keyRow);
    layout->addWidget(m_content);

    setWarning(std::move(warning));
    // Set directly because setExpanded() returns early when the value is unchanged, and the
    // content would then ignore a closed start.
    m_content->setVisible(m_expanded);
    connect(&m_model, &VadozModel::changed, this, &TerminalFallbackDisclosure::refresh);
    // The first refresh comes last: it writes to the key row and the field, which must exist by
    // now, and it fills m_drawn before a click can use it.
    refresh();
}

// No warning hides the label and clears its text, so an old message can't reappear. The
// constructor calls this too, once the label exists.
void TerminalFallbackDisclosure::setWarning(std::optional<std::string> warning)
{
    m_warning->setVisible(warning.has_value());
    m_warning->setText(warning ? QString::fromUtf8("\u26A0 ") + qs(*warning) : QString());
}

void TerminalFallbackDisclosure::setExpanded(bool expanded)
{
    // Keeps expandedChanged to real changes, so a listener that sets the same value again causes
    // no loop.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_content->setVisible(expanded);
    const QString text = m_toggle->text();
    m_toggle->setText((expanded ? QString::fromUtf8("\u25BE") : QString::fromUtf8("\u25B8")) + text.mid(1));
    emit expandedChanged(expanded);
}

void TerminalFallbackDisclosure::refresh()
{
    // The keys and text typed here go to the ask the card shows with this refresh.
    m_drawn = m_model.state()->card.drawn;
    // Disabling the row also disables the field, both buttons and the menu button inside it; the
    // toggle and the jump sit outside and stay live.
    m_keyRow->setEnabled(!m_model.state()->card.isActing);
    // A programmatic setText doesn't emit textEdited, so this write isn't sent back to
    // setReplyText().
    ShelfWidgets::syncField(m_field, m_model.state()->card.replyText);
}

TerminalFallbackShelf::TerminalFallbackShelf(VadozModel &model, CardCommands &commands, const std::string &warning,
                                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("terminal-fallback-shelf"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    // The disclosure is a child of the shelf and is deleted with it, so a pointer from
    // disclosure() must not outlive the shelf.
    m_disclosure =
        new TerminalFallbackDisclosure(model, commands, AnswerShelfLayout::terminalFallbackTitle, warning, true, this);
    layout->addWidget(m_disclosure);
}

void TerminalFallbackShelf::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole rectangle, margins included, so the shelf has its own surface behind the
    // fold-out.
    painter.fillRect(rect(), VadozPalette::surface());
}

} // namespace velquin
