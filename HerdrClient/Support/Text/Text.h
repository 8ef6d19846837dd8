#pragma once

// The text kit: every Unicode operation on UTF-8 std::string goes through these headers.
#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/DomainNames.h"
#include "HerdrClient/Support/Text/EnumText.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/ICURegex.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Normalization.h"
#include "HerdrClient/Support/Text/Searching.h"
#include "HerdrClient/Support/Text/TextRange.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/UTF8.h"
