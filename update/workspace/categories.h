#pragma once

#include "shared/cataloguenames.h"

#include <QString>

namespace korvis::update {

// The 22 spatial-reference categories, named once for both programs and the sample data.
using shared::kCategoryCount;
using shared::referenceCategories;

/// The link of a spatial reference: the entry name as typed, "_" and the category number, all in
/// capitals (entry "North Arm" in category 6 gives "NORTH ARM_6").
QString referenceLink(const QString &entryName, int categoryNumber);

} // namespace korvis::update
