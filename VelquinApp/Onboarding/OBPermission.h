#pragma once

#include "VelquinApp/Onboarding/OnboardingKitStyle.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <vector>

namespace velquin {

class OBBadge;

// The card for one thing the app may use or install: what it is and where it lives, its state,
// what it lets the app do, what it cannot do, how to turn it off, and what happens without it,
// with the caller's buttons in its footer. It reads no model and acts on nothing itself.
class OBPermission : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString name;
        QString location;
        QString badgeText;
        OBBadgeKind badgeKind = OBBadgeKind::optional;
        QString lets;
        QString cannot;
        QString turnOff;
        QString without;
    };

    // The card takes the action views and lays them at the footer's trailing edge.
    OBPermission(const Content &content, const std::vector<QWidget *> &actions, QWidget *parent = nullptr);

    QLabel *nameLabel() const { return m_name; }
    QLabel *locationLabel() const { return m_location; }
    OBBadge *badge() const { return m_badge; }
    QLabel *withoutLabel() const { return m_without; }
    QWidget *footer() const { return m_footer; }
    // The three middle columns, left to right.
    const std::vector<QWidget *> &columns() const { return m_columns; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *column(const QString &label, const QString &content);

    QLabel *m_name;
    QLabel *m_location;
    OBBadge *m_badge;
    QLabel *m_without;
    QWidget *m_footer;
    std::vector<QWidget *> m_columns;
};

} // namespace velquin
