#pragma once

#include "VelquinApp/Onboarding/PermissionsPageState.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace velquin {

class OnboardingModel;

// The "Setup & permissions" page: two columns of rows that say what Velquin touches and asks for,
// each with its state and, where the person can act, one small button; a footer that starts the
// setup again. It draws PermissionsPage::state and rebuilds its rows only when that changed.
class PermissionsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 900;
    static constexpr int fixedHeight = 642;

    explicit PermissionsView(OnboardingModel &model, QWidget *parent = nullptr);

    const std::optional<PermissionsPageState> &shown() const { return m_shown; }
    QScrollArea *scrollArea() const { return m_scroll; }

public slots:
    // Reads the model and the preferences again.
    void refresh();

protected:
    // While the page is in sight it follows pi's folders and the agent shortcuts' state, so a pi
    // installed meanwhile shows, and a refusal shows only while the desktop refuses.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build(const PermissionsPageState &state);
    QWidget *rowView(const PermissionsRow &row, QWidget *parent);
    // The items side by side in one row; a title's strip keeps to the left.
    QWidget *itemStrip(const std::vector<PermissionsItem> &items, int spacing, bool leftAligned);
    QWidget *itemView(const PermissionsItem &item, QWidget *parent);

    QPointer<OnboardingModel> m_model;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_columns;
    std::optional<PermissionsPageState> m_shown;
};

} // namespace velquin
