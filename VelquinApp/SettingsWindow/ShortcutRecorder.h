#pragma once

#include "VelquinApp/Settings/GlobalKeyboardShortcut.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace velquin {

// What one key press does to a recording field.
struct RecorderKeyOutcome {
    enum class Kind {
        // A modifier key alone: the chord is still being held down.
        none,
        cancel,
        clear,
        recorded,
        invalid
    };

    Kind kind = Kind::none;
    std::optional<GlobalKeyboardShortcut> chord;

    friend bool operator==(const RecorderKeyOutcome &, const RecorderKeyOutcome &) = default;
};

// A small clickable field that records one key chord. It knows nothing of the catalogue: its host
// owns the recording flag and the chord, hands both in with setState(), and hears back through the
// callbacks. A click starts recording (a second click stops it), Esc cancels, Backspace clears,
// and a key without Ctrl or Super is refused with a message while recording goes on. While it
// records, the chord keys reach the field instead of the window's shortcuts, except Ctrl+Q and
// Ctrl+, which stay with the application. Losing focus, or being hidden, cancels.
class ShortcutRecorder final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *recordingText = "Press shortcut…";
    static constexpr const char *emptyText = "Set Shortcut…";

    explicit ShortcutRecorder(QWidget *parent = nullptr);

    // The host's state: the chord shown when not recording, and whether the field records. A field
    // told to record takes the keyboard focus.
    void setState(std::optional<GlobalKeyboardShortcut> shortcut, bool isRecording);
    const std::optional<GlobalKeyboardShortcut> &shortcut() const { return m_shortcut; }
    bool isRecording() const { return m_isRecording; }
    // "Press shortcut…", the chord's display text, or "Set Shortcut…".
    QString displayedText() const;

    // What a key press becomes while recording (Qt::Key and the held modifiers).
    static RecorderKeyOutcome outcomeForKey(int qtKey, Qt::KeyboardModifiers modifiers);

    std::function<void()> onStartRecording;
    std::function<void()> onCancelRecording;
    std::function<void(GlobalKeyboardShortcut)> onRecorded;
    std::function<void()> onCleared;
    std::function<void(std::string)> onInvalid;

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void cancel();

    std::optional<GlobalKeyboardShortcut> m_shortcut;
    bool m_isRecording = false;
};

} // namespace velquin
