#pragma once

#include "VelquinApp/Onboarding/OnboardingKitText.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;

namespace velquin {

class OnboardingModel;
class SetupHeader;

// What the one-time notice for people coming from an older build says and offers. The footer
// lists its buttons leading to trailing; none stands for the flexible space that pushes the rest
// to the trailing edge.
struct UpgradeNoticeState {
    std::string eyebrow;
    std::string title;
    std::string lede;
    std::vector<std::optional<OBButtonState>> footer;

    // Before the confirmation the notice asks (first to open the settings, then to confirm); after
    // it, it thanks and offers "Done". Both flags live in the model for the whole run.
    static UpgradeNoticeState of(bool removed, bool settingsOpened);

    friend bool operator==(const UpgradeNoticeState &, const UpgradeNoticeState &) = default;
};

// The upgrade notice's content: the heading block at the top, a rule and the footer of the
// current state. Redrawn whenever the model's two flags change.
class UpgradeNoticeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 900;
    static constexpr int fixedHeight = 262;

    explicit UpgradeNoticeView(OnboardingModel &model, QWidget *parent = nullptr);

    const UpgradeNoticeState &shown() const { return m_shown; }
    SetupHeader *header() const { return m_header; }

public slots:
    void refresh();

private:
    void build(const UpgradeNoticeState &state);

    QPointer<OnboardingModel> m_model;
    QWidget *m_headerBlock;
    SetupHeader *m_header = nullptr;
    QWidget *m_footer;
    QPointer<QWidget> m_footerRow;
    UpgradeNoticeState m_shown;
};

} // namespace velquin
