#pragma once

#include "shared/cataloguenames.h"

namespace korvis::viewer {

// The files of the catalogue, named once for both programs.
using shared::kCatalogueFile;
using shared::kCompactedFile;
using shared::kWorkgroupFile;

} // namespace korvis::viewer
