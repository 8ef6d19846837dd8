#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <optional>
#include <string>

class QLabel;

namespace velquin {

// A framed note of one tone with a headline and up to two further lines: receipts, warnings and
// explanations inside a card.
class AttentionNote : public QFrame {
    Q_OBJECT

public:
    enum class Tone { ok, warn, neutral };

    // The look of a tone: its mark, the mark's colour and the border.
    struct ToneStyle {
        QString mark;
        QColor markColour;
        QColor border;
        friend bool operator==(const ToneStyle &, const ToneStyle &) = default;
    };
    static ToneStyle style(Tone tone);

    AttentionNote(Tone tone, const std::string &headline, const std::optional<std::string> &detail,
                  const std::optional<std::string> &footnote, QWidget *parent = nullptr);
    void set(Tone tone, const std::string &headline, const std::optional<std::string> &detail,
             const std::optional<std::string> &footnote);

    QLabel *mark() const { return m_mark; }
    QLabel *headline() const { return m_headline; }
    QLabel *detail() const { return m_detail; }
    QLabel *footnote() const { return m_footnote; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tone m_tone = Tone::neutral;
    QLabel *m_mark;
    QLabel *m_headline;
    QLabel *m_detail;
    QLabel *m_footnote;
};

} // namespace velquin
