#include "VelquinApp/Shell/UITestState.h"

namespace velquin::UITestState {

QJsonObject dumpObject(VadozViewModel &, std::chrono::system_clock::time_point) { return {}; }

QByteArray serialise(const QJsonObject &) { return "{}\n"; }

void writeDump(const QJsonObject &, const std::filesystem::path &) {}

} // namespace velquin::UITestState
