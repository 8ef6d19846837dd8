#pragma once

#include <QFrame>

#include <string>

class QLabel;

namespace velquin {

class CardCommands;

// The pane's saved answer belongs to an earlier prompt: reuse it for this one, or discard it.
class StaleDraftBanner : public QFrame {
    Q_OBJECT

public:
    explicit StaleDraftBanner(CardCommands &commands, QWidget *parent = nullptr);
    void setDraftText(const std::string &text);
    QLabel *draftLabel() const { return m_draft; }

    // At most this many lines of the draft are shown.
    static constexpr int draftLines = 3;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_draft;
};

} // namespace velquin
