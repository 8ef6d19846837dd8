#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QWindow;

namespace velquin {

// A plain button around a content widget: the content draws everything, the whole rectangle
// takes clicks, and the button carries the identifier automation finds it by.
class InteractionChoiceButton : public QAbstractButton {
    Q_OBJECT

public:
    // `action` is what a click does; it keeps what it needs by value, so that it can outlive the
    // button (see takePress).
    InteractionChoiceButton(const QString &identifier, QWidget *content, std::function<void()> action,
                            QWidget *parent = nullptr);

    // The action of a press under way on this button, which is about to be replaced; empty when the
    // mouse button is not held on it.
    std::function<void()> takePress() const;
    // The button built in the place of one held down a moment ago: the release of that press on it
    // is the click, and does what the replaced button's would have.
    void carryPress(std::function<void()> action);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dropCarriedPress();

    std::function<void()> m_action;
    std::function<void()> m_carried;
    QPointer<QWindow> m_carriedWindow;
};

} // namespace velquin
