#pragma once

#include "recordviewform.h"

namespace korvis::viewer {

/**
 * The feature viewer of the ordinary map layers: lists the feature ids of `ResultFeatures`, shows
 * the attributes of the chosen feature, draws it green on the main map (through `ViewedFeatures`),
 * flashes it and moves the main map's view to it.
 *
 * It is shown modally while the main window's search target is the searched layer; the target's
 * index is the layer's index in the main map. Each opening loads the window afresh.
 */
class frmViewRecord : public RecordViewForm
{
    Q_OBJECT

public:
    frmViewRecord();

    // ---- handlers (the map buttons' are shared, see RecordViewForm) ----------------------------
    void lstListBox_Click() override;

protected:
    /// Points get the point box; other layers zoom to the features' own extents.
    bool zoomsToPoints() const override;
};

} // namespace korvis::viewer
