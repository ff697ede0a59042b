#pragma once

#include "recordviewform.h"

#include "platform/map/featureset.h"

#include <QString>

namespace korvis::viewer {

/**
 * The effect viewer: the feature viewer of the aquatic-impact layers (stations, studies,
 * stressors) with five buttons that lead from the feature shown to what is tied to it: its
 * stressors, studies and stations (which become the new layer result and reload the window), its
 * study notes and the catalogue record of its source.
 *
 * The list click finds the related sets (`RelatedStressors`, `RelatedStudies`, `RelatedStations`)
 * and the `StudyDetailRecord` and enables the buttons that have something to show.
 */
class frmViewEffectRecord : public RecordViewForm
{
    Q_OBJECT

public:
    frmViewEffectRecord();

    // ---- controls (the list, the text and the map buttons are shared, see RecordViewForm) ------
    QLabel *Label2 = nullptr;
    QPushButton *CMDstressor = nullptr;
    QPushButton *CMDstudy = nullptr;
    QPushButton *CMDbrowser = nullptr;
    QPushButton *CMDDetail = nullptr;
    QPushButton *CMDstation = nullptr;

    // ---- members describing the feature last found ---------------------------------------------
    QString StudyCitId;
    QString FeatureName;
    QString FeatureUnique;

    // ---- handlers ------------------------------------------------------------------------------
    void lstListBox_Click() override;
    void CMDstation_Click();
    void CMDstudy_Click();
    void CMDstressor_Click();
    void CMDDetail_Click();
    void CMDbrowser_click();

protected:
    /// Shows the hourglass and empties the caption, the list and the text before every load.
    void beforeLoad() override;
    /// Every aquatic-impact layer is zoomed to with the point box.
    bool zoomsToPoints() const override { return true; }

private:
    /// Makes `ResultFeatures` the layer result of the target at `index`: refills g_seltable,
    /// reports the count, switches the main window's target and reloads this window.
    void ShowRelatedFeatures(int index);
    /// Searches the layer with the given key by "<field> = <value>"; none when the value is not a
    /// number (an empty relation) or nothing matches.
    map::FeatureSetPtr searchRelated(const QString &layerKey, const QString &field, const QString &value) const;
};

/// Target titles of the three aquatic-impact layers in the main window's search-target list.
inline const QString StationsTargetTitle = QStringLiteral("Aquatic Impact Stations");
inline const QString StudiesTargetTitle = QStringLiteral("Aquatic Impact Studies");
inline const QString StressorsTargetTitle = QStringLiteral("Aquatic Impact Stressors");

} // namespace korvis::viewer
