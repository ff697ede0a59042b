#pragma once

// The line control lives with what both programs build in.

#include "shared/linecontrol.h"

namespace korvis::viewer {

using shared::LineControl;

} // namespace korvis::viewer
