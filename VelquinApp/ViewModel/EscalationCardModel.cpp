/*
 * Gathers the card's texts and classifies them for high-risk content.
 */
#include "VelquinApp/ViewModel/EscalationCardModel.h"

#include "HerdrClient/State/HardFloorClassifier.h"

namespace velquin {

std::optional<HardFloorVerdict> EscalationCardModel::floor() const
{
    std::vector<std::string> texts;
    texts.push_back(header.value_or(""));
    texts.push_back(question);
    for (const std::string &option : options)
        texts.push_back(option);
    for (const std::optional<std::string> &description : optionDescriptions)
        texts.push_back(description.value_or(""));
    // No prompt is passed, so the verdict rests on these texts and the title; it is recomputed on
    // each call.
    return HardFloor::classify(std::nullopt, texts, orchestratorTitle);
}

} // namespace velquin
