#pragma once

// Finds the texts of an onboarding page that a person cannot read whole: a label shorter or
// narrower than its text needs at the size it was given, or a label that sticks out of one of its
// parents.

#include <QLabel>
#include <QWidget>

#include <string>
#include <vector>

namespace velquin::test {

inline std::string describe(const QLabel &label) { return "\"" + label.text().left(60).toStdString() + "\""; }

// One line for each clipped text under `root`; none when every text shows whole.
inline std::vector<std::string> clippedTexts(const QWidget &root)
{
    std::vector<std::string> found;
    for (const QLabel *label : root.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty())
            continue;
        const int neededHeight = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        if (label->height() < neededHeight)
            found.push_back(describe(*label) + " is " + std::to_string(label->height()) + " high at width " +
                            std::to_string(label->width()) + " and needs " + std::to_string(neededHeight));
        if (!label->wordWrap() && label->width() < label->minimumSizeHint().width())
            found.push_back(describe(*label) + " is " + std::to_string(label->width()) + " wide and needs " +
                            std::to_string(label->minimumSizeHint().width()));
        for (const QWidget *parent = label->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
            const QRect within(label->mapTo(parent, QPoint(0, 0)), label->size());
            if (!parent->rect().contains(within)) {
                found.push_back(describe(*label) + " sticks out of " + parent->metaObject()->className() + " " +
                                parent->objectName().toStdString());
                break;
            }
            if (parent == &root)
                break;
        }
    }
    return found;
}

} // namespace velquin::test
