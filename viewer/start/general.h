#pragma once

// The viewer's shared module: the state every window reads and writes directly, and the
// program's entry procedure. Counters are 32-bit so no count stops at 32767.

#include "platform/engine/database.h"
#include "platform/engine/keyread.h"
#include "platform/engine/querydef.h"
#include "platform/engine/recordset.h"
#include "platform/engine/workspace.h"
#include "platform/map/dataconnection.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"
#include "platform/map/shape.h"
#include "shared/frmsplash.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvis::viewer {

/// Number of levels of the query history (level 0 is the latest query).
inline constexpr int kHistoryLevels = 6;

// Declared in this order on purpose; every value starts empty (no object, 0, "").

/// Catalogue field codes parallel to the query builder's field list; 0 to 25 hold the 26 codes.
inline std::array<QString, 38> FieldCodes;
/// Full width of the splash progress bar in twips; the splash's load sets it to 6150. The shared
/// splash window owns the variable; the module names it as its own.
inline std::int32_t &ProgressWidth = shared::ProgressWidth;
/// The feature(s) a feature viewer shows; drawn green.
inline map::FeatureSetPtr ViewedFeatures;
/// Features picked from a source layer with a map tool; drawn red; the search shape when set.
inline map::FeatureSetPtr PickedFeatures;
/// Features of the current search result on a layer; drawn magenta.
inline map::FeatureSetPtr ResultFeatures;
/// Shape drawn with a map tool (a null shape when there is none); drawn red.
inline map::Shape PickedShape;
/// The saved query qry1.
inline std::shared_ptr<engine::QueryDef> Qry1Def;
/// The saved query qry2.
inline std::shared_ptr<engine::QueryDef> Qry2Def;
/// The saved query qry3, remade by each catalogue text query.
inline std::shared_ptr<engine::QueryDef> Qry3Def;
/// The open catalogue database.
inline std::shared_ptr<engine::Database> CatalogueDb;
/// The start's reading of the catalogue's large tables (one reading a table, of the fields of all
/// its start indexes), begun before the windows are made and ended by the catalogue's preparation.
inline std::vector<std::unique_ptr<engine::KeyRead>> StartKeyReads;
/// The map's data sets of the current folder, being opened since the start began; taken by the
/// main window's load.
inline std::unique_ptr<map::DataConnection> StartMapData;
/// The workspace "new" of the workgroup account.
inline std::shared_ptr<engine::Workspace> CatalogueWorkspace;
/// The current catalogue selection (as a rule all rows of catseltable).
inline std::shared_ptr<engine::Recordset> CatalogueSelection;
/// Reference rows of the record shown, or the citation ids of a spatial-reference criterion.
inline std::shared_ptr<engine::Recordset> RefSet;
/// The layer georef of the catalogue's spatial references.
inline map::MapLayerPtr GeorefLayer;
/// Rows filled on the current page of the eight-record browser, 0 to 8.
inline std::int32_t PageRows = 0;
/// 1-based number of the current record of CatalogueSelection; 0 before the first.
inline std::int32_t CurrentRecord = 0;
/// Number of records of CatalogueSelection.
inline std::int32_t RecordTotal = 0;
/// Level of the query history shown while stepping back and forth, 0 to 5.
inline std::int32_t HistPos = 0;
/// Highest level of the query history that holds a query, 0 to 5.
inline std::int32_t HistCount = 0;
/// Stressor features related to the feature shown in the effect viewer.
inline map::FeatureSetPtr RelatedStressors;
/// The StudyDetail row of the feature shown in the effect viewer.
inline std::shared_ptr<engine::Recordset> StudyDetailRecord;
/// Study features related to the feature shown in the effect viewer.
inline map::FeatureSetPtr RelatedStudies;
/// Station features related to the feature shown in the effect viewer.
inline map::FeatureSetPtr RelatedStations;
/// The search target the current selection belongs to: "Catalogue" or a layer's target title.
inline QString SelectionTarget;
/// ResultFeatures of each history level.
inline std::array<map::FeatureSetPtr, kHistoryLevels> HistResultFeatures;
/// PickedShape of each history level.
inline std::array<map::Shape, kHistoryLevels> HistPickedShape;
/// PickedFeatures of each history level.
inline std::array<map::FeatureSetPtr, kHistoryLevels> HistPickedFeatures;
/// The two criteria texts of each level: HistCriteria[0][k] the form the query run uses,
/// HistCriteria[1][k] the readable form.
inline std::array<std::array<QString, kHistoryLevels>, 2> HistCriteria;
/// Criteria of the last catalogue query: [0] the form the query run uses, [1] the readable form.
inline std::array<QString, 2> SavedCriteria;
/// Answer of the print-choice dialog: "all", "eight", or "" when cancelled.
inline QString PrintChoice;
/// The open diagram citation database.
inline std::shared_ptr<engine::Database> FlowchartsDb;
/// The citation rows of the diagram link last clicked.
inline std::shared_ptr<engine::Recordset> LinkCitations;
/// Number of the open effects diagram (3.1 to 4.4).
inline float DiagramNumber = 0.0f;

/// The program's entry procedure: shows the splash, shows and centres the main window (whose load
/// does the start-up work), removes the splash and restores the pointer.
void Main();

/// Puts every global back to its start value. For tests, which run several starts in one process.
void resetGlobals();

} // namespace korvis::viewer
