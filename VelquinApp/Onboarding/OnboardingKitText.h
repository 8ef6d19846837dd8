#pragma once

#include "VelquinApp/Onboarding/OnboardingAction.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/WidgetKit/StyledRunsLabel.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin {

class OnboardingModel;

// The small upper-case line above a heading, with an optional tag after " · " that is amber when
// the thing is required.
class OBEyebrow : public StyledRunsLabel {
    Q_OBJECT

public:
    explicit OBEyebrow(const QString &text, std::optional<QString> tag = std::nullopt, bool required = false,
                       QWidget *parent = nullptr);

    // The pieces as drawn: the upper-cased text, then the separator and the upper-cased tag.
    static std::vector<Run> runsFor(const QString &text, const std::optional<QString> &tag, bool required);
};

// A quiet explanatory line that wraps as it needs.
class OBHint : public QLabel {
    Q_OBJECT

public:
    explicit OBHint(const QString &text, QWidget *parent = nullptr);
};

// A small upper-case status pill; it keeps its full width, its neighbours give way.
class OBBadge : public QWidget {
    Q_OBJECT

public:
    OBBadge(const QString &text, OBBadgeKind kind, QWidget *parent = nullptr);

    void setContent(const QString &text, OBBadgeKind kind);
    // The words as given, and as drawn.
    const QString &text() const { return m_text; }
    QString shownText() const { return m_text.toUpper(); }
    OBBadgeKind kind() const { return m_kind; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    OBBadgeKind m_kind;
};

// A card's heading: an optional status dot, the bold title, an optional badge right after it.
class OBCardTitle : public QWidget {
    Q_OBJECT

public:
    using Badge = std::pair<QString, OBBadgeKind>;

    explicit OBCardTitle(const QString &text, std::optional<Badge> badge = std::nullopt,
                         std::optional<QColor> dot = std::nullopt, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    OBBadge *badge() const { return m_badge; }

private:
    QLabel *m_title;
    OBBadge *m_badge = nullptr;
};

// A path, command or file name in the monospaced face, in the caller's colour.
class OBCode : public QLabel {
    Q_OBJECT

public:
    explicit OBCode(const QString &text, const QColor &colour = OB::text(), QWidget *parent = nullptr);
};

// What one kit button shows and does: its action, the title when it is not the action's label, its
// look, its size and whether it responds.
struct OBButtonState {
    OnboardingAction action = OnboardingAction::continueSetup;
    std::optional<std::string> label;
    OBButtonKind kind = OBButtonKind::normal;
    bool small = false;
    bool disabled = false;

    // The visible title: the label, or else the action's own label.
    std::string title() const;

    friend bool operator==(const OBButtonState &, const OBButtonState &) = default;
};

// The kit's only button. A press hands its action to the onboarding model. Its object name is the
// action's label even when another title shows, so every onboarding button is found by its action.
class OBButton : public QPushButton {
    Q_OBJECT

public:
    OBButton(OnboardingModel &model, OBButtonState state, QWidget *parent = nullptr);
    OBButton(OnboardingModel &model, OnboardingAction action, OBButtonKind kind, QWidget *parent = nullptr);

    const OBButtonState &state() const { return m_state; }
    OnboardingAction action() const { return m_state.action; }
    // A changed title, look or enabled state takes effect at once.
    void setState(OBButtonState state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply();

    QPointer<OnboardingModel> m_model;
    OBButtonState m_state;
};

} // namespace velquin
