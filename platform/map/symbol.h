#pragma once

#include <QColor>
#include <QFont>

namespace korvis::map {

/// What kind of features a symbol draws.
enum SymbolTypeCode : int {
    SymbolTypeMarker = 0,  ///< points
    SymbolTypeLine = 1,    ///< lines
    SymbolTypeFill = 2,    ///< polygons
};

/// Marker shapes of the point style codes.
enum class MarkerShape { Circle, Square, Triangle, Cross };

/// How a feature is drawn: colour, outline colour, size and style code.
///
/// Style codes, by kind of feature (the map drawing and the legend pictures both follow this):
/// - points (SymbolTypeMarker): 0 filled circle, 1 filled square, 2 filled triangle, 3 cross;
///   any other code a circle. Size is the marker's diameter in pixels (at least 5); the filled
///   markers get an outline in OutlineColor when Outline is on.
/// - lines (SymbolTypeLine): 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot; any other code
///   solid. Size is the pen width in pixels; below 1 it is a hairline of one pixel.
/// - polygons (SymbolTypeFill): 0 solid fill, 1 hollow (no fill), 2 horizontal hatch, 3 vertical
///   hatch, 4 forward diagonal hatch (/), 5 backward diagonal hatch (\), 6 cross hatch, 7 diagonal
///   cross hatch; any other code solid. The fill and hatch lines take Color; the outline is drawn
///   in OutlineColor when Outline is on (width Size pixels, at least a hairline). A hollow polygon
///   with Outline off draws nothing.
///
/// A new symbol is grey RGB(128, 128, 128) with a black outline, Outline on, Size 1, Style 0.
class Symbol
{
public:
    Symbol() = default;

    QColor Color() const { return mColor; }
    void setColor(const QColor &color) { mColor = color; }
    QColor OutlineColor() const { return mOutlineColor; }
    void setOutlineColor(const QColor &color) { mOutlineColor = color; }
    double Size() const { return mSize; }
    void setSize(double size) { mSize = size; }
    int Style() const { return mStyle; }
    void setStyle(int style) { mStyle = style; }
    /// Whether filled markers and polygons get an outline.
    bool Outline() const { return mOutline; }
    void setOutline(bool outline) { mOutline = outline; }
    /// 0 marker, 1 line, 2 fill; a layer sets it from its shape type.
    int SymbolType() const { return mSymbolType; }
    void setSymbolType(int type) { mSymbolType = type; }

private:
    QColor mColor = QColor(128, 128, 128);
    QColor mOutlineColor = QColor(0, 0, 0);
    double mSize = 1;
    int mStyle = 0;
    bool mOutline = true;
    int mSymbolType = SymbolTypeFill;
};

/// The text symbol of a label renderer: colour, height of the letters in map units, font face.
class TextSymbol
{
public:
    QColor Color() const { return mColor; }
    void setColor(const QColor &color) { mColor = color; }
    /// Letter height in map units (the drawing converts it to pixels at the current scale).
    double Height() const { return mHeight; }
    void setHeight(double height) { mHeight = height; }
    QFont Font() const { return mFont; }
    void setFont(const QFont &font) { mFont = font; }

private:
    QColor mColor = QColor(0, 0, 0);
    double mHeight = 0;
    QFont mFont;
};

/// The colour of a number written &HBBGGRR (red in the lowest byte).
QColor colorFromBgr(quint32 bgr);

/// The marker of a point style code (see Symbol).
MarkerShape markerShape(int style);
/// The pen style of a line style code (see Symbol).
Qt::PenStyle linePenStyle(int style);
/// The brush style of a polygon style code (see Symbol): Qt::NoBrush for hollow.
Qt::BrushStyle fillBrushStyle(int style);

} // namespace korvis::map
