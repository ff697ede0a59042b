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
    /// Shows the record's abstract, its note or its contact address in the text viewer.
    void cmdAbstract_Click();
    void cmdNote_Click();
    void cmdAddress_Click();
    /// Writes the contact address of the record under the cursor into the text viewer (emptied
    /// first) as labelled lines. Shows the viewer only on behalf of the Info Source button; the
    /// printout reads the lines without showing it. A missing address is reported in a message box
    /// and leaves the viewer's text as it was. True when the address was found.
    bool Get_Address();
    /// Prints the record shown in the common page frame.
    void CMDprint_Click();
    /// Closes this window and hands over to the eight-record browser on the page of this record.
    void CMDMulti_Click();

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
    /// The single-record printout after the print dialog, from the heading to the footer.
    void printRecord();

    QHash<const QPlainTextEdit *, QString> mBoxTexts;
    /// Set while the Info Source button's handler runs, so Get_Address shows the viewer then only.
    bool mShowingAddress = false;
};

/// The two catalogue browsers, which hand the reading place over to each other.
enum class CatalogueBrowser { Single, Multi };

/**
 * Shows the catalogue browsers modally, starting with the single-record browser, until the user
 * closes one without handing over to the other. Each browser closes itself before the other is
 * shown, so modal showing never nests however often the user switches.
 */
void ShowCatalogueBrowser(CatalogueBrowser first = CatalogueBrowser::Single);

/// Called by a browser that has just closed itself: the other one is shown next. Outside
/// ShowCatalogueBrowser (a browser shown on its own) the hand-over starts that loop at once.
void handOverToBrowser(CatalogueBrowser next);

/// The message that refuses a record number outside 1 to `total`.
QString invalidRecordNumberMessage(qint32 total);

/// The message shown for a record whose references match no shape.
inline const QString NoSpatialReferenceMessage = QStringLiteral("This record does not have a spatial reference");

} // namespace korvis::viewer
