#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"

#include "HerdrClient/Prompts/ClaudeScreenAdapter.h"
#include "HerdrClient/Prompts/CodexScreenAdapter.h"
#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Prompts/PiScreenAdapter.h"

namespace velquin {

const ScreenAdapterRegistry &ScreenAdapterRegistry::standard()
{
    // A function-local static: built on first use, once, even when threads race to it.
    static const ScreenAdapterRegistry registry(
        {
            std::make_shared<const ClaudeScreenAdapter>(),
            std::make_shared<const CodexScreenAdapter>(),
            std::make_shared<const PiScreenAdapter>(),
        },
        std::make_shared<const GenericScreenAdapter>());
    return registry;
}

} // namespace velquin
