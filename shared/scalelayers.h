#pragma once

#include "platform/map/layer.h"

#include <QString>

namespace korvis::shared {

/**
 * The twelve layers whose drawing depends on the scale, as both map windows hold them by name.
 * A window derives from this, so the layers stay its own members.
 */
struct ScaleLayers
{
    map::MapLayerPtr TownsLayer;
    map::MapLayerPtr ForestMillsLayer;
    map::MapLayerPtr MnrDistLayer;
    map::MapLayerPtr WmuLayer;
    map::MapLayerPtr FmaLayer;
    map::MapLayerPtr ParksLayer;
    map::MapLayerPtr QuarternaryLayer;
    map::MapLayerPtr TertiaryLayer;
    map::MapLayerPtr TownshipsLayer;
    map::MapLayerPtr LakeNamesLayer;
    map::MapLayerPtr LakesLayer;
    map::MapLayerPtr RiversLayer;

    /// The reference to one of the twelve layers by key (no case), or none.
    map::MapLayerPtr scaleLayer(const QString &key) const;
    /// Keeps `layer` in its slot when its name is one of the twelve keys; other layers are ignored.
    void keepScaleLayer(const map::MapLayerPtr &layer);

private:
    map::MapLayerPtr *slotOf(const QString &key);
};

} // namespace korvis::shared
