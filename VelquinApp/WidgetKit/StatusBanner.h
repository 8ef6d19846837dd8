#pragma once

#include "VelquinApp/ViewModel/GoneCard.h"
#include "VelquinApp/ViewModel/JumpNotice.h"
#include "VelquinApp/WidgetKit/VadozSymbol.h"

#include <QColor>
#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

namespace velquin {

class AttentionNote;

// A one-line banner: a symbol and a text in one colour on a tinted rounded box.
class StatusBanner : public QFrame {
    Q_OBJECT

public:
    StatusBanner(const QString &text, VadozSymbol symbol, const QColor &colour, QWidget *parent = nullptr);
    void set(const QString &text, VadozSymbol symbol, const QColor &colour);
    QLabel *textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    QLabel *m_icon;
    QLabel *m_text;
};

// The outcome of the last jump, with a copy button for its attach command when it has one.
class JumpNoticeBanner : public QFrame {
    Q_OBJECT

public:
    // `copyAttachCommand` runs on a click of the copy button.
    JumpNoticeBanner(std::function<void()> copyAttachCommand, QWidget *parent = nullptr);
    void set(const JumpNotice &notice);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_text;
    QLabel *m_command;
    QPushButton *m_copy;
};

// The card shown once the focused agent's pane is gone.
class GoneCardView : public QWidget {
    Q_OBJECT

public:
    explicit GoneCardView(QWidget *parent = nullptr);
    void set(const GoneCard &card);

private:
    AttentionNote *m_note;
};

} // namespace velquin
