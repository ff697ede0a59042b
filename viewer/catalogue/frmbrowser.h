#pragma once

#include "platform/map/featureset.h"
#include "platform/map/shape.h"
#include "platform/ui/form.h"
#include "platform/ui/printdialog.h"

#include <QHash>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvis::viewer {

/**
 * The single-record browser: shows one record of `CatalogueSelection` at a time as labelled lines
 * in four read-only boxes, steps through the selection, jumps to a typed record number, and hands
 * the record's spatial references to the main map, which draws them in green.
 *
 * The window is always shown modally and opens on the start record every time it is loaded.
 * `shaperecs` follows the record shown and is none while no browser is loaded.
 */
class frmBrowser : public ui::Form
{
    Q_OBJECT

public:
    frmBrowser();
    ~frmBrowser() override;

    // ---- controls ------------------------------------------------------------------------------
    QLabel *lblRecord = nullptr;
    QLineEdit *txtRecordNumber = nullptr;
    QLabel *lblof = nullptr;
    QLabel *lblTotalRecords = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdPrevious = nullptr;
    QLabel *lblEntrySpec = nullptr;
    QPlainTextEdit *txtEntrySpec = nullptr;
    QLabel *lblPublInfo = nullptr;
    QPlainTextEdit *txtPublInfo = nullptr;
    QLabel *lblEntryDet = nullptr;
    QPlainTextEdit *txtEntryDet = nullptr;
    QLabel *lblCitDet = nullptr;
    QPlainTextEdit *txtCitDet = nullptr;
    QPushButton *cmdAddress = nullptr;
    QPushButton *cmdAbstract = nullptr;
    QPushButton *cmdNote = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *CMDMulti = nullptr;
    QPushButton *cmdINZOOM = nullptr;
    QPushButton *cmdZoomOut = nullptr;
    QPushButton *cmdFullExt = nullptr;
    ui::CommonDialog CommonDialog1;
    QLabel *ZOApic = nullptr;

    // ---- public variables ----------------------------------------------------------------------
    /// The georef shapes of the record shown, or none; the main map draws them in green.
    map::FeatureSetPtr shaperecs;
    /// The rectangle "Zoom To Graphic" last zoomed to; none before the first.
    std::optional<map::Rectangle> rect;

    /// The text of a field box as the window holds it (lines end with CR LF).
    QString boxText(const QPlainTextEdit *box) const;

    // ---- procedures ----------------------------------------------------------------------------
    /// Shows the record under the cursor of `CatalogueSelection`: the four boxes, the buttons and
    /// the record's shapes on the main map.
    void Update();
    void cmdNext_Click();
    void cmdPrevious_Click();
    /// A key typed in the record-number box; Enter (13) jumps to the typed record number.
    void txtRecordNumber_KeyPress(int &KeyAscii);
    void cmdINZOOM_Click();
    void cmdZoomOut_Click();
    void cmdFullExt_Click();

    /// The record number typed in the box, rounded to the nearest whole number (a half to the even
    /// neighbour); none when the text is not a number.
    static std::optional<qint64> recordNumberOf(const QString &text);

protected:
    void Form_Load() override;
    void Form_Unload(int &Cancel) override;

private:
    void buildControls();
    void ShowSpatialReferences();
    void clearBoxes();
    void appendLine(QPlainTextEdit *box, const QString &line);
    /// Whether the selection has a record under its cursor that can be shown.
    bool hasRecord() const;

    QHash<const QPlainTextEdit *, QString> mBoxTexts;
};

/// The message that refuses a record number outside 1 to `total`.
QString invalidRecordNumberMessage(qint32 total);

/// The message shown for a record whose references match no shape.
inline const QString NoSpatialReferenceMessage = QStringLiteral("This record does not have a spatial reference");

} // namespace korvis::viewer
