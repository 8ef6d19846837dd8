#include "VelquinApp/AskDetail/InteractionChoiceButton.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace velquin {

InteractionChoiceButton::InteractionChoiceButton(const QString &identifier, QWidget *content,
                                                 std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_action(std::move(action))
{
    setObjectName(identifier);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // A button keeps to its size hint by default; the row instead takes the card's width and the
    // height its wrapped texts need there.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

std::function<void()> InteractionChoiceButton::takePress() const { return isDown() ? m_action : nullptr; }

// The release is read where the window receives it: with the pressed button gone, Qt has no widget
// to give it to and drops it.
void InteractionChoiceButton::carryPress(std::function<void()> action)
{
    dropCarriedPress();
    QWindow *window = this->window()->windowHandle();
    if (!window || !action)
        return;
    m_carried = std::move(action);
    m_carriedWindow = window;
    window->installEventFilter(this);
}

void InteractionChoiceButton::dropCarriedPress()
{
    if (m_carriedWindow)
        m_carriedWindow->removeEventFilter(this);
    m_carriedWindow = nullptr;
    m_carried = nullptr;
}

bool InteractionChoiceButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_carriedWindow ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease))
        return QAbstractButton::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    std::function<void()> carried = std::move(m_carried);
    dropCarriedPress();
    // Let go on this row, as on the one pressed: the click. Anywhere else it is no click, as for
    // any button; another press starts afresh.
    const bool click = event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
                       isVisible() && isEnabled() && rect().contains(mapFromGlobal(mouse->globalPosition().toPoint()));
    // The click may build the rows anew, this one with them: nothing of it is read after.
    if (click && carried)
        carried();
    return false;
}

void InteractionChoiceButton::paintEvent(QPaintEvent *) {}

} // namespace velquin
