/*
 * Maps a layer key, compared in lower case, to one of the twelve layer slots of ScaleLayers, and
 * reads or fills that slot. scaleLayer and keepScaleLayer both go through slotOf, so they accept
 * the same keys.
 */
#include "shared/scalelayers.h"

namespace korvis::shared {

map::MapLayerPtr *ScaleLayers::slotOf(const QString &key)
{
    // Lowering first lets "Towns", "TOWNS" and "towns" all pick TownsLayer. That is why every
    // literal below is lower case.
    const QString k = key.toLower();
    return k == QLatin1String("towns")         ? &TownsLayer
           : k == QLatin1String("forestmills") ? &ForestMillsLayer
           : k == QLatin1String("mnrdist")     ? &MnrDistLayer
           : k == QLatin1String("wmu")         ? &WmuLayer
           : k == QLatin1String("fma")         ? &FmaLayer
           : k == QLatin1String("parks")       ? &ParksLayer
           : k == QLatin1String("quarternary") ? &QuarternaryLayer
           : k == QLatin1String("tertiary")    ? &TertiaryLayer
           : k == QLatin1String("townships")   ? &TownshipsLayer
           : k == QLatin1String("l_names")     ? &LakeNamesLayer
           : k == QLatin1String("lakes")       ? &LakesLayer
           : k == QLatin1String("m_river")     ? &RiversLayer
                                               : nullptr;
}

map::MapLayerPtr ScaleLayers::scaleLayer(const QString &key) const
{
    // slotOf is non-const because it hands out a writable pointer, but here only the slot's
    // content is read.
    const map::MapLayerPtr *slot = const_cast<ScaleLayers *>(this)->slotOf(key);
    return slot ? *slot : nullptr;
}

void ScaleLayers::keepScaleLayer(const map::MapLayerPtr &layer)
{
    // The layer's own name decides its slot, and a name outside the twelve keys leaves every slot
    // unchanged. layer must not be null, since Name() is called on it.
    if (map::MapLayerPtr *slot = slotOf(layer->Name()))
        *slot = layer;
}

} // namespace korvis::shared
