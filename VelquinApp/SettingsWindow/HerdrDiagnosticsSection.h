#pragma once

#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "VelquinApp/SettingsWindow/HerdrDiagnosticsModel.h"

#include <QWidget>

#include <memory>
#include <set>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velquin {

class ClipboardWriting;
class RegistryObservation;
class SessionRegistry;
class URLOpening;

// The settings window's "herdr diagnostics" section: the health of herdr for each local session,
// the local panes whose agent detection is stuck at unknown with herdr's explanation on request,
// the command that installs a missing integration, Refresh and the herdr logs folder. Changes
// nothing in herdr and writes no preference. Refreshes each time it is shown. Main thread only.
class HerdrDiagnosticsSection final : public QWidget {
    Q_OBJECT

public:
    // At most this many stuck panes get a row; the rest are counted in one line.
    static constexpr std::size_t maximumPaneRows = 12;

    // `registry` may be null or go first; `clipboard` and `opener` may be null (then Copy Fix and
    // the logs button are not offered).
    HerdrDiagnosticsSection(SessionRegistry *registry, std::shared_ptr<ClipboardWriting> clipboard,
                            std::shared_ptr<URLOpening> opener, HerdrDiagnosticsModel::Options options = {},
                            QWidget *parent = nullptr);

    HerdrDiagnosticsModel &model() const { return *m_model; }

    // Asks herdr about every local session (or the default one) unless a round runs.
    void refresh();
    // "~/.config/herdr".
    static std::string logsFolder();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void renderHealth();
    void renderPanes();
    void openLogs();

    RegistryObservation *m_registry;
    HerdrDiagnosticsModel *m_model;
    std::shared_ptr<ClipboardWriting> m_clipboard;
    std::shared_ptr<URLOpening> m_opener;

    QWidget *m_checking = nullptr;
    QWidget *m_healthRows = nullptr;
    QWidget *m_divider = nullptr;
    QLabel *m_unknownTitle = nullptr;
    QWidget *m_paneRows = nullptr;
    QLabel *m_morePanes = nullptr;
    QLabel *m_noUnknown = nullptr;
    QLabel *m_error = nullptr;
    // herdr's own output behind the error line, shown on request.
    QWidget *m_errorOutput = nullptr;
    // Panes whose herdr output the person opened; their rows are rebuilt on every render.
    std::set<std::string> m_openPaneOutputs;
    QPushButton *m_refreshButton = nullptr;
    QPushButton *m_logsButton = nullptr;
    QLabel *m_logsProblem = nullptr;
    // Rows are rebuilt from the event loop, never inside a click on one of their buttons.
    ChangeCoalescer m_render{this, [this] { render(); }};
};

} // namespace velquin
