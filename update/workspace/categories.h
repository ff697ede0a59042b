#pragma once

#include <QString>
#include <QStringList>

namespace korvis::update {

/// Number of spatial-reference categories.
inline constexpr int kCategoryCount = 22;

/// The captions of the 22 spatial-reference categories in list order: position + 1 is the
/// category number that ends every link. Stored links and place-type codes depend on both the
/// order and the wording, so neither may change.
QStringList referenceCategories();

/// The link of a spatial reference: the entry name as typed, "_" and the category number, all in
/// capitals (entry "North Arm" in category 6 gives "NORTH ARM_6").
QString referenceLink(const QString &entryName, int categoryNumber);

} // namespace korvis::update
