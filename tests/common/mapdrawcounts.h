#pragma once

#include "platform/map/mapcontrol.h"

#include <QObject>

namespace korvis::test {

/// Counts a map's drawing steps on screen from its making on.
class MapDrawCounts
{
public:
    explicit MapDrawCounts(map::MapControl &map)
    {
        QObject::connect(&map, &map::MapControl::drawn, &mContext, [this](map::MapControl::DrawStep step) {
            switch (step) {
            case map::MapControl::DrawStep::Layers: ++redraws; break;
            case map::MapControl::DrawStep::TrackingPass: ++trackingPasses; break;
            case map::MapControl::DrawStep::TrackingRefresh: ++trackingRefreshes; break;
            case map::MapControl::DrawStep::Flash: ++flashes; break;
            }
        });
    }

    /// Full redraws (every layer drawn).
    int redraws = 0;
    /// Tracking passes (AfterTrackingLayerDraw raised for the screen), in redraws or not.
    int trackingPasses = 0;
    /// Tracking passes alone over the layers' kept picture.
    int trackingRefreshes = 0;
    /// Highlight steps FlashShape has shown.
    int flashes = 0;

private:
    QObject mContext;
};

} // namespace korvis::test
