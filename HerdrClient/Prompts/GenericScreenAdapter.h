#pragma once

#include "HerdrClient/Prompts/ScreenAdapter.h"

namespace velquin {

// The catch-all reader: the whole screen as an interaction of kind `unknown` that only the
// terminal itself can answer. Family adapters return its result when they find no prompt.
class GenericScreenAdapter final : public ScreenAdapter {
public:
    GenericScreenAdapter();

    const std::string &adapterID() const override { return adapterID_; }
    const std::set<std::string> &agentIDs() const override { return agentIDs_; }
    PendingInteraction parse(const ScreenAdapterInput &input) const override;

private:
    std::string adapterID_;
    std::set<std::string> agentIDs_;
};

} // namespace velquin
