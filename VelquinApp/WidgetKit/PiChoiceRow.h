#pragma once

#include <QAbstractButton>

#include <optional>
#include <string>

class QLabel;

namespace velquin {

// One numbered answer option: number, label, optional description, the "RECOMMENDED · ↵" badge and
// an optional key hint, on an elevated rounded card. It is the button itself; the host connects
// its click and sets its enabled state. `isEnabled` only dims the label.
class PiChoiceRow : public QAbstractButton {
    Q_OBJECT

public:
    struct Fields {
        int number = 1;
        std::string label;
        std::optional<std::string> description;
        bool isRecommended = false;
        std::optional<std::string> shortcut;
        bool isEnabled = true;
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    explicit PiChoiceRow(QWidget *parent = nullptr);
    void setFields(const Fields &fields);
    const Fields &fields() const { return m_fields; }

    QLabel *labelText() const { return m_label; }
    QLabel *badge() const { return m_badge; }
    QLabel *descriptionText() const { return m_description; }
    QLabel *hint() const { return m_hint; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fields m_fields;
    QLabel *m_number;
    QLabel *m_label;
    QLabel *m_badge;
    QLabel *m_description;
    QLabel *m_hint;
};

} // namespace velquin
