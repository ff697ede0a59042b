#pragma once

// The viewer shows the splash window that both programs share.

#include "shared/frmsplash.h"

namespace korvis::viewer {

using shared::frmSplash;
using shared::SetSplashProgress;

} // namespace korvis::viewer
