#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace velquin {

class OBEyebrow;

// The heading block every setup step (and the upgrade notice) begins with: an eyebrow line, a
// large title that wraps as it needs, and a lede paragraph at most 560 pixels wide.
class SetupHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int ledeWidth = 560;

    // The header takes the eyebrow.
    SetupHeader(OBEyebrow *eyebrow, const QString &title, const QString &lede, QWidget *parent = nullptr);

    OBEyebrow *eyebrow() const { return m_eyebrow; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *ledeLabel() const { return m_lede; }

private:
    OBEyebrow *m_eyebrow;
    QLabel *m_title;
    QLabel *m_lede;
};

} // namespace velquin
