#include "VelquinApp/AskDetail/InteractionChoiceButton.h"

#include <QVBoxLayout>

namespace velquin {

InteractionChoiceButton::InteractionChoiceButton(const QString &identifier, QWidget *content,
                                                 std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(identifier);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void InteractionChoiceButton::paintEvent(QPaintEvent *) {}

} // namespace velquin
