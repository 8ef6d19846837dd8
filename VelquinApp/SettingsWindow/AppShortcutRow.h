#pragma once

#include "VelquinApp/Settings/AppShortcutID.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace velquin {

class Settings;
class ShortcutRecorder;

// One row of the keyboard settings: the entry's title, its chord in a recording field, why the chord
// is not in effect (when it is not), and a reset when the user changed it. The row owns the recording
// flag; while it records, the settings say a shortcut is being captured. Everything it stores goes
// through the settings' shortcut operations. Main thread only; `settings` outlives the row.
class AppShortcutRow final : public QWidget {
    Q_OBJECT

public:
    AppShortcutRow(Settings &settings, AppShortcutID id, bool isRecording = false, QWidget *parent = nullptr);
    // A row that goes away while recording ends the capture.
    ~AppShortcutRow() override;

    AppShortcutID shortcutID() const { return m_id; }
    bool isRecording() const { return m_isRecording; }
    ShortcutRecorder *recorder() const { return m_recorder; }
    // The reason the entry's chord is not in effect; empty when it is.
    QString issueText() const;
    bool showsReset() const;

private:
    void refresh();
    void setRecording(bool recording);

    Settings &m_settings;
    AppShortcutID m_id;
    bool m_isRecording;
    QLabel *m_title;
    QLabel *m_issue;
    ShortcutRecorder *m_recorder;
    QPushButton *m_reset;
};

} // namespace velquin
