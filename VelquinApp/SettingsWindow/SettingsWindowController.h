#pragma once

#include "VelquinApp/SettingsWindow/SettingsView.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velquin {

// The one settings window of the run. The first show() builds the view from what `makeInputs`
// gives at that moment; every later show(), also after the person closed the window, brings the
// same window forward, raised and focused, without building anything again. Closing only hides it.
// Main thread only.
class SettingsWindowController final : public QObject {
    Q_OBJECT
public:
    explicit SettingsWindowController(std::function<SettingsView::Inputs()> makeInputs, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    void show();
    // None before the first show().
    SettingsView *window() const { return m_window.get(); }

signals:
    void windowShown(QWidget *window);

private:
    std::function<SettingsView::Inputs()> m_makeInputs;
    std::unique_ptr<SettingsView> m_window;
};

} // namespace velquin
