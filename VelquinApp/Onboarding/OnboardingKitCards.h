#pragma once

#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"

#include <QLabel>
#include <QWidget>

#include <utility>

class QVBoxLayout;

namespace velquin {

class OBBadge;
class OnboardingModel;

// The rounded panel that holds one topic of a step, in a tone. It sets no font or text colour.
class OBCard : public QWidget {
    Q_OBJECT

public:
    explicit OBCard(OBTone tone, QWidget *parent = nullptr);

    // The card's column (spacing 8): callers add their content here.
    QVBoxLayout *content() const { return m_content; }
    void addWidget(QWidget *widget);
    void setTone(OBTone tone);
    OBTone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OBTone m_tone;
    QVBoxLayout *m_content;
};

// One line of a check list: a mark, a key in a 150-pixel column, and a value.
class OBCheckRow : public QWidget {
    Q_OBJECT

public:
    // The value view keeps a font or colour of its own; a text value is set in the row's value face.
    OBCheckRow(const OBCheckIcon &icon, const QString &key, QWidget *value, QWidget *parent = nullptr);
    OBCheckRow(const OBCheckIcon &icon, const QString &key, const QString &value, QWidget *parent = nullptr);

    QLabel *markLabel() const { return m_mark; }
    QLabel *keyLabel() const { return m_key; }
    QWidget *value() const { return m_value; }

private:
    QLabel *m_mark;
    QLabel *m_key;
    QWidget *m_value;
};

// A column of check rows separated by rules, none above the first or below the last.
class OBChecks : public QWidget {
    Q_OBJECT

public:
    explicit OBChecks(QWidget *parent = nullptr);
    void addRow(QWidget *row);
    int rowCount() const { return m_rows; }

private:
    QVBoxLayout *m_layout;
    int m_rows = 0;
};

// The row that says whether automatic update checks are on and leads to the settings that change
// them. It follows the setting while it is shown. In a build without update checks it says so,
// with nothing to change.
class OBUpdateChecksRow : public OBRow {
    Q_OBJECT

public:
    explicit OBUpdateChecksRow(OnboardingModel &model, QWidget *parent = nullptr);

    static std::pair<QString, OBBadgeKind> badgeFor(bool automaticChecks);
    OBBadge *badge() const { return m_badge; }

private:
    static QWidget *trailing(OnboardingModel &model);

    OBBadge *m_badge;
};

} // namespace velquin
