/*
 * Turns a layer row's optional symbol settings into a map symbol, setting only the members the row
 * gives, and builds the fixed symbol for the lake classes.
 */
#include "shared/layersymbol.h"

namespace korvis::shared {

void applyLayerSymbol(const LayerSymbol &settings, map::Symbol &symbol)
{
    // The lakes row sets no member, so it changes nothing here.
    if (settings.color)
        symbol.setColor(*settings.color);
    if (settings.outlineColor)
        symbol.setOutlineColor(*settings.outlineColor);
    if (settings.size)
        symbol.setSize(*settings.size);
    if (settings.style)
        symbol.setStyle(*settings.style);
}

map::Symbol mapSymbolOf(const LayerRow &row)
{
    map::Symbol symbol;
    // The shape kind picks marker, line or fill before the row's members are applied.
    switch (row.shapeKind) {
    case ShapeKind::Point:
        symbol.setSymbolType(map::SymbolTypeMarker);
        break;
    case ShapeKind::Line:
        symbol.setSymbolType(map::SymbolTypeLine);
        break;
    case ShapeKind::Polygon:
        symbol.setSymbolType(map::SymbolTypeFill);
        break;
    }
    applyLayerSymbol(row.symbol, symbol);
    return symbol;
}

map::Symbol lakeClassSymbol()
{
    map::Symbol symbol;
    symbol.setSymbolType(map::SymbolTypeFill);
    symbol.setColor(QColor(0, 255, 255));
    symbol.setOutlineColor(QColor(0, 64, 128));
    symbol.setStyle(0);
    return symbol;
}

} // namespace korvis::shared
