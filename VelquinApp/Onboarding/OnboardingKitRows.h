#pragma once

#include "VelquinApp/Onboarding/OnboardingAction.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace velquin {

class OnboardingModel;

// A 1-pixel line in one colour: a rule between rows, a divider, a column rule.
class OBRule : public QWidget {
    Q_OBJECT

public:
    OBRule(Qt::Orientation orientation, const QColor &colour, QWidget *parent = nullptr);
    const QColor &colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

// A command line in a monospaced box with a "Copy" button that performs the given action.
class OBMono : public QWidget {
    Q_OBJECT

public:
    OBMono(const QString &command, OnboardingAction copy, OnboardingModel &model, QWidget *parent = nullptr);

    QLabel *commandLabel() const { return m_command; }
    QPushButton *copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_command;
    QPushButton *m_copy;
    QPointer<OnboardingModel> m_model;
};

// A rounded, outlined list of rows separated by thin rules. The rows bring their own fill; the list
// rounds them by painting its corners in the page's surface colour.
class OBRows : public QWidget {
    Q_OBJECT

public:
    explicit OBRows(QWidget *parent = nullptr);

    // Appends a row (the list takes it), after a rule when rows are already there.
    void addRow(QWidget *row);
    int rowCount() const { return m_rows; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *m_layout;
    QWidget *m_frame;
    int m_rows = 0;
};

// The standard row of a list: a title (a text, or any view), an optional subtitle, trailing views,
// and a warning tint.
class OBRow : public QWidget {
    Q_OBJECT

public:
    OBRow(QWidget *title, const std::optional<QString> &subtitle, bool bad, QWidget *trailing,
          QWidget *parent = nullptr);
    OBRow(const QString &title, const std::optional<QString> &subtitle, bool bad, QWidget *trailing,
          QWidget *parent = nullptr);

    // The row's fill: the card colour, tinted towards the alert colour for a warning.
    static QColor fill(bool bad);

    void setBad(bool bad);
    bool bad() const { return m_bad; }
    QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bad;
    QLabel *m_subtitle = nullptr;
};

// The small upper-case heading above a list; the text keeps its case, only the drawing is upper.
class OBSection : public QLabel {
    Q_OBJECT

public:
    explicit OBSection(const QString &text, QWidget *parent = nullptr);
    const QString &heading() const { return m_heading; }

private:
    QString m_heading;
};

// A keyboard key cap.
class OBKbd : public QLabel {
    Q_OBJECT

public:
    explicit OBKbd(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A drawn on/off switch: it shows a state and does not react by itself.
class OBSwitch : public QWidget {
    Q_OBJECT

public:
    explicit OBSwitch(bool isOn, QWidget *parent = nullptr);

    void setOn(bool isOn);
    bool isOn() const { return m_isOn; }
    // The knob inside the 34 x 20 track: at the right end when on, the left when off.
    static QRectF knobRect(bool isOn);
    static QColor trackColour(bool isOn);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isOn;
};

// The application's mark: a black rounded square with a coral bar across its middle.
class OBAppMark : public QWidget {
    Q_OBJECT

public:
    struct Geometry {
        qreal cornerRadius = 0;
        qreal barWidth = 0;
        qreal barHeight = 0;
    };

    explicit OBAppMark(qreal size, QWidget *parent = nullptr);
    static Geometry geometry(qreal size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};

} // namespace velquin
