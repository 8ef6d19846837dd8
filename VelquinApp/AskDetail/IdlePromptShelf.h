#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShortcut;

namespace velquin {

class BusyIndicator;
class CardCommands;
class VadozModel;

// Gives an idle agent a new task: a field bound to the model's draft, Send, a line while the task
// is delivered and the refusal text when it was not.
class IdlePromptShelf : public QWidget {
    Q_OBJECT

public:
    explicit IdlePromptShelf(VadozModel &model, CardCommands &commands, QWidget *parent = nullptr);

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void send();
    void fitFieldHeight();

    VadozModel &m_model;
    CardCommands &m_commands;
    QPlainTextEdit *m_field;
    QPushButton *m_send;
    QShortcut *m_shortcut;
    QWidget *m_sendingRow;
    BusyIndicator *m_spinner;
    QLabel *m_error;
};

} // namespace velquin
