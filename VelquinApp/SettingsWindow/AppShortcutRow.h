#pragma once

#include "VelquinApp/Settings/AppShortcutID.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace velquin {

class Settings;
class ShortcutRecorder;

// One row of the keyboard settings: the entry's title, its chord in a recording field, Disable
// (only while the entry has a chord) and Reset, and under them why the chord is not in effect, in
// orange, when it is not. The row owns the recording flag; while it records, the settings say a
// shortcut is being captured. Everything it stores goes through the settings' shortcut
// operations. Main thread only; `settings` outlives the row.
class AppShortcutRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int recorderWidth = 150;
    static constexpr int recorderHeight = 28;
    static constexpr int compactButtonWidth = 58;
    static constexpr const char *recorderHelp = "Click to record. Esc cancels; Backspace disables.";

    AppShortcutRow(Settings &settings, AppShortcutID id, bool isRecording = false, QWidget *parent = nullptr);
    // A row that goes away while recording ends the capture.
    ~AppShortcutRow() override;

    AppShortcutID shortcutID() const { return m_id; }
    bool isRecording() const { return m_isRecording; }
    ShortcutRecorder *recorder() const { return m_recorder; }
    // The reason the entry's chord is not in effect; empty when it is.
    QString issueText() const;
    QPushButton *disableButton() const { return m_disable; }
    QPushButton *resetButton() const { return m_reset; }

private:
    void refresh();
    void setRecording(bool recording);

    Settings &m_settings;
    AppShortcutID m_id;
    bool m_isRecording;
    QLabel *m_title;
    QLabel *m_issue;
    ShortcutRecorder *m_recorder;
    QPushButton *m_disable;
    QPushButton *m_reset;
};

} // namespace velquin
