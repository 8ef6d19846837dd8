/*
 * Builds and paints the row-level widgets of the onboarding screens, from command boxes and lists
 * to key caps and the application's mark. Constructors put the child widgets and layouts together;
 * the paint handlers then draw from stored state and palette colours. A list is filled through
 * addRow, and its rows paint square fills, so a frame widget above them rounds the corners. That
 * works only while the frame stays on top and has the list's size. State setters ignore an
 * unchanged value and otherwise schedule a repaint.
 */
#include "VelquinApp/Onboarding/OnboardingKitRows.h"

#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velquin {

namespace {

QColor grey(double white) { return QColor::fromRgbF(float(white), float(white), float(white)); }

// The "Copy" chip of a command box: plain, on a small rounded fill.
class CopyChip : public QPushButton {
public:
    // The name goes into the object name, because the visible text is "Copy" whatever the chip
    // copies.
    CopyChip(const QString &name, QWidget *parent) : QPushButton(QStringLiteral("Copy"), parent)
    {
        setObjectName(name);
        setFlat(true);
        setAutoDefault(false);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(OB::font(11, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Leaves 7 pixels at each side of the text and 1 above and below: text 28 wide and 13 high
    // gives 42 x 15. With the fixed size policy, a layout gives the chip exactly this size.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 14, metrics.height() + 2};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The outline shows only while the chip has focus; paintRounded skips an outline whose
        // alpha is 0.
        OB::paintRounded(painter, QRectF(rect()), 5, VadozPalette::hover(),
                         hasFocus() ? OB::text2() : QColor(Qt::transparent));
        painter.setFont(font());
        painter.setPen(OB::text2());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Draws over a list's rows: the corners outside the rounded outline in the page's surface, then
// the outline. It takes no input.
class RoundedFrame : public QWidget {
public:
    // The frame covers the whole list, so without this attribute it would take the clicks meant
    // for the rows and their buttons.
    explicit RoundedFrame(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), 11, 11);
        // Only the area between the rectangle and the rounded shape is filled. The middle stays
        // unpainted, which lets the rows below show through.
        painter.fillPath(outside.subtracted(inside), VadozPalette::surface());
        painter.setPen(QPen(VadozPalette::hairline(), 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the line inside the
        // widget, and the radius shrinks by the same half to stay concentric with the corner cut.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10.5, 10.5);
    }
};

} // namespace

// --- OBRule ---------------------------------------------------------------------------------------

OBRule::OBRule(Qt::Orientation orientation, const QColor &colour, QWidget *parent) : QWidget(parent), m_colour(colour)
{
    // Only the thickness is fixed; along its length the rule takes whatever space the layout
    // offers.
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void OBRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
}

// --- OBMono ---------------------------------------------------------------------------------------

OBMono::OBMono(const QString &command, OnboardingAction copy, OnboardingModel &model, QWidget *parent)
    : QWidget(parent), m_model(&model)
{
    const QFont mono = OB::font(12, QFont::Normal, OB::Design::monospaced);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(0);
    // The prompt is a label of its own, so selecting the command's text never picks up the "$ ".
    QLabel *prompt = OB::label(QStringLiteral("$ "), mono, OB::text3(), false, this);
    row->addWidget(prompt, 0, Qt::AlignTop);
    m_command = OB::label(command, mono, grey(0.84), true, this);
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_command->setCursor(Qt::IBeamCursor);
    // A long command breaks anywhere, so one unbroken path still wraps inside the box.
    m_command->setMinimumWidth(1);
    row->addWidget(m_command, 1, Qt::AlignTop);
    row->addSpacing(8);
    m_copy = new CopyChip(QString::fromUtf8(OnboardingActions::label(copy)), this);
    row->addWidget(m_copy, 0, Qt::AlignTop);
    // The action is captured by value and the model is held in a QPointer, so a click after the
    // model is destroyed does nothing.
    connect(m_copy, &QPushButton::clicked, this, [this, copy] {
        if (m_model)
            m_model->perform(copy);
    });
}

void OBMono::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    OB::paintRounded(painter, QRectF(rect()), 8, OB::mono(), VadozPalette::hairline());
}

// --- OBRows ---------------------------------------------------------------------------------------

OBRows::OBRows(QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The frame is deliberately not in the layout: it overlaps the rows instead of taking a place
    // among them, so its size and stacking are kept by hand.
    m_frame = new RoundedFrame(this);
}

void OBRows::addRow(QWidget *row)
{
    // The rule goes in before the new row, so none ends up at the top or bottom: three rows give
    // five layout items.
    if (m_rows > 0)
        m_layout->addWidget(new OBRule(Qt::Horizontal, OB::rowRule(), this));
    m_layout->addWidget(row);
    ++m_rows;
    // Newly added children stack above older ones, so the frame has to be raised again or the
    // row's square corners would cover it.
    m_frame->raise();
}

void OBRows::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout sizes the frame, so it follows the list here; otherwise the rounded corners would
    // be drawn in the wrong place.
    m_frame->setGeometry(rect());
    m_frame->raise();
}

// --- OBRow ----------------------------------------------------------------------------------------

OBRow::OBRow(QWidget *title, const std::optional<QString> &subtitle, bool bad, QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_bad(bad)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The title must not be null. Its font and colour are replaced here even when the caller
    // passes a view of its own, unlike the trailing view, which keeps its look.
    title->setParent(this);
    title->setFont(OB::font(13, QFont::DemiBold));
    OB::setForeground(title, OB::text());
    texts->addWidget(title);
    // Without a subtitle no label is made and subtitleLabel() returns null. An empty string still
    // counts as a subtitle and gets its label.
    if (subtitle) {
        m_subtitle = OB::label(*subtitle, OB::font(11.5), OB::text3(), true, this);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    // A null trailing view is allowed and leaves the texts the full width.
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

// The label is made without a parent; the constructor this one delegates to adopts it.
OBRow::OBRow(const QString &title, const std::optional<QString> &subtitle, bool bad, QWidget *trailing, QWidget *parent)
    : OBRow(PlainTextLabel::make(title), subtitle, bad, trailing, parent)
{
}

QColor OBRow::fill(bool bad)
{
    // The tint is slight: a channel at 100 in the card colour and 200 in the alert colour comes
    // out at 106.
    return bad ? mix(VadozPalette::elevated(), VadozPalette::blocked(), 0.06) : VadozPalette::elevated();
}

void OBRow::setBad(bool bad)
{
    if (bad == m_bad)
        return;
    m_bad = bad;
    update();
}

void OBRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill(m_bad));
}

// --- OBSection ------------------------------------------------------------------------------------

OBSection::OBSection(const QString &text, QWidget *parent) : QLabel(parent), m_heading(text)
{
    // The label holds the upper-case text, so callers that need the original spelling must use
    // heading(), not text().
    PlainTextLabel::setText(this, text.toUpper());
    setFont(OB::font(11, QFont::Bold, OB::Design::standard, 0.8));
    OB::setForeground(this, OB::text3());
    setContentsMargins(2, 14, 2, 6);
}

// --- OBKbd ----------------------------------------------------------------------------------------

OBKbd::OBKbd(const QString &text, QWidget *parent) : QLabel(parent)
{
    PlainTextLabel::setText(this, text);
    setFont(OB::font(12, QFont::DemiBold));
    setContentsMargins(7, 2, 7, 2);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OBKbd::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QLabel::paintEvent opens its own, as only one
        // painter may be active on a widget at a time. The cap is painted first so that the text
        // lands on top.
        QPainter painter(this);
        OB::paintRounded(painter, QRectF(rect()), 6, VadozPalette::hover(), VadozPalette::hairline());
    }
    QLabel::paintEvent(event);
}

// --- OBSwitch -------------------------------------------------------------------------------------

OBSwitch::OBSwitch(bool isOn, QWidget *parent) : QWidget(parent), m_isOn(isOn)
{
    // The same 34 x 20 is written into knobRect and paintEvent, so the three must change together.
    setFixedSize(34, 20);
    setFocusPolicy(Qt::NoFocus);
}

void OBSwitch::setOn(bool isOn)
{
    if (isOn == m_isOn)
        return;
    m_isOn = isOn;
    update();
}

// The 16-pixel knob keeps a 2-pixel margin at either end: when on, its left edge is at 34 - 16 - 2
// = 16.
QRectF OBSwitch::knobRect(bool isOn) { return {isOn ? 16.0 : 2.0, 2.0, 16.0, 16.0}; }

QColor OBSwitch::trackColour(bool isOn) { return isOn ? VadozPalette::done() : grey(0.21); }

void OBSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour(m_isOn));
    painter.drawRoundedRect(QRectF(0, 0, 34, 20), 10, 10);
    painter.setBrush(grey(0.9));
    painter.drawEllipse(knobRect(m_isOn));
}

// --- OBAppMark ------------------------------------------------------------------------------------

OBAppMark::OBAppMark(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    // Widgets have whole-pixel sizes, so a fractional size is rounded up to avoid clipping: 30.5
    // gives a 31-pixel widget, while the mark is still drawn at 30.5.
    const int edge = static_cast<int>(std::ceil(size));
    setFixedSize(edge, edge);
}

// The bar never gets thinner than 3 pixels, which takes effect below a size of 25: at 20, 0.12 *
// 20 = 2.4 becomes 3. At 100 the shape is radius 27 with a bar of 46 x 12.
OBAppMark::Geometry OBAppMark::geometry(qreal size) { return {0.27 * size, 0.46 * size, std::max(0.12 * size, 3.0)}; }

void OBAppMark::paintEvent(QPaintEvent *)
{
    const Geometry shape = geometry(m_size);
    QPainter painter(this);
    const QRectF square(0, 0, m_size, m_size);
    OB::paintRounded(painter, square, shape.cornerRadius, Qt::black, Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VadozPalette::blocked());
    // Centres the bar on the square: at size 100 it starts at x = 50 - 23 = 27 and y = 50 - 6 =
    // 44.
    const QRectF bar(square.center().x() - shape.barWidth / 2, square.center().y() - shape.barHeight / 2,
                     shape.barWidth, shape.barHeight);
    painter.drawRoundedRect(bar, shape.barHeight / 2, shape.barHeight / 2);
    // A second pass with a transparent fill adds just the outline, leaving the square and bar
    // already drawn visible.
    OB::paintRounded(painter, square, shape.cornerRadius, Qt::transparent, VadozPalette::hairline());
}

} // namespace velquin
