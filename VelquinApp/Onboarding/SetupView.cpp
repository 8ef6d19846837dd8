#include "VelquinApp/Onboarding/SetupView.h"

#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/OnboardingWindowLook.h"
#include "VelquinApp/Onboarding/SetupHeader.h"
#include "VelquinApp/Onboarding/SetupRail.h"
#include "VelquinApp/Onboarding/SetupStepBodies.h"
#include "VelquinApp/Onboarding/WelcomeStep.h"
#include "VelquinApp/WidgetKit/ReturnDefault.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velquin {

namespace {

QString qt(const std::string &text) { return QString::fromStdString(text); }

// A small indeterminate progress indicator: an arc that turns while it is shown.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
    {
        setFixedSize(14, 14);
        m_timer->setInterval(60);
        connect(m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_timer->start(); }
    void hideEvent(QHideEvent *) override { m_timer->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(VadozPalette::hairline(), 2));
        painter.drawEllipse(circle);
        painter.setPen(QPen(OB::text2(), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(circle, -m_angle * 16, 100 * 16);
    }

private:
    QTimer *m_timer;
    int m_angle = 0;
};

bool takesTab(const QWidget *widget, const QWidget *within)
{
    return widget->isVisibleTo(within) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

bool isTextField(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget);
}

} // namespace

SetupView::SetupView(OnboardingModel &model, QWidget *parent)
    : SetupView(
          model, [&model](SetupStep step, QWidget *body) { return makeSetupStepBody(step, model, body); }, parent)
{
}

SetupView::SetupView(OnboardingModel &model, BodyFactory bodies, QWidget *parent)
    : QWidget(parent), m_model(&model), m_bodies(std::move(bodies))
{
    setUpOnboardingWindow(*this, QStringLiteral("setupView"), QStringLiteral("Set up Velquin"), fixedWidth,
                          fixedHeight);

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    m_rail = new SetupRail(model, this);
    columns->addWidget(m_rail);
    columns->addWidget(new OBRule(Qt::Vertical, VadozPalette::hairline(), this));

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    m_scroll = makeOnboardingScrollArea(QStringLiteral("setupBodyScroll"), this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("setupBodyColumn"));
    content->setAutoFillBackground(false);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(32, 26, 32, 10);
    m_content->setSpacing(0);
    m_content->addStretch(1);
    m_scroll->setWidget(content);
    // The window's surface shows through the column (setting the widget turned its fill on).
    content->setAutoFillBackground(false);
    right->addWidget(m_scroll, 1);
    right->addWidget(new OBRule(Qt::Horizontal, VadozPalette::hairline(), this));

    m_footer = new SetupFooterBar(model, this);
    right->addWidget(m_footer);
    columns->addLayout(right, 1);

    connect(&model, &OnboardingModel::changed, this, &SetupView::refresh);
    refresh();
}

void SetupView::refresh()
{
    if (!m_model)
        return;
    const SetupStep step = m_model->step();
    if (m_shownStep != step)
        showBody(step);
    m_footer->showRow(SetupFooter::forStep(*m_model));
}

std::vector<QRect> SetupView::keptInSight() const
{
    std::vector<QRect> parts{m_rail->geometry()};
    const SetupHeader *header = m_body ? m_body->findChild<const SetupHeader *>() : nullptr;
    if (header == nullptr)
        return parts;
    const QLabel *title = header->titleLabel();
    const int titleEnd = std::min(title->mapTo(this, QPoint(0, title->height())).y(), height());
    if (titleEnd > 0)
        parts.emplace_back(QPoint(m_rail->geometry().right() + 1, 0), QPoint(width() - 1, titleEnd - 1));
    return parts;
}

void SetupView::showBody(SetupStep step)
{
    if (m_body) {
        m_content->removeWidget(m_body);
        m_body->hide();
        // A click inside the old body may still be on the stack.
        m_body->deleteLater();
        m_body = nullptr;
    }
    m_shownStep = step;
    QWidget *content = m_scroll->widget();
    m_body = step == SetupStep::welcome ? new WelcomeStep(*m_model, content)
                                        : (m_bodies ? m_bodies(step, content) : nullptr);
    if (m_body) {
        m_body->setParent(content);
        m_content->insertWidget(0, m_body);
        m_body->show();
    }
    m_scroll->verticalScrollBar()->setValue(0);
}

SetupFooterBar::SetupFooterBar(OnboardingModel &model, QWidget *parent) : QWidget(parent), m_model(&model)
{
    setObjectName(QStringLiteral("setupFooter"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(20, 12, 20, 12);
    m_layout->setSpacing(10);
    setFixedHeight(QFontMetrics(OB::font(13, QFont::DemiBold)).height() + 2 * 6 + 2 * 12);
}

void SetupFooterBar::showRow(SetupFooterRow row)
{
    if (m_shown && row == m_row)
        return;
    const bool focusInside = isAncestorOf(QApplication::focusWidget());
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // A click on the old button may still be on the stack.
            widget->deleteLater();
        }
        delete item;
    }
    m_row = std::move(row);
    m_shown = true;
    if (!m_model)
        return;

    OBButton *primary = nullptr;
    for (const SetupFooterItem &item : m_row) {
        if (const auto *state = std::get_if<OBButtonState>(&item)) {
            auto *button = new OBButton(*m_model, *state, this);
            const bool isDefault = state->kind == OBButtonKind::primary && !state->disabled;
            DefaultActionIf::apply(button, isDefault);
            if (isDefault)
                primary = button;
            m_layout->addWidget(button, 0, Qt::AlignVCenter);
        } else if (const auto *hint = std::get_if<SetupFooterHint>(&item)) {
            auto *label = new OBHint(qt(hint->text), this);
            label->setWordWrap(false);
            label->setObjectName(QStringLiteral("setupFooterHint"));
            m_layout->addWidget(label, 0, Qt::AlignVCenter);
        } else if (std::holds_alternative<SetupFooterSpacer>(item)) {
            m_layout->addStretch(1);
        } else if (const auto *progress = std::get_if<SetupFooterProgress>(&item)) {
            auto *spinner = new Spinner(this);
            spinner->setObjectName(QStringLiteral("setupFooterProgress"));
            m_layout->addWidget(spinner, 0, Qt::AlignVCenter);
            auto *label = new OBHint(qt(progress->text), this);
            label->setWordWrap(false);
            label->setObjectName(QStringLiteral("setupFooterHint"));
            m_layout->addWidget(label, 0, Qt::AlignVCenter);
        }
    }
    if (focusInside && primary)
        primary->setFocus(Qt::OtherFocusReason);
}

std::vector<QWidget *> SetupFooterBar::controls() const
{
    std::vector<QWidget *> widgets;
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget *widget = m_layout->itemAt(i)->widget())
            widgets.push_back(widget);
    return widgets;
}

void SetupView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget *focus = QApplication::focusWidget();
        const bool textFocused = focus && isAncestorOf(focus) && isTextField(focus);
        if (!textFocused && pressReturnDefault(m_footer)) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

std::vector<QWidget *> SetupView::tabOrder() const
{
    std::vector<QWidget *> order;
    if (m_body) {
        QWidget *widget = m_body;
        do {
            widget = widget->nextInFocusChain();
            if (widget != m_body && m_body->isAncestorOf(widget) && takesTab(widget, this))
                order.push_back(widget);
        } while (widget && widget != m_body);
    }
    for (QWidget *widget : m_footer->controls())
        if (takesTab(widget, this))
            order.push_back(widget);
    return order;
}

bool SetupView::focusNextPrevChild(bool next)
{
    const std::vector<QWidget *> order = tabOrder();
    if (order.empty())
        return QWidget::focusNextPrevChild(next);
    QWidget *focus = QApplication::focusWidget();
    const auto at = std::find(order.begin(), order.end(), focus);
    std::size_t index = 0;
    if (at == order.end())
        index = next ? 0 : order.size() - 1;
    else {
        const auto position = static_cast<std::size_t>(at - order.begin());
        index = next ? (position + 1) % order.size() : (position + order.size() - 1) % order.size();
    }
    QWidget *target = order[index];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (m_body && m_body->isAncestorOf(target))
        m_scroll->ensureWidgetVisible(target);
    return true;
}

} // namespace velquin
