#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <chrono>
#include <filesystem>

namespace velquin {

class VadozViewModel;

// The state dump of UI automation: what the vadoz, the attention board, the selected prompt, the
// escalation card and the shortcut settings show, for a driver to compare with what it expects.
// Main thread only; nothing is cached between dumps.
namespace UITestState {

// The dump object (22 top-level keys) computed afresh from the models at `now`. "onboarding" is
// `onboarding` as given: null while no onboarding controller exists.
QJsonObject dumpObject(VadozViewModel &model, std::chrono::system_clock::time_point now,
                       const QJsonValue &onboarding = QJsonValue());

// Pretty-printed UTF-8, keys sorted at every level, every "/" inside strings written as "\/".
QByteArray serialise(const QJsonObject &object);

// Writes `serialise(object)` to `path` atomically (temporary name in the same folder, mode 0600,
// rename). On failure writes "UAT dump failed: " + reason to path + ".error" the same way; a
// failure of that is ignored; an earlier dump is left as it was. Never throws.
void writeDump(const QJsonObject &object, const std::filesystem::path &path);

} // namespace UITestState

} // namespace velquin
