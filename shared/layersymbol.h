#pragma once

#include "shared/layertable.h"

#include "platform/map/symbol.h"

namespace korvis::shared {

/// Sets the members a layer row gives on a map symbol, in the order colour, outline colour, size,
/// style; the members the row leaves out keep what the symbol had.
void applyLayerSymbol(const LayerSymbol &settings, map::Symbol &symbol);

/// A new map symbol for the row: the map component's default with the row's members applied and
/// the symbol type of the row's shape kind.
map::Symbol mapSymbolOf(const LayerRow &row);

/// The symbol of the lakes' value classes ("drawcode" 80, 40 and 0 all draw alike): cyan fill,
/// dark blue outline, solid.
map::Symbol lakeClassSymbol();

} // namespace korvis::shared
