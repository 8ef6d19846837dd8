#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velquin {

class CardCommands;
class VadozModel;

// The fold-out with which the user drives the selected pane by hand: jump to it, type text (Return
// only when asked for), and send single named keys. Only the key row waits while the runtime is acting.
class TerminalFallbackDisclosure : public QWidget {
    Q_OBJECT

public:
    TerminalFallbackDisclosure(VadozModel &model, CardCommands &commands, const std::string &title,
                               std::optional<std::string> warning, bool expanded, QWidget *parent = nullptr);

    void setWarning(std::optional<std::string> warning);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QWidget *keyRow() const { return m_keyRow; }

public slots:
    void refresh();

signals:
    void expandedChanged(bool expanded);

private:
    VadozModel &m_model;
    CardCommands &m_commands;
    DrawnPrompt m_drawn;
    bool m_expanded;
    QPushButton *m_toggle;
    QWidget *m_content;
    QPushButton *m_jump;
    QLabel *m_warning;
    QWidget *m_keyRow;
    QLineEdit *m_field;
    QPushButton *m_type;
    QPushButton *m_send;
    QToolButton *m_more;
};

// The whole shelf under a blocked pane whose prompt couldn't be read: the fold-out, open at first.
class TerminalFallbackShelf : public QWidget {
    Q_OBJECT

public:
    TerminalFallbackShelf(VadozModel &model, CardCommands &commands, const std::string &warning,
                          QWidget *parent = nullptr);
    TerminalFallbackDisclosure *disclosure() const { return m_disclosure; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TerminalFallbackDisclosure *m_disclosure;
};

} // namespace velquin
