#pragma once

#include "platform/map/mapcontrol.h"

#include <QObject>

#include <vector>

namespace korvis::test {

/// The DrawShape calls on a map's picture on screen since its latest tracking pass began (or since
/// the log was made, when no pass has run since): a pass drawn afresh starts the log anew, so it
/// describes the selections the screen shows. Pictures made for an export or a print leave it alone.
class TrackingDrawLog
{
public:
    explicit TrackingDrawLog(map::MapControl &map)
    {
        QObject::connect(&map, &map::MapControl::drawn, &mContext, [this](map::MapControl::DrawStep step) {
            if (step == map::MapControl::DrawStep::TrackingPass)
                mCalls.clear();
        });
        QObject::connect(&map, &map::MapControl::trackingDrawCall, &mContext,
                         [this](const map::TrackingDrawCall &call) { mCalls.push_back(call); });
    }

    const std::vector<map::TrackingDrawCall> &calls() const { return mCalls; }

private:
    std::vector<map::TrackingDrawCall> mCalls;
    QObject mContext;
};

} // namespace korvis::test
