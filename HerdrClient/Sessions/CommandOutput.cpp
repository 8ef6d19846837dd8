/*
 * Turns a child's raw error bytes into text fit for a message.
 */
#include "HerdrClient/Sessions/CommandOutput.h"

#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/UTF8.h"

namespace velquin {

std::string CommandOutput::errorMessage() const { return text::trimmedFully(text::validUTF8(standardError)); }

} // namespace velquin
