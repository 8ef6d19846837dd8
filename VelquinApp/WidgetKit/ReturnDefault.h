#pragma once

#include <cstddef>
#include <optional>
#include <vector>

class QAbstractButton;
class QWidget;

namespace velquin {

// Which control of a panel answers Return. At most one does: the recommended choice before the pi
// submit before Allow Once; a focused text field keeps Return for its own submit.
enum class ReturnDefaultRank { recommendedChoice = 0, piSubmit = 1, allowOnce = 2 };

struct ReturnDefaultCandidate {
    ReturnDefaultRank rank = ReturnDefaultRank::recommendedChoice;
    bool enabled = true;
    bool visible = true;
};

// The index of the candidate Return presses, or none.
std::optional<std::size_t> chooseReturnDefault(const std::vector<ReturnDefaultCandidate> &candidates,
                                               bool textFieldFocused);

// The conditional default action: marks `button` as a Return candidate of its panel while
// `enabled` is true, and unmarks it otherwise.
namespace DefaultActionIf {
void apply(QAbstractButton *button, bool enabled, ReturnDefaultRank rank = ReturnDefaultRank::recommendedChoice);
bool isDefault(const QAbstractButton *button);
} // namespace DefaultActionIf

// Presses the one Return default among the shown controls of `panel`; false when none applies.
bool pressReturnDefault(QWidget *panel);

} // namespace velquin
