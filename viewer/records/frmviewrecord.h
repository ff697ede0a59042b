#pragma once

#include "platform/ui/form.h"
#include "platform/ui/printdialog.h"

#include <QString>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace korvis::viewer {

/**
 * The feature viewer of the ordinary map layers: lists the feature ids of `ResultFeatures`, shows
 * the attributes of the chosen feature, draws it green on the main map (through `ViewedFeatures`),
 * flashes it and moves the main map's view to it.
 *
 * It is shown modally while the main window's search target is the searched layer; the target's
 * index is the layer's index in the main map. Each opening loads the window afresh.
 */
class frmViewRecord : public ui::Form
{
    Q_OBJECT

public:
    frmViewRecord();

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
    void lstListBox_Click();
    void CMDFlash_Click();
    void cmdZOOM_Click();
    void cmdZoomOut_Click();
    void CMDFullExtent_Click();

    /// Chooses a list entry from code; the list click runs at once, also for the entry already
    /// chosen.
    void setListIndex(int index);

protected:
    void Form_Load() override;

private:
    void setText(const QString &text);

    QString mText;
};

} // namespace korvis::viewer
