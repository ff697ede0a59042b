/*
 * Holds the fixed rules that fit layers to the map scale before they draw: label heights per
 * layer, lake classes per scale and the switch between the two river data sets. The scale comes
 * from computeMapScale. applyLayerDrawRules picks a rule by layer name and uses the builders here
 * for fresh renderers or a new data set.
 */
#include "maprules.h"

#include "platform/map/dataconnection.h"
#include "platform/map/layer.h"
#include "platform/map/renderer.h"

#include <QFont>

#include <array>
#include <cmath>

namespace korvis::shared {

namespace {

/// Scale / divisor: the same size on screen at every zoom.
LabelHeightRule dividedBy(double divisor)
{
    // An infinite capAbove means the cap never applies: dividedBy(10) at scale 25000 gives 2500
    // map units.
    return {1, divisor, std::numeric_limits<double>::infinity(), 0};
}

/// Scale × multiplier up to a threshold scale, a fixed height in map units above it.
LabelHeightRule cappedAt(double multiplier, double capAbove, double cappedHeight)
{
    // For cappedAt(0.2, 3500, 800), scale 3000 gives 600, scale 3500 gives 700 and any scale above
    // 3500 gives 800.
    return {multiplier, 1, capAbove, cappedHeight};
}

const QString Courier = QStringLiteral("Courier");
const QString Times = QStringLiteral("Times");

// "quarternary" is the layer's name and "quaternary" its field: the data set spells them so.
const std::array<LabelRule, 10> kLabelRules{{
    {QStringLiteral("towns"), Courier, QStringLiteral("Name"), dividedBy(10), QStringLiteral("yoffset"), true},
    {QStringLiteral("forestmills"), Courier, QStringLiteral("desc"), dividedBy(10), QStringLiteral("yoffset"), false},
    {QStringLiteral("l_names"), Times, QStringLiteral("Name"), cappedAt(0.2, 3500, 800), QString(), false},
    {QStringLiteral("townships"), Times, QStringLiteral("descriptio"), cappedAt(0.25, 4000, 1000), QString(), false},
    {QStringLiteral("tertiary"), Times, QStringLiteral("tertiary"), dividedBy(8), QString(), false},
    {QStringLiteral("quarternary"), Times, QStringLiteral("quaternary"), dividedBy(10), QString(), false},
    {QStringLiteral("parks"), Times, QStringLiteral("name"), cappedAt(0.25, 4000, 1000), QString(), false},
    {QStringLiteral("fma"), Times, QStringLiteral("mu_name"), dividedBy(10), QString(), false},
    {QStringLiteral("wmu"), Times, QStringLiteral("wmu_number"), dividedBy(5), QString(), false},
    {QStringLiteral("mnrdist"), Times, QStringLiteral("district"), dividedBy(10), QString(), false},
}};

const QColor LakeFill(0, 255, 255);
const QColor LakeOutline(0, 64, 128);

// Classes run from coarsest to finest. At scale 10000 all three are set, at 30000 the "80" and
// "40" classes, and at 100000 only "80". The first class's infinite limit holds for any finite
// scale.
const std::array<LakeClass, 3> kLakeClasses{{
    {QStringLiteral("80"), LakeFill, LakeOutline, 0, std::numeric_limits<double>::infinity()},
    {QStringLiteral("40"), LakeFill, LakeOutline, 0, 80000},
    {QStringLiteral("0"), LakeFill, LakeOutline, 0, 20000},
}};

} // namespace

// The "not greater than zero" test also catches a negative or NaN width. Example: an extent 36000
// wide on a control 14400 twips wide is 10 inches, so the scale is 3600.
double computeMapScale(double extentWidth, double controlWidthTwips)
{
    const double inches = controlWidthTwips / TwipsPerInch;
    if (!(inches > 0) || !std::isfinite(extentWidth))
        return 0;
    return std::floor(extentWidth / inches);
}

std::span<const LabelRule> labelRules()
{
    return kLabelRules;
}

const LabelRule *findLabelRule(const QString &layerName)
{
    // Linear search in table order with an exact, case-sensitive comparison; the first match wins.
    for (const LabelRule &rule : kLabelRules)
        if (rule.layerName == layerName)
            return &rule;
    return nullptr;
}

double labelHeight(const LabelRule &rule, double mapScale)
{
    // The test is strict, so a scale exactly at capAbove still uses the formula.
    if (mapScale > rule.height.capAbove)
        return rule.height.cappedHeight;
    return mapScale * rule.height.multiplier / rule.height.divisor;
}

std::shared_ptr<map::LabelRenderer> makeLabelRenderer(const LabelRule &rule, double mapScale)
{
    QFont font(rule.fontFace);
    font.setBold(true);
    // A new renderer on each call, so a layer's earlier renderer is replaced rather than changed.
    auto renderer = std::make_shared<map::LabelRenderer>();
    map::TextSymbol &text = renderer->Symbol(0);
    text.setColor(QColor(0, 0, 0));
    text.setHeight(labelHeight(rule, mapScale));
    text.setFont(font);
    renderer->setField(rule.field);
    renderer->setAllowDuplicates(rule.allowDuplicates);
    // An empty field name leaves the renderer's own offset setting untouched.
    if (!rule.yOffsetField.isEmpty())
        renderer->setYOffsetField(rule.yOffsetField);
    return renderer;
}

std::span<const LakeClass> lakeClasses()
{
    return kLakeClasses;
}

std::shared_ptr<map::ValueMapRenderer> makeLakeRenderer(double mapScale)
{
    auto renderer = std::make_shared<map::ValueMapRenderer>();
    renderer->setField(QStringLiteral("drawcode"));
    renderer->setSymbolType(map::SymbolTypeFill);
    // The count stays three even when the loop below sets fewer classes; only the leading ones get
    // values and symbols.
    renderer->setValueCount(int(kLakeClasses.size()));
    renderer->DefaultSymbol().setStyle(1);
    renderer->DefaultSymbol().setOutline(false);
    // Features whose drawcode matches no set class fall back to the default symbol.
    renderer->setUseDefault(true);
    for (int i = 0; i < int(kLakeClasses.size()); ++i) {
        const LakeClass &lake = kLakeClasses[size_t(i)];
        if (!(mapScale < lake.belowScale))
            break;  // the conditions nest: a finer class shows only when the coarser one does
        renderer->setValue(i, lake.drawcode);
        map::Symbol &symbol = renderer->Symbol(i);
        symbol.setColor(lake.fillColor);
        symbol.setOutlineColor(lake.outlineColor);
        symbol.setStyle(lake.style);
    }
    return renderer;
}

QString riverDataSetName(double mapScale)
{
    // Strict comparison: at exactly 20000 the detailed rivers are drawn.
    return mapScale > RiverDetailScale ? GeneralRiversName : DetailedRiversName;
}

LayerDrawRule applyLayerDrawRules(map::MapLayer &layer, double mapScale, map::DataConnection *connection)
{
    const QString name = layer.Name();
    // Label rules are tested first, then the lakes, then the rivers. A hidden layer returns None
    // and keeps whatever renderer or data set its last drawing left.
    if (const LabelRule *rule = findLabelRule(name)) {
        if (!layer.Visible())
            return LayerDrawRule::None;
        layer.setRenderer(makeLabelRenderer(*rule, mapScale));
        return LayerDrawRule::Labels;
    }
    if (name == LakesLayerName) {
        if (!layer.Visible())
            return LayerDrawRule::None;
        layer.setRenderer(makeLakeRenderer(mapScale));
        return LayerDrawRule::Lakes;
    }
    if (name == GeneralRiversName || name == DetailedRiversName) {
        if (!layer.Visible())
            return LayerDrawRule::None;
        // A river layer reports Rivers even when no data set is swapped in.
        if (connection) {
            if (auto data = connection->FindGeoDataset(riverDataSetName(mapScale)))
                layer.setDataSet(std::move(data));
        }
        return LayerDrawRule::Rivers;
    }
    return LayerDrawRule::None;
}

} // namespace korvis::shared
