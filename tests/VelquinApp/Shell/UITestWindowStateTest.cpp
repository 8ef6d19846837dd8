// The automation dump's view of an open window and of a picker's open list: what a driver clicks
// must be where the dump says it is, and what a person cannot see must not be offered.
#include "VelquinApp/Shell/UITestWindowState.h"
#include "VelquinApp/Shell/UITestMenuState.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <memory>

namespace velquin {
namespace {

// A missing or non-numeric member becomes 0 through toInt, so an entry without a place gives an
// empty rectangle at the origin rather than an error.
QRect placeOf(const QJsonObject &entry)
{
    return QRect(entry.value(QStringLiteral("x")).toInt(), entry.value(QStringLiteral("y")).toInt(),
                 entry.value(QStringLiteral("width")).toInt(), entry.value(QStringLiteral("height")).toInt());
}

// A small window whose form scrolls: a field at the top, a button far below the fold.
struct ScrollingWindow {
    // Owns the whole widget tree. The raw pointers below refer to descendants of this window and
    // dangle once it is destroyed.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit *field = nullptr;
    QPushButton *below = nullptr;
    QPushButton *hidden = nullptr;
    QPushButton *disabled = nullptr;

    ScrollingWindow()
    {
        window->setWindowTitle(QStringLiteral("Form"));
        window->setGeometry(40, 30, 300, 200);
        auto *outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(window.get());
        // The content follows the viewport's width, but its minimum height still exceeds the
        // viewport, so it scrolls vertically instead of being squeezed.
        scroll->setWidgetResizable(true);
        outer->addWidget(scroll);
        // Created without a parent; setWidget below hands it to the scroll area, which then owns
        // it and the controls inside.
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        field = new QLineEdit(QStringLiteral("devbox"), content);
        field->setObjectName(QStringLiteral("target"));
        disabled = new QPushButton(QStringLiteral("Add"), content);
        disabled->setObjectName(QStringLiteral("add"));
        disabled->setEnabled(false);
        hidden = new QPushButton(QStringLiteral("Hidden"), content);
        hidden->setObjectName(QStringLiteral("hidden"));
        // An explicit hide outlasts showing the parent, so this button stays hidden after
        // window->show().
        hidden->hide();
        layout->addWidget(field);
        layout->addWidget(disabled);
        layout->addWidget(hidden);
        // The gap of 1000 pixels in a window 200 high puts the next button outside the visible
        // part until someone scrolls.
        layout->addSpacing(1000);
        below = new QPushButton(QStringLiteral("Below"), content);
        below->setObjectName(QStringLiteral("below"));
        layout->addWidget(below);
        scroll->setWidget(content);
        window->show();
        // Lets the pending show and layout events run, so that positions are settled before a test
        // reads them.
        QApplication::processEvents();
    }
};

TEST(UITestWindowState, NamesOnlyAShownWindowWithThatTitle)
{
    ScrollingWindow form;
    EXPECT_TRUE(UITestWindowState::window(QStringLiteral("Other")).isNull());
    EXPECT_TRUE(UITestWindowState::window(QStringLiteral("Form")).isObject());
    // The widget still exists and keeps its title, so the null below comes from its visibility and
    // not from a failed title match.
    form.window->hide();
    EXPECT_TRUE(UITestWindowState::window(QStringLiteral("Form")).isNull());
}

TEST(UITestWindowState, GivesEachControlOnTheScreenWhereAClickReachesIt)
{
    ScrollingWindow form;
    const QJsonObject controls =
        UITestWindowState::window(QStringLiteral("Form")).toObject().value(QStringLiteral("controls")).toObject();

    const QJsonObject field = controls.value(QStringLiteral("target")).toObject();
    // An absent key reads as an empty object, so this stops the test before the later checks
    // compare defaults.
    ASSERT_FALSE(field.isEmpty());
    EXPECT_EQ(field.value(QStringLiteral("text")).toString(), QStringLiteral("devbox"));
    EXPECT_EQ(field.value(QStringLiteral("enabled")).toBool(), true);
    // The centre of the given place is inside the field, in screen coordinates.
    const QPoint centre = placeOf(field).center();
    // widgetAt takes global coordinates, as a driver's click does, so it shows that the field
    // itself is hit there and not something covering it.
    EXPECT_EQ(QApplication::widgetAt(centre), form.field);
    EXPECT_EQ(placeOf(field), QRect(form.field->mapToGlobal(QPoint(0, 0)), form.field->size()));

    // The default of true makes a missing "add" entry fail as well: the check passes only if the
    // button is listed and marked as disabled.
    EXPECT_EQ(controls.value(QStringLiteral("add")).toObject().value(QStringLiteral("enabled")).toBool(true), false);
    // Scrolled out of sight or hidden: nothing a person could click.
    EXPECT_FALSE(controls.contains(QStringLiteral("below")));
    EXPECT_FALSE(controls.contains(QStringLiteral("hidden")));
    // Qt gives internal widgets names with this prefix, such as the scroll area's viewport, and
    // those must not appear among the form's own controls.
    for (const QString &name : controls.keys())
        EXPECT_FALSE(name.startsWith(QStringLiteral("qt_"))) << name.toStdString();
}

TEST(UITestMenuState, APickersOpenListGivesItsItemsWhereTheyAreDrawn)
{
    QWidget window;
    window.setGeometry(100, 100, 240, 80);
    auto *picker = new QComboBox(&window);
    picker->addItems({QStringLiteral("Track all sessions"), QStringLiteral("default"), QStringLiteral("spare")});
    auto *items = qobject_cast<QStandardItemModel *>(picker->model());
    // Single items can be disabled only through the standard item model, which a combo box has by
    // default. Without it the next line would dereference null.
    ASSERT_NE(items, nullptr);
    items->item(2)->setEnabled(false);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(UITestMenuState::openMenu().isNull()) << "no popup is open yet";

    picker->showPopup();
    // The popup has to be shown and laid out before its row positions mean anything.
    QApplication::processEvents();
    const QJsonArray rows = UITestMenuState::openMenu().toArray();
    // Stops here on a wrong count, so the loop does not compare rows that are not there.
    ASSERT_EQ(rows.size(), 3);
    QAbstractItemView *view = picker->view();
    for (int row = 0; row < 3; ++row) {
        const QJsonObject entry = rows.at(row).toObject();
        EXPECT_EQ(entry.value(QStringLiteral("title")).toString(), picker->itemText(row));
        // Row 2 is "spare", disabled above: it must still be listed, but as not enabled.
        EXPECT_EQ(entry.value(QStringLiteral("enabled")).toBool(), row != 2);
        // The dump gives screen coordinates and indexAt expects viewport ones, so the centre is
        // mapped back before asking the view which row it draws there.
        const QPoint centre = view->viewport()->mapFromGlobal(placeOf(entry).center());
        EXPECT_EQ(view->indexAt(centre).row(), row) << "row " << row << " is not drawn where the dump says";
    }
    picker->hidePopup();
}

} // namespace
} // namespace velquin
