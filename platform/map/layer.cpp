/*
 * Implements a map layer's data-set handling and its searches. Each search first makes sure there
 * is a data set, then asks it for the features matching a shape or distance (or takes all of
 * them). The result is narrowed by the parsed expression when that is not empty and wrapped in a
 * new feature set on the same data set. Also derives the symbol type from the shape type and
 * computes the combined extent of several layers.
 */
#include "layer.h"

#include "expression.h"
#include "maperror.h"

#include <QLocale>

#include <cmath>

namespace korvis::map {

void MapLayer::setDataSet(std::shared_ptr<DataSet> dataSet)
{
    mDataSet = std::move(dataSet);
    if (!mDataSet)
        return;
    // Point data sets draw markers and line data sets lines; every other type, polygon included,
    // is filled.
    switch (mDataSet->shapeType()) {
    case ShapeTypePoint:
        mSymbol.setSymbolType(SymbolTypeMarker);
        break;
    case ShapeTypeLine:
        mSymbol.setSymbolType(SymbolTypeLine);
        break;
    default:
        mSymbol.setSymbolType(SymbolTypeFill);
        break;
    }
}

bool MapLayer::refreshFromDisk()
{
    if (!mDataSet || !mDataSet->changedOnDisk())
        return false;
    // DataSet::open runs before anything is replaced, so if it throws, the layer keeps its old
    // data set. Feature sets still holding the old pointer keep that data set alive.
    setDataSet(DataSet::open(mDataSet->shpPath()));
    return true;
}

QString MapLayer::Name() const
{
    return mDataSet ? mDataSet->Name() : QString();
}

int MapLayer::shapeType() const
{
    return mDataSet ? mDataSet->shapeType() : 0;
}

bool MapLayer::BuildIndex(bool force)
{
    Q_UNUSED(force)
    return mDataSet && mDataSet->buildIndex();
}

QString MapLayer::indexError() const
{
    return mDataSet ? mDataSet->indexError() : QStringLiteral("The layer has no data set");
}

const std::shared_ptr<DataSet> &MapLayer::requireDataSet() const
{
    if (!mDataSet)
        throw MapError(QStringLiteral("The layer has no data set"));
    return mDataSet;
}

FeatureSetPtr MapLayer::finish(std::vector<int> found, const QString &expression) const
{
    // Shared by the searches that start from a list of features; an empty expression leaves the
    // list unchanged.
    const Expression condition(expression, *mDataSet);
    if (!condition.isEmpty())
        found = condition.filter(*mDataSet, found);
    return FeatureSet::create(mDataSet, std::move(found));
}

FeatureSetPtr MapLayer::Records() const
{
    // The first requireDataSet call already throws when there is no data set.
    return FeatureSet::create(requireDataSet(), requireDataSet()->allFeatures());
}

FeatureSetPtr MapLayer::SearchShape(const Shape &shape, int method, const QString &expression) const
{
    // Called only for its throw; from here on mDataSet is not null.
    requireDataSet();
    // The expression is parsed first so that a bad one is reported even when no shape matches.
    const Expression condition(expression, *mDataSet);
    std::vector<int> found = mDataSet->searchShape(shape, method);
    if (!condition.isEmpty())
        found = condition.filter(*mDataSet, found);
    return FeatureSet::create(mDataSet, std::move(found));
}

FeatureSetPtr MapLayer::SearchShape(const FeatureSetPtr &features, int method, const QString &expression) const
{
    requireDataSet();
    const Expression condition(expression, *mDataSet);
    // A null feature set searches with no shapes at all.
    std::vector<int> found = mDataSet->searchShapes(features ? shapesOf(*features) : std::vector<Shape>(), method);
    if (!condition.isEmpty())
        found = condition.filter(*mDataSet, found);
    return FeatureSet::create(mDataSet, std::move(found));
}

FeatureSetPtr MapLayer::SearchByDistance(const Shape &shape, double distance, const QString &expression) const
{
    requireDataSet();
    const Expression condition(expression, *mDataSet);
    // The single shape goes through the same many-shape search that a feature set uses.
    std::vector<int> found = mDataSet->searchByDistance({shape}, distance);
    if (!condition.isEmpty())
        found = condition.filter(*mDataSet, found);
    return FeatureSet::create(mDataSet, std::move(found));
}

FeatureSetPtr MapLayer::SearchByDistance(const FeatureSetPtr &features, double distance,
                                         const QString &expression) const
{
    requireDataSet();
    const Expression condition(expression, *mDataSet);
    std::vector<int> found =
        mDataSet->searchByDistance(features ? shapesOf(*features) : std::vector<Shape>(), distance);
    if (!condition.isEmpty())
        found = condition.filter(*mDataSet, found);
    return FeatureSet::create(mDataSet, std::move(found));
}

namespace {

double distanceFromText(const QString &text)
{
    bool ok = false;
    // Example: " 1.5 " is trimmed and read as 1.5. "1,5", "-2" and any text that parses to
    // infinity or NaN are refused.
    const double distance = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(distance) || distance < 0)
        throw MapError(QStringLiteral("The search distance \"%1\" is not a number of 0 or more").arg(text));
    return distance;
}

} // namespace

FeatureSetPtr MapLayer::SearchByDistance(const Shape &shape, const QString &distance, const QString &expression) const
{
    return SearchByDistance(shape, distanceFromText(distance), expression);
}

FeatureSetPtr MapLayer::SearchByDistance(const FeatureSetPtr &features, const QString &distance,
                                         const QString &expression) const
{
    return SearchByDistance(features, distanceFromText(distance), expression);
}

FeatureSetPtr MapLayer::SearchExpression(const QString &expression) const
{
    return finish(requireDataSet()->allFeatures(), expression);
}

std::vector<Shape> shapesOf(const FeatureSet &features)
{
    std::vector<Shape> shapes;
    const DataSet &data = *features.dataSet();
    for (int index : features.featureIndexes()) {
        // A feature set may hold features deleted after it was made; these are skipped.
        if (data.isDeleted(index))
            continue;
        Shape s = data.shape(index);
        if (!s.isNull())
            shapes.push_back(std::move(s));
    }
    return shapes;
}

Rectangle fullExtent(const std::vector<MapLayerPtr> &layers)
{
    bool any = false;
    Rectangle full;
    for (const MapLayerPtr &layer : layers) {
        const std::shared_ptr<DataSet> data = layer->dataSet();
        // Layers without live features are skipped, so their extent takes no part in the result.
        if (!data || data->liveCount() == 0)
            continue;
        const Rectangle extent = data->Extent().normalized();
        // The first usable extent starts the result and later ones are united into it, so the
        // default rectangle never widens it.
        if (any) {
            full.unite(extent);
        } else {
            full = extent;
            any = true;
        }
    }
    return full;
}

} // namespace korvis::map
