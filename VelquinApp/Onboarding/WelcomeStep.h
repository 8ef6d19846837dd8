#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace velquin {

class OnboardingModel;

// The body of the wizard's first step: what the app is for, what it does on this computer and
// what it never does, each with the concrete path, channel or limit behind it, and its one network
// activity. It asks for nothing and changes nothing; its buttons are in the window's footer.
class WelcomeStep : public QWidget {
    Q_OBJECT

public:
    struct Item {
        std::string title;
        std::optional<std::string> detail;
        friend bool operator==(const Item &, const Item &) = default;
    };

    explicit WelcomeStep(OnboardingModel &model, QWidget *parent = nullptr);

    // `socket` is the herdr socket read, as shown. Without update checks in this build the list says
    // nothing about them.
    static std::vector<Item> doesItems(const std::string &socket, bool automaticUpdateChecks,
                                       bool updateChecksAvailable = true);
    static std::vector<Item> neverItems();

private:
    QWidget *list(const QString &mark, const QColor &colour, const std::vector<Item> &items);
    void followUpdateChecks();

    QPointer<OnboardingModel> m_model;
    QLabel *m_updateDetail = nullptr;
    QLabel *m_socketDetail = nullptr;
};

} // namespace velquin
