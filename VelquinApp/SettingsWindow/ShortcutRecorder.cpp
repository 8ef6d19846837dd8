/*
 * Turns key presses into one chord and reports it to a host through callbacks. While recording, a
 * press is first claimed from the window's shortcuts in event(), then keyPressEvent() has the
 * static outcomeForKey() judge it and calls the callback for that outcome. No handler changes the
 * recording flag or the chord itself: both change only when the host answers with setState(), and
 * the painted text and border follow from them.
 */
#include "VelquinApp/SettingsWindow/ShortcutRecorder.h"

#include "Platform/Desktop/VirtualKeyCodes.h"
#include "VelquinApp/Settings/AppShortcutCatalog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace velquin {

namespace {

// In the virtual-key numbering that virtualKeyForQtKey() returns, not a Qt::Key value; the same
// goes for backspaceKeyCode.
constexpr std::int64_t escapeKeyCode = 53;

// WCAG's relative luminance and contrast ratio, enough to tell a colour that vanishes on a fill.
double luminance(const QColor &colour)
{
    // Undoes the sRGB curve of a 0 to 1 channel, because luminance is a weighted sum of linear
    // light.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter. White on black gives
    // 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The recording border: the palette's highlight where it stands out from the field, else the text
// colour (a dark theme's highlight is a selection shade close to the field itself).
QColor recordingAccent(const QPalette &palette)
{
    const QColor highlight = palette.color(QPalette::Highlight);
    return contrast(highlight, palette.color(QPalette::Base)) >= 3.0 ? highlight : palette.color(QPalette::WindowText);
}
constexpr std::int64_t backspaceKeyCode = 51;

std::uint64_t modifierBits(Qt::KeyboardModifiers modifiers)
{
    // Only these four modifiers count; others, such as Qt's keypad flag, set no bit.
    std::uint64_t bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= GlobalKeyboardShortcut::shiftBit;
    if (modifiers & Qt::ControlModifier)
        bits |= GlobalKeyboardShortcut::controlBit;
    if (modifiers & Qt::AltModifier)
        bits |= GlobalKeyboardShortcut::optionBit;
    // Qt calls the Super key Meta on X11.
    if (modifiers & Qt::MetaModifier)
        bits |= GlobalKeyboardShortcut::commandBit;
    return bits;
}

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    // Counted in so that a press Qt cannot name is passed over quietly instead of being reported
    // as invalid.
    case Qt::Key_unknown: return true;
    default: return false;
    }
}

// Ctrl+Q and Ctrl+, quit and open Settings; a recording field leaves them to the application.
bool isReservedForApplication(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Masked first, so that a keypad flag cannot spoil the exact comparison below. Ctrl+Shift+Q
    // differs from Ctrl alone and can still be recorded.
    const Qt::KeyboardModifiers chord =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return chord == Qt::ControlModifier && (qtKey == Qt::Key_Q || qtKey == Qt::Key_Comma);
}

} // namespace

ShortcutRecorder::ShortcutRecorder(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void ShortcutRecorder::setState(std::optional<GlobalKeyboardShortcut> shortcut, bool isRecording)
{
    m_shortcut = std::move(shortcut);
    // Set before the focus moves. Taking the focus can make another recording field lose it and
    // cancel through its own callback.
    m_isRecording = isRecording;
    // Recording started by the host must receive the keys.
    if (m_isRecording && !hasFocus())
        setFocus(Qt::OtherFocusReason);
    update();
}

QString ShortcutRecorder::displayedText() const
{
    if (m_isRecording)
        return QString::fromUtf8(recordingText);
    if (m_shortcut)
        return QString::fromStdString(m_shortcut->displayText());
    return QString::fromUtf8(emptyText);
}

RecorderKeyOutcome ShortcutRecorder::outcomeForKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (isModifierKey(qtKey))
        return {};
    const std::optional<VirtualKey> key = virtualKeyForQtKey(qtKey);
    // Esc and Backspace are tested before a chord is built and whatever modifiers are held, so
    // Ctrl+Backspace clears and can never be recorded.
    if (key && key->code == escapeKeyCode)
        return {RecorderKeyOutcome::Kind::cancel, std::nullopt};
    if (key && key->code == backspaceKeyCode)
        return {RecorderKeyOutcome::Kind::clear, std::nullopt};
    std::optional<GlobalKeyboardShortcut> chord;
    if (key)
        chord = GlobalKeyboardShortcut::make(key->code, modifierBits(modifiers), key->characters);
    // Reached both by a key without a virtual key code and by a chord that make() refuses.
    if (!chord)
        return {RecorderKeyOutcome::Kind::invalid, std::nullopt};
    return {RecorderKeyOutcome::Kind::recorded, std::move(chord)};
}

QSize ShortcutRecorder::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Measured from the recording prompt alone, so the hint does not change with the chord. A
    // prompt 100 wide and 16 high asks for 128 × 28.
    return {metrics.horizontalAdvance(QString::fromUtf8(recordingText)) + 28, metrics.height() + 12};
}

bool ShortcutRecorder::event(QEvent *event)
{
    // While recording, claim every chord before the window's shortcuts see it.
    if (event->type() == QEvent::ShortcutOverride && m_isRecording) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isReservedForApplication(key->key(), key->modifiers())) {
            // An accepted override makes Qt deliver the key as an ordinary key press, which
            // keyPressEvent() then handles, instead of triggering a shortcut.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ShortcutRecorder::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_isRecording) {
        if (onCancelRecording)
            onCancelRecording();
    } else {
        // Focus comes before the callback, so the field already holds the keyboard when the host
        // answers with setState(). Any mouse button gets here.
        setFocus(Qt::MouseFocusReason);
        if (onStartRecording)
            onStartRecording();
    }
    update();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    // Not passed on either way: typing into the field never reaches its window.
    event->accept();
    if (!m_isRecording)
        return;
    const RecorderKeyOutcome outcome = outcomeForKey(event->key(), event->modifiers());
    switch (outcome.kind) {
    case RecorderKeyOutcome::Kind::none: return;
    case RecorderKeyOutcome::Kind::cancel:
        if (onCancelRecording)
            onCancelRecording();
        return;
    case RecorderKeyOutcome::Kind::clear:
        if (onCleared)
            onCleared();
        return;
    case RecorderKeyOutcome::Kind::recorded:
        // The dereference relies on outcomeForKey() filling the chord whenever it returns this
        // kind.
        if (onRecorded)
            onRecorded(*outcome.chord);
        return;
    case RecorderKeyOutcome::Kind::invalid:
        if (onInvalid)
            onInvalid(std::string(AppShortcutCatalog::missingModifierText));
        return;
    }
}

// Qt also sends this when the whole window loses activation, so switching to another application
// ends the recording too.
void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    cancel();
}

void ShortcutRecorder::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    cancel();
}

void ShortcutRecorder::cancel()
{
    // Losing focus and being hidden can follow one another; once the host has answered the first
    // cancel with setState(), the flag is off and the second does nothing.
    if (m_isRecording && onCancelRecording)
        onCancelRecording();
}

void ShortcutRecorder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one because a pen is centred on its path: the 2-wide recording border reaches 1
    // outwards, just to the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    painter.fillPath(shape, palette().color(QPalette::Base));
    painter.setPen(m_isRecording ? QPen(recordingAccent(palette()), 2) : QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(shape);
    // The prompt is read while a hand is on the keys: text colour, never the accent.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(frame, Qt::AlignCenter, displayedText());
}

} // namespace velquin
