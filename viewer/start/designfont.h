#pragma once

// The design fonts live with what both programs build in.

#include "shared/designfont.h"

namespace korvis::viewer {

using shared::designFont;
using shared::sansSerifFont;

} // namespace korvis::viewer
