#pragma once

#include "VelquinApp/Onboarding/PiExtensionInstalling.h"
#include "VelquinApp/Onboarding/SetupLoginItem.h"
#include "VelquinApp/Onboarding/SetupStep.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace velquin {

class OnboardingModel;

// How one step's row of the rail looks for its mark.
struct SetupRailRow {
    SetupStep step = SetupStep::welcome;
    std::string label;
    bool optional = false;
    std::string glyph;
    QColor glyphColour;
    QColor circleFill;
    QColor ringColour;
    QColor labelColour;
    bool highlighted = false;
};

// The left column of the setup window: the app's mark, the six steps with a mark that shows where
// the user is and how each step ended, and a box that sums up what the app holds so far. It only
// shows: nothing in it can be clicked.
class SetupRail : public QWidget {
    Q_OBJECT

public:
    static constexpr int railWidth = 236;

    explicit SetupRail(OnboardingModel &model, QWidget *parent = nullptr);

    static std::string label(SetupStep step);
    static SetupRailRow row(SetupStep step, StepMark mark);
    // The summary lines, name and value, top to bottom.
    static std::vector<std::pair<std::string, std::string>>
    held(const std::string &notifications, LoginItemStatus login, const PiExtensionInstalling::Status &extension);

    // Reads the model again.
    void refresh();
    // What the step's row shows now.
    SetupRailRow shownRow(SetupStep step) const;

private:
    QPointer<OnboardingModel> m_model;
    std::vector<QWidget *> m_rows;
    std::vector<QLabel *> m_heldValues;
};

} // namespace velquin
