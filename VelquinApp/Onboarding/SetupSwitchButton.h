#pragma once

#include <QAbstractButton>

class QLabel;

namespace velquin {

class OBSwitch;

// A drawn switch made clickable: an optional label and the kit's switch, as one button without
// any chrome of its own. It shows the state it is given; a click only asks its owner to change it.
class SetupSwitchButton : public QAbstractButton {
    Q_OBJECT

public:
    SetupSwitchButton(const QString &label, bool on, QWidget *parent = nullptr);

    bool isOn() const;
    QLabel *label() const { return m_label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label = nullptr;
    OBSwitch *m_switch;
};

} // namespace velquin
