#pragma once

#include "VelquinApp/UpdateFeed/UpdateAdvice.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace velquin {

class UpdateCommands;

// An available update: what it is, a command to copy or a page to open, and a way to skip it.
class UpdateNoticeBanner : public QFrame {
    Q_OBJECT

public:
    explicit UpdateNoticeBanner(UpdateCommands &commands, QWidget *parent = nullptr);
    void set(const UpdateAdvice::Guidance &advice, bool commandCopied);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What the banner shows; the link opens only what was drawn.
    std::optional<UpdateAdvice::Guidance> m_advice;
    QLabel *m_headline;
    QLabel *m_detail;
    QPushButton *m_command;
    QPushButton *m_link;
    QLabel *m_reminder;
};

} // namespace velquin
