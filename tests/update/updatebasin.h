#pragma once

// Test fixture of the update program: a copy of the sample basin in the current directory, and the
// program's state put back after each test.

#include "tests/common/basincopy.h"
#include "update/start/general.h"

namespace korvis::test {

/// Closes the databases a test left open and puts the update program's globals back.
inline void resetUpdateState()
{
    for (const auto &db : {update::CatalogueDb, update::UpdateDb}) {
        if (db && db->isOpen())
            db->Close();
    }
    update::resetGlobals();
}

} // namespace korvis::test
