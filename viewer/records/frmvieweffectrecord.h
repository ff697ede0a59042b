#pragma once

#include "platform/map/featureset.h"
#include "platform/ui/form.h"
#include "platform/ui/printdialog.h"

#include <QString>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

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
class frmViewEffectRecord : public ui::Form
{
    Q_OBJECT

public:
    frmViewEffectRecord();

    // ---- controls ------------------------------------------------------------------------------
    QLabel *Label1 = nullptr;
    QListWidget *lstListBox = nullptr;
    QPlainTextEdit *txtText = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *CMDstressor = nullptr;
    QPushButton *CMDstudy = nullptr;
    QPushButton *CMDbrowser = nullptr;
    QPushButton *CMDDetail = nullptr;
    QPushButton *CMDstation = nullptr;
    QPushButton *cmdZOOM = nullptr;
    QPushButton *CMDFlash = nullptr;
    QPushButton *CMDZoomOut = nullptr;
    QPushButton *CMDFullExtent = nullptr;
    QPushButton *cmdPrint = nullptr;
    ui::CommonDialog CommonDialog1;
    QLabel *ZOApic = nullptr;

    // ---- members describing the feature last found ---------------------------------------------
    QString StudyCitId;
    QString FeatureName;
    QString FeatureUnique;

    /// The attribute text as the window holds it (lines end with CR LF).
    QString Text() const { return mText; }

    // ---- handlers ------------------------------------------------------------------------------
    void lstListBox_Click();
    void CMDFlash_Click();
    void cmdZOOM_Click();
    void cmdZoomOut_Click();
    void CMDFullExtent_Click();
    void CMDstation_Click();
    void CMDstudy_Click();
    void CMDstressor_Click();
    void CMDDetail_Click();
    void CMDbrowser_click();

    /// Chooses a list entry from code; the list click runs at once, also for the entry already
    /// chosen.
    void setListIndex(int index);

protected:
    void Form_Load() override;

private:
    /// Makes `ResultFeatures` the layer result of the target at `index`: refills g_seltable,
    /// reports the count, switches the main window's target and reloads this window.
    void ShowRelatedFeatures(int index);
    /// Searches the layer with the given key by "<field> = <value>"; none when the value is not a
    /// number (an empty relation) or nothing matches.
    map::FeatureSetPtr searchRelated(const QString &layerKey, const QString &field, const QString &value) const;
    void setText(const QString &text);

    QString mText;
};

/// Target titles of the three aquatic-impact layers in the main window's search-target list.
inline const QString StationsTargetTitle = QStringLiteral("Aquatic Impact Stations");
inline const QString StudiesTargetTitle = QStringLiteral("Aquatic Impact Studies");
inline const QString StressorsTargetTitle = QStringLiteral("Aquatic Impact Stressors");

} // namespace korvis::viewer
