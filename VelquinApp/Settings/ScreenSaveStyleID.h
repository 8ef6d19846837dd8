#pragma once

// The style type is shared with the screen-saver program.
#include "ScreenSaveKit/ScreenSaveStyleID.h"
