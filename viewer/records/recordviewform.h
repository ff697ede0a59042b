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
 * What the feature viewer and the effect viewer share: the feature id list, the attribute text, the
 * map buttons (Zoom To Graphic, Flash Graphic, Zoom Out, Full Extent, Print) and their handlers, and
 * the load that lists `ResultFeatures`.
 *
 * The windows build their controls in their own order (it is their tab order) from the pieces
 * below; each window answers the list click itself and says how Zoom To Graphic boxes points.
 */
class RecordViewForm : public ui::Form
{
    Q_OBJECT

public:
    // ---- controls ------------------------------------------------------------------------------
    QLabel *Label1 = nullptr;
    QListWidget *lstListBox = nullptr;
    QPlainTextEdit *txtText = nullptr;
    QPushButton *cmdZOOM = nullptr;
    QPushButton *CMDFlash = nullptr;
    QPushButton *CMDZoomOut = nullptr;
    QPushButton *CMDFullExtent = nullptr;
    QPushButton *cmdPrint = nullptr;
    ui::CommonDialog CommonDialog1;
    QLabel *ZOApic = nullptr;

    /// The attribute text as the window holds it (lines end with CR LF).
    QString Text() const { return mText; }

    // ---- handlers ------------------------------------------------------------------------------
    virtual void lstListBox_Click() = 0;
    void CMDFlash_Click();
    void cmdZOOM_Click();
    void cmdZoomOut_Click();
    void CMDFullExtent_Click();
    /// Prints the shown feature: its id and attribute text in the page frame of printed records.
    void CMDprint_Click();

    /// Chooses a list entry from code; the list click runs at once, also for the entry already
    /// chosen.
    void setListIndex(int index);

protected:
    explicit RecordViewForm(const QString &name);

    /// Lists the `featureid` of every feature of `ResultFeatures`, captions the window with the
    /// search target and " Browser" and chooses the first entry. Print is off until a feature is
    /// shown, so an empty result offers nothing to print.
    void Form_Load() override;
    /// Runs first in every load; the effect viewer empties the window and switches its relation
    /// buttons off here.
    virtual void beforeLoad() {}
    /// True when Zoom To Graphic boxes each shown feature as a point.
    virtual bool zoomsToPoints() const = 0;

    /// A button of the standard size at the given place (twips).
    QPushButton *makeButton(const char *name, const QString &caption, double left, double top);
    /// Builds the label, the id list and the attribute text (the top of both windows).
    void buildRecordControls();
    /// Builds the map button row at `top` (twips) and the hidden logo, and connects the list and
    /// the map buttons.
    void buildMapButtons(double top);

    /// The features of the search target whose `featureid` is `id`, made the `ViewedFeatures`
    /// and moved to their first row.
    void findViewedFeature(const QString &id);
    /// Brings the shown feature into view (the full view when the view has left the full extent),
    /// redraws the green features and flashes the shown one.
    void presentViewedFeature();

    void setText(const QString &text);

private:
    QString mText;
};

} // namespace korvis::viewer
