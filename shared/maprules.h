#pragma once

#include <QColor>
#include <QString>

#include <limits>
#include <memory>
#include <span>

namespace korvis::map {
class DataConnection;
class LabelRenderer;
class MapLayer;
class ValueMapRenderer;
} // namespace korvis::map

namespace korvis::shared {

/// Twips in one inch of screen.
inline constexpr double TwipsPerInch = 1440.0;

/**
 * The map scale: how many map units one inch of screen shows, rounded down to a whole number.
 *
 * \a extentWidth is the width of the map's current extent in map units, \a controlWidthTwips the
 * width of the map control (or of the picture drawn for it) in twips. A control without width
 * (hidden, not laid out yet) shows no inch at all; the scale is then 0, as before the first
 * drawing, rather than an infinite number.
 */
double computeMapScale(double extentWidth, double controlWidthTwips);

/// How a label's letter height (map units) follows the map scale: either a fixed fraction of the
/// scale (so the label keeps its size on screen), or that fraction up to a threshold scale and a
/// fixed height in map units above it (so the label shrinks as the user zooms out).
struct LabelHeightRule
{
    double multiplier = 1;                                      ///< height = scale × multiplier
    double divisor = 1;                                         ///<          / divisor ...
    double capAbove = std::numeric_limits<double>::infinity();  ///< ... while scale <= capAbove
    double cappedHeight = 0;                                    ///< height above capAbove
};

/// One labelled layer: which field it writes, in which face (always bold, always black), how high,
/// whether equal labels repeat, and the field that moves a label up (empty for none).
struct LabelRule
{
    QString layerName;
    QString fontFace;
    QString field;
    LabelHeightRule height;
    QString yOffsetField;
    bool allowDuplicates = false;
};

/// The ten labelled layers, in the order their names are tested.
std::span<const LabelRule> labelRules();

/// The label rule of a layer name (compared exactly, with case), or nullptr.
const LabelRule *findLabelRule(const QString &layerName);

/// The letter height of a rule's labels at a map scale.
double labelHeight(const LabelRule &rule, double mapScale);

/// A fresh label renderer for a rule at a map scale: black text of the rule's height in its bold
/// face, its field, duplicate flag and vertical offset field.
std::shared_ptr<map::LabelRenderer> makeLabelRenderer(const LabelRule &rule, double mapScale);

/// One class of lakes by their "drawcode": the class is set only while the scale is below
/// belowScale (the first class always).
struct LakeClass
{
    QString drawcode;
    QColor fillColor;
    QColor outlineColor;
    int style = 0;
    double belowScale = std::numeric_limits<double>::infinity();
};

/// The three lake classes in the order they are set; each one's condition is tested only when the
/// one before it held.
std::span<const LakeClass> lakeClasses();

/// A fresh value-map renderer for the lakes at a map scale: field "drawcode", fill symbols, three
/// classes of which those whose scale condition holds are set, and a hollow default symbol
/// without outline, so lakes of a class not set draw nothing.
std::shared_ptr<map::ValueMapRenderer> makeLakeRenderer(double mapScale);

/// The layer name of the lakes and the names the rivers layer goes by.
inline const QString LakesLayerName = QStringLiteral("lakes");
inline const QString GeneralRiversName = QStringLiteral("m_river");
inline const QString DetailedRiversName = QStringLiteral("rivers");
/// Above this scale the rivers layer draws the general data set, at or below it the detailed one.
inline constexpr double RiverDetailScale = 20000;

/// The name of the data set the rivers layer draws at a map scale.
QString riverDataSetName(double mapScale);

/// Which of the drawing rules a layer took.
enum class LayerDrawRule { None, Labels, Lakes, Rivers };

/**
 * Adapts a layer to the map scale just before it is drawn, by the layer's name (exact case):
 * a visible labelled layer gets a new label renderer, visible lakes a new value-map renderer of
 * the classes the scale shows, and visible rivers the general or detailed data set, looked up by
 * name through \a connection. A hidden layer, and a layer no rule knows, are left as they are.
 *
 * When the river data set cannot be found (or there is no connection), the layer keeps the data
 * set it has, so it still draws (and keeps its name, by which the next drawing finds it again).
 */
LayerDrawRule applyLayerDrawRules(map::MapLayer &layer, double mapScale, map::DataConnection *connection);

} // namespace korvis::shared
