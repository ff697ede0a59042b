#pragma once

// The update program's shared module: the state its windows read and write directly, and the
// program's entry procedure.

#include "platform/engine/database.h"
#include "platform/engine/workspace.h"
#include "platform/map/layer.h"
#include "platform/map/shape.h"
#include "shared/frmsplash.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace korvis::update {

/// Full width of the splash progress bar in twips; the splash's load sets it to 6150.
inline std::int32_t &ProgressWidth = shared::ProgressWidth;
/// The workspace "new" of the workgroup account, holding the catalogue database.
inline std::shared_ptr<engine::Workspace> CatalogueWorkspace;
/// The open catalogue database "zoa-kel database - secure.mdb".
inline std::shared_ptr<engine::Database> CatalogueDb;
/// The workspace "upd_ws" of the same account, holding the update database.
inline std::shared_ptr<engine::Workspace> UpdateWorkspace;
/// The open update database "update.mdb".
inline std::shared_ptr<engine::Database> UpdateDb;
/// The layer georef of the catalogue's spatial references.
inline map::MapLayerPtr GeorefLayer;
/// The layer upd_georef of the references this program has added.
inline map::MapLayerPtr UpdGeorefLayer;
/// The polygon drawn with the Polygons tool for a new reference; a null shape when there is none.
inline map::Shape NewReferenceShape;

/// The program's entry procedure: shows the splash, shows and centres the map window (whose load
/// does the start-up work), removes the splash and restores the pointer.
void Main();

/// A message part (an engine's or the map's error) ended as a sentence: with a full stop added
/// unless it already ends with one, so the closing words that follow never run on or read "..".
QString asSentence(const QString &text);

/// Puts every global back to its start value (the databases are dropped, not closed). For tests,
/// which run several starts in one process.
void resetGlobals();

} // namespace korvis::update
