#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <memory>

namespace velquin {
namespace {

QString withoutBreaks(QString text) { return text.remove(QChar(0x200B)); }

// A wrapping label in a row `width` wide, laid out as a card lays out its texts.
struct Row {
    explicit Row(const QString &text, int width = 300)
    {
        label = new QLabel(&row);
        label->setWordWrap(true);
        PlainTextLabel::setText(label, text);
        auto *layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
        row.resize(width, 40);
        row.resize(width, layout->totalHeightForWidth(width));
        row.show();
        QApplication::processEvents();
    }
    QWidget row;
    QLabel *label;
};

TEST(PlainTextLabel, AWrappingLabelWrapsALongTokenWithinItsRow)
{
    const struct {
        const char *name;
        QString text;
        bool gainsBreaks;
    } cases[] = {
        {"sentence", QStringLiteral("Which database should the service use, and for how long?"), false},
        {"path breaks at its slashes", QStringLiteral("/home/user/projects/velquin/src/notes.txt"), false},
        {"word of twenty", QString(20, QLatin1Char('w')), false},
        {"token of a command", QStringLiteral("echo ") + QString(3000, QLatin1Char('A')) + QStringLiteral(" > a.txt"),
         true},
        {"hash in a sentence", QStringLiteral("Commit ") + QString(64, QLatin1Char('f')) + QStringLiteral(" now?"),
         true},
        {"accented token", QString(40, QChar(0x00E9)), true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Row shown(testCase.text);
        EXPECT_EQ(PlainTextLabel::text(shown.label), testCase.text);
        EXPECT_EQ(withoutBreaks(shown.label->text()), withoutBreaks(testCase.text));
        EXPECT_EQ(shown.label->text() != testCase.text, testCase.gainsBreaks);
        EXPECT_LE(shown.label->minimumSizeHint().width(), shown.label->width());
        EXPECT_LE(shown.label->width(), shown.row.width());
        EXPECT_GE(shown.label->height(), shown.label->heightForWidth(shown.label->width()));
    }
    // A label on one line shows the text as it is.
    QLabel line;
    PlainTextLabel::setText(&line, QString(100, QLatin1Char('x')));
    EXPECT_EQ(line.text(), QString(100, QLatin1Char('x')));
}

TEST(PlainTextLabel, ACopyOfASelectionHoldsTheTextAsSetWithoutItsBreaks)
{
    const QString command = QStringLiteral("echo ") + QString(300, QLatin1Char('A')) + QStringLiteral(" > a.txt");
    Row shown(command);
    PlainTextLabel::setSelectable(shown.label);
    QClipboard *clipboard = QApplication::clipboard();

    shown.label->setSelection(0, static_cast<int>(shown.label->text().size()));
    QTest::keySequence(shown.label, QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), command);

    // From within the token to the end.
    shown.label->setSelection(10, static_cast<int>(shown.label->text().size()) - 10);
    QTest::keySequence(shown.label, QKeySequence::Copy);
    EXPECT_TRUE(command.endsWith(clipboard->text())) << clipboard->text().toStdString();
    EXPECT_FALSE(clipboard->text().contains(QChar(0x200B)));
    EXPECT_GT(clipboard->text().size(), 280);
}

} // namespace
} // namespace velquin
