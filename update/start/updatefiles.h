#pragma once

#include "shared/cataloguenames.h"

namespace korvis::update {

// The update program's files and account, named once for both programs.
using shared::kAccountPassword;
using shared::kAccountUser;
using shared::kCatalogueFile;
using shared::kUpdateFile;
using shared::kWorkgroupFile;

} // namespace korvis::update
