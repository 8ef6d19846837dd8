#pragma once

#include "Platform/Desktop/ClipboardWriting.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "support/TestOutputFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

namespace velquin::test {

class FakeClipboard final : public ClipboardWriting {
public:
    void setText(const std::string &text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

inline QString askDetailOutputFolder() { return test::outputFolder(QStringLiteral("AskDetail")); }

// The view on the card's background, `width` wide and as high as it asks to be, shown offscreen.
class CardFrame : public QWidget {
public:
    explicit CardFrame(QWidget *view, int width = 420, int margin = 14) : m_view(view), m_margin(margin)
    {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, VadozPalette::surface());
        setPalette(colours);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->addWidget(view);
        layout->addStretch(1);
        m_width = width;
        fit();
        show();
        QApplication::processEvents();
        fit();
    }
    // The view's own height at the width it gets, as a card that sizes itself to its content would.
    void fit()
    {
        layout()->activate();
        const int inner = m_width - 2 * m_margin;
        int height = m_view->hasHeightForWidth() ? m_view->heightForWidth(inner) : -1;
        if (height < 0)
            height = m_view->sizeHint().height();
        resize(m_width, height + 2 * m_margin);
        layout()->activate();
    }
    QImage picture()
    {
        fit();
        QApplication::processEvents();
        return grab().toImage();
    }

private:
    QWidget *m_view;
    int m_margin;
    int m_width = 420;
};

template <typename Widget = QAbstractButton>
Widget *named(QWidget *root, const char *name)
{
    return root->findChild<Widget *>(QString::fromLatin1(name));
}

inline void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// One line for each shown widget under `panel` that a person cannot see whole across: one that
// reaches past the panel's sides, and a text that needs more room across than it got (a wrapped
// text its longest unbreakable piece, any other text all of it). None when everything fits.
inline std::vector<std::string> widgetsWiderThan(const QWidget &panel)
{
    std::vector<std::string> found;
    for (const QWidget *widget : panel.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&panel))
            continue;
        std::string name = std::string(widget->metaObject()->className()) + " " + widget->objectName().toStdString();
        const auto *label = qobject_cast<const QLabel *>(widget);
        if (label)
            name += " \"" + label->text().left(40).toStdString() + "\"";
        const QRect across(widget->mapTo(&panel, QPoint(0, 0)), widget->size());
        if (across.left() < 0 || across.right() > panel.rect().right())
            found.push_back(name + " spans x " + std::to_string(across.left()) + " to " +
                            std::to_string(across.right()) + " in a panel " + std::to_string(panel.width()) + " wide");
        if (label && !label->text().isEmpty() && label->minimumSizeHint().width() > label->width())
            found.push_back(name + " needs " + std::to_string(label->minimumSizeHint().width()) + " across and has " +
                            std::to_string(label->width()));
    }
    return found;
}

} // namespace velquin::test
