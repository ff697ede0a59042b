#pragma once

// Storing and deleting spatial references in the two reference layers, georef and upd_georef, so
// that both always agree: every file is checked before the first byte is written, and both layers
// change as one unit through the map's journal (a failure or a kill leaves both as they were).

#include "platform/engine/database.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"
#include "platform/map/shape.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace korvis::update {

/**
 * The number of a new reference: the last georef record's `unique` + 1 when that number is free in
 * both layers and in the catalogue's `reference` rows, otherwise the highest number in use + 1;
 * 1 when georef holds no record and 1 is free. Numbers are 32-bit: none when the highest in use
 * leaves no larger one.
 */
std::optional<qint32> nextReferenceUnique(const map::MapLayer &georef, const map::MapLayer &updGeoref,
                                          engine::Database &catalogue);

/// True when a row of the catalogue's `reference` table holds `unique` (a value read as a whole
/// number, a fraction as the nearest one). Found through the index on `unique`.
bool catalogueReferencesUnique(engine::Database &catalogue, qint64 unique);

/**
 * The links of the live records of `georef` that match the query language's `Like` pattern, in
 * the order the database engine sorts texts (letter case folded; records in file order among equal
 * links): what "SELECT * FROM georef WHERE link like <pattern> ORDER BY link" gives through the
 * engine's dBASE driver, read from the layer in memory. None when the layer's files were changed
 * on disk since it read or wrote them, or its `link` field is not a text field: the files must
 * then be read.
 */
std::optional<QStringList> linksLike(const map::MapLayer &georef, const QString &pattern);

/// True when a live georef record's link equals `link` exactly (capitals and small letters
/// distinct).
bool georefHoldsLink(const map::MapLayer &georef, const QString &link);

/// The width of the `link` field of a layer in bytes, as its files store texts; 0 when it has none.
int linkFieldWidth(const map::MapLayer &layer);
/// True when `link` fits the `link` field of the layer as its files encode texts.
bool linkFits(const map::MapLayer &layer, const QString &link);

/// A polygon worth keeping as a reference: a ring of at least three distinct points with an area.
bool isUsableReferencePolygon(const map::Shape &shape);

/**
 * Adds the reference to georef, then to upd_georef, each record with its `unique`, `link`, `AREA`
 * and `PERIMETER` (the polygon's area and perimeter as the map computes them) in one store.
 * `unique` is the number nextReferenceUnique chose from the layers as they are in memory. Once
 * both layers are locked they hold what another program stored since: when one of its records
 * holds `unique`, the number is chosen again there with `catalogue` (without one, the store is
 * refused), and a link it stored is refused. Returns "" when both stand, with the number stored
 * in `stored` when given; otherwise the message to show, and neither layer holds the reference.
 */
QString storeReference(map::MapLayer &georef, map::MapLayer &updGeoref, const map::Shape &polygon,
                       const QString &link, qint32 unique, engine::Database *catalogue = nullptr,
                       qint32 *stored = nullptr);

/**
 * Deletes the georef record `shown` stands on and its twin in upd_georef (the first record with
 * the same `link` and `unique`, if any). What another program stored or deleted meanwhile is kept;
 * a record of the two that it deleted or changed meanwhile refuses the deletion. Returns "" when
 * done; otherwise the message to show, and both layers are as they were.
 */
QString deleteReference(const map::FeatureSetPtr &shown, map::MapLayer &updGeoref);

} // namespace korvis::update
