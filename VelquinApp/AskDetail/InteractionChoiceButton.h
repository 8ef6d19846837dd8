#pragma once

#include <QAbstractButton>

#include <functional>

namespace velquin {

// A plain button around a content widget: the content draws everything, the whole rectangle
// takes clicks, and the button carries the identifier automation finds it by.
class InteractionChoiceButton : public QAbstractButton {
    Q_OBJECT

public:
    InteractionChoiceButton(const QString &identifier, QWidget *content, std::function<void()> action,
                            QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velquin
