#pragma once

#include "platform/ui/form.h"
#include "platform/ui/printdialog.h"

#include <QString>

#include <array>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvis::viewer {

/**
 * The eight-record browser: shows `CatalogueSelection` in fixed pages of eight records, one panel
 * per record with its labelled fields and its Source, Notes and Abstract buttons.
 *
 * After every page operation the cursor stands on the page's last record, `CurrentRecord` is that
 * record's number and `PageRows` the number of panels filled, so panel k shows record
 * `CurrentRecord` - (`PageRows` - k). The single-record browser and this one hand the reading place
 * over through those two counters (see ShowCatalogueBrowser).
 */
class frmBrowMulti : public ui::Form
{
    Q_OBJECT

public:
    /// Panels of a page.
    static constexpr int kPanels = 8;
    /// A control array indexed by panel number 1 to 8; element 0 is unused.
    template <class T>
    using PanelArray = std::array<T *, kPanels + 1>;

    frmBrowMulti();
    ~frmBrowMulti() override;

    // ---- controls ------------------------------------------------------------------------------
    PanelArray<QLabel> lblRecord{};
    PanelArray<QPushButton> cmdAddress{};
    PanelArray<QPushButton> cmdNotes{};
    PanelArray<QPushButton> cmdAbstract{};
    PanelArray<QPlainTextEdit> txtRecord{};
    QLabel *lblNumberRecords = nullptr;
    QPushButton *CMDprint = nullptr;
    QPushButton *CMDSingleBrowser = nullptr;
    QPushButton *cmdPreviousRecords = nullptr;
    QPushButton *cmdNextRecords = nullptr;
    ui::CommonDialog CommonDialog1;
    QLabel *ZOApic = nullptr;

    /// The text of panel \a k's box as the window holds it (lines end with CR LF).
    QString recordText(int k) const;

    // ---- procedures ----------------------------------------------------------------------------
    /// Fills the page that follows the cursor: up to eight records, stopping at the selection's end.
    void Update();
    void cmdNextRecords_Click();
    void cmdPreviousRecords_Click();
    /// Closes this window and hands over to the single-record browser on the page's first record.
    void CMDSingleBrowser_Click();
    /// Asks whether to print the page or the whole selection, then prints the record summaries.
    void CMDprint_Click();
    /// Views of panel \a k's record (1 to 8) in the text viewer.
    void cmdAbstract_Click(int k);
    void cmdNotes_Click(int k);
    void cmdAddress_Click(int k);
    /// Writes the contact address of the record under the cursor into the text viewer after what
    /// it holds and shows the viewer. Says nothing when the record's address is missing. True when
    /// the address was found.
    bool Get_Address();

protected:
    void Form_Load() override;
    void Form_Unload(int &Cancel) override;

private:
    void buildControls();
    void EnablePageButtons();
    void fillPanel(int k);
    void appendLine(int k, const QString &line);
    /// Runs \a view (given the record's number) with the cursor on panel \a k's record and puts the
    /// cursor back afterwards; does nothing for a panel without a record.
    template <class View>
    void onPanelRecord(int k, View view);
    void PrintAllRecords();
    void PrintPageRecords();
    /// The shared body of the two printouts: from record number \a first, at most \a limit records
    /// (0 for no limit), each numbered by its place in the printout.
    void printRecords(qint64 first, int limit);
    /// The printout itself, from the heading to the footer.
    void printRange(qint64 first, int limit);

    std::array<QString, kPanels + 1> mRecordTexts;
};

} // namespace korvis::viewer
