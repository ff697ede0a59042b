/*
 * Shows the catalogue selection eight records at a time, each record in its own panel of labelled
 * field lines with buttons for its source address, notes and abstract. The shared cursor
 * CatalogueSelection and the counters CurrentRecord and PageRows carry the reading place. Update
 * walks the cursor forward one record per panel, so afterwards it stands on the page's last
 * record. Paging back repositions it from there, while the panel buttons and printing move it away
 * and put it back. Notes, abstracts and addresses open in the text viewer, and printing writes one
 * wrapped summary per record through the print dialog and a print job.
 */
#include "frmbrowmulti.h"

#include "frmbrowser.h"
#include "frmprintqry.h"
#include "printframe.h"
#include "recordtext.h"

#include "shared/designfont.h"
#include "viewer/start/general.h"
#include "viewer/start/textwrap.h"
#include "viewer/workspace/frmviewtext.h"

#include "shared/artwork.h"

#include "platform/engine/database.h"
#include "platform/engine/recordset.h"
#include "platform/engine/sqlquote.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "platform/ui/printer.h"
#include "platform/ui/printjob.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace korvis::viewer {

namespace {

using ui::placed;

// Pairs a catalogue column name with the label written before its value in a panel.
struct FieldLine
{
    const char *field;
    const char *label;
};

// The fields of a panel before its document type, in the order they are written.
constexpr FieldLine kPanelFields[] = {
    {"Titl", "Title: "},          {"Auth", "Author: "},           {"AuRo", "Author Role: "},
    {"Affl", "Affiliation: "},    {"CiId", "Citation ID: "},      {"Edition", "Edition: "},
    {"Titlj", "Title Journal: "}, {"Publ", "Publisher: "},        {"Date", "Date: "},
    {"Copy", "Copyright Date: "}, {"VoID", "Volume ID: "},        {"IsID", "Issue ID: "},
    {"Cons", "Constraint: "},     {"Loc", "Location In Work: "},  {"Size", "Size: "},
    {"Scal", "Scale: "},          {"SrTi", "Series Title: "},
};

// Panel tops; panels 1 to 4 form the left column, 5 to 8 the right one.
constexpr double kPanelTops[] = {0, 1680, 3360, 5040};

// Reads the named column of whatever record the shared cursor stands on, so the cursor must be
// placed first.
QVariant fieldValue(const char *name)
{
    return CatalogueSelection->Fields(QLatin1String(name)).Value();
}

/// Puts the cursor on record \a number (1-based), or before the first record for 0.
void moveToRecord(qint64 number)
{
    // Moving from the first record makes the step absolute: number 9 ends eight moves past the
    // first, on record 9. For 0, stepping back off the first record leaves the cursor before it,
    // so the next MoveNext lands on record 1. An empty selection is already at BOF and is not
    // moved.
    CatalogueSelection->MoveFirst();
    if (number >= 1)
        CatalogueSelection->Move(int(number - 1));
    else if (!CatalogueSelection->BOF())
        CatalogueSelection->MovePrevious();
}

} // namespace

frmBrowMulti::frmBrowMulti() : Form(QStringLiteral("frmBrowMulti"))
{
    setCaption(QStringLiteral("Multi-Record Catalogue Browser"));
    setFont(shared::sansSerifFont(8.25));
    buildControls();
    // The sizes are in twips, and the window opens at the top left at its designed size, which is
    // also its smallest.
    Move(0, 0, 8070, 7215);
    setMinimumTwipsSize(8070, 7215);
}

frmBrowMulti::~frmBrowMulti() = default;

void frmBrowMulti::buildControls()
{
    // Panels 1 to 4 run down the left column at x 0 and panels 5 to 8 down the right column at x
    // 4095, with tops repeating through (k - 1) % 4. For example, panel 6 takes index 1, top 1680,
    // in the right column.
    for (int k = 1; k <= kPanels; ++k) {
        const bool left = k <= 4;
        const double top = kPanelTops[(k - 1) % 4];
        const QString index = QStringLiteral("_%1").arg(k);
        lblRecord[k] = placed(new QLabel(this), QStringLiteral("lblRecord") + index, left ? 0 : 4095, top,
                              k == 1 ? 1680 : 1560, 255);
        cmdAddress[k] = placed(new QPushButton(QStringLiteral("Source"), this), QStringLiteral("cmdAddress") + index,
                               left ? 1560 : 5640, top, 855, 255);
        cmdNotes[k] = placed(new QPushButton(QStringLiteral("Notes"), this), QStringLiteral("cmdNotes") + index,
                             left ? 2400 : 6480, top, 735, 255);
        cmdAbstract[k] = placed(new QPushButton(QStringLiteral("Abstract"), this),
                                QStringLiteral("cmdAbstract") + index, left ? 3120 : 7200, top, 855, 255);
        // The right column ends at the window's edge instead of running past it.
        auto *box = placed(new QPlainTextEdit(this), QStringLiteral("txtRecord") + index, left ? 0 : 4100,
                           top + 240, left ? 4000 : 3970, 1335);
        box->setReadOnly(true);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        txtRecord[k] = box;

        // k is captured by value, so each panel's buttons report their own panel number.
        connect(cmdAddress[k], &QPushButton::clicked, this, ui::guarded([this, k] { cmdAddress_Click(k); }));
        connect(cmdNotes[k], &QPushButton::clicked, this, ui::guarded([this, k] { cmdNotes_Click(k); }));
        connect(cmdAbstract[k], &QPushButton::clicked, this, ui::guarded([this, k] { cmdAbstract_Click(k); }));
    }

    lblNumberRecords = placed(new QLabel(QStringLiteral("Number Of Records: "), this),
                              QStringLiteral("lblNumberRecords"), 120, 6720, 2655, 255);
    CMDprint = placed(new QPushButton(QStringLiteral("Print"), this), QStringLiteral("CMDprint"), 2775, 6705, 1095, 495);
    CMDSingleBrowser = placed(new QPushButton(QStringLiteral("Single Record Browser"), this),
                              QStringLiteral("CMDSingleBrowser"), 3960, 6690, 1095, 495);
    cmdPreviousRecords = placed(new QPushButton(QStringLiteral("Previous Records"), this),
                                QStringLiteral("cmdPreviousRecords"), 5280, 6720, 1455, 375);
    cmdNextRecords = placed(new QPushButton(QStringLiteral("Next Records"), this), QStringLiteral("cmdNextRecords"),
                            6720, 6720, 1215, 375);

    // The label stays hidden; the printout uses it as the picture source for the heading and
    // PaintLogo.
    ZOApic = placed(new QLabel(this), QStringLiteral("ZOApic"), 0, 0, 2190, 2070);
    ZOApic->setPixmap(QPixmap::fromImage(shared::logoPicture()));
    ZOApic->hide();

    connect(CMDprint, &QPushButton::clicked, this, ui::guarded([this] { CMDprint_Click(); }));
    connect(CMDSingleBrowser, &QPushButton::clicked, this, ui::guarded([this] { CMDSingleBrowser_Click(); }));
    connect(cmdPreviousRecords, &QPushButton::clicked, this, ui::guarded([this] { cmdPreviousRecords_Click(); }));
    connect(cmdNextRecords, &QPushButton::clicked, this, ui::guarded([this] { cmdNextRecords_Click(); }));
}

QString frmBrowMulti::recordText(int k) const
{
    // A panel number outside 1 to 8 gives an empty string instead of indexing outside the array.
    return k >= 1 && k <= kPanels ? mRecordTexts[k] : QString();
}

void frmBrowMulti::appendLine(int k, const QString &line)
{
    // The box's whole text is replaced by what appendHeldLine returns from the panel's held text
    // and the new line.
    txtRecord[k]->setPlainText(appendHeldLine(mRecordTexts[k], line));
}

void frmBrowMulti::Form_Load()
{
    ResultFeatures = nullptr;
    ui::screen().setMousePointer(ui::Pointer::Hourglass);

    // The count is read with the cursor moved to the last record. Without a selection, the label
    // shows 0.
    qint64 count = 0;
    if (CatalogueSelection) {
        CatalogueSelection->MoveLast();
        count = CatalogueSelection->RecordCount();
    }
    lblNumberRecords->setText(QStringLiteral("Number Of Records: ") + QString::number(count));

    // The page that holds the current record; a number past the selection opens its last page.
    const qint64 record = std::min<qint64>(CurrentRecord, RecordTotal);
    // For example, CurrentRecord 13 gives 8 * (12 / 8) = 8, so the cursor goes to record 8 and
    // Update fills 9 to 16. Records 1 to 8 give 0 and the first page. Capping at RecordTotal first
    // means record 30 of 27 gives 24, opening 25 to 27.
    const qint64 before = record >= 2 ? 8 * ((record - 1) / 8) : 0;
    if (CatalogueSelection)
        moveToRecord(before);
    // CurrentRecord now counts the records before the page, and Update raises it by one per filled
    // panel.
    CurrentRecord = qint32(before);

    Update();
    EnablePageButtons();
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmBrowMulti::Form_Unload(int &Cancel)
{
    Q_UNUSED(Cancel);
    ui::Forms::unload<frmViewText>();
}

void frmBrowMulti::Update()
{
    // Every panel is cleared and its buttons are disabled first, so panels past a short last page
    // stay blank.
    for (int k = 1; k <= kPanels; ++k) {
        lblRecord[k]->setText(QString());
        mRecordTexts[k].clear();
        txtRecord[k]->clear();
        cmdNotes[k]->setEnabled(false);
        cmdAbstract[k]->setEnabled(false);
        cmdAddress[k]->setEnabled(false);
    }

    PageRows = 0;
    // The loop stops after eight panels, at RecordTotal, or at the selection's real end. PageRows
    // ends as the number of panels filled, and CurrentRecord as the last panel's record number.
    while (CatalogueSelection && PageRows < kPanels && CurrentRecord < RecordTotal) {
        CatalogueSelection->MoveNext();
        if (CatalogueSelection->EOF_()) {
            // The selection is shorter than its count said; stay on its last record.
            CatalogueSelection->MovePrevious();
            break;
        }
        ++CurrentRecord;
        ++PageRows;
        // fillPanel runs after the increment, so the panel's label shows the number of the record
        // just reached.
        fillPanel(PageRows);
    }
}

void frmBrowMulti::fillPanel(int k)
{
    lblRecord[k]->setText(QStringLiteral("Record: ") + QString::number(CurrentRecord));

    // Lines follow kPanelFields order, and each is written only when its value is present, so
    // different records give different line counts.
    for (const FieldLine &line : kPanelFields) {
        const QVariant value = fieldValue(line.field);
        if (isPresent(value))
            appendLine(k, QLatin1String(line.label) + recordValueText(value));
    }

    const QVariant type = fieldValue("DcTy");
    if (isPresent(type)) {
        // The type code is looked up in DocumentTypeTable. Unless exactly one row comes back, the
        // raw code is shown instead of a description.
        const auto types = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM DocumentTypeTable WHERE ")
                                                          + QStringLiteral("DocumentTypeTable.[code] = ")
                                                          + catalogueSqlLiteral(type),
                                                      engine::dbOpenSnapshot);
        const QString description = types->RecordCount() == 1
                                        ? recordValueText(types->Fields(QStringLiteral("Description")).Value())
                                        : recordValueText(type);
        appendLine(k, QStringLiteral("Document Type: ") + description);
    }

    const QVariant id = fieldValue("CiId");
    if (isPresent(id)) {
        // Lines are written only when RecordCount reports 1: the first row goes under the Spatial
        // Reference label, then any rows the cursor still reaches are indented by referenceIndent.
        // RefSet is closed afterwards either way.
        RefSet = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM reference WHERE ") + QStringLiteral("CitId = ")
                                                + engine::quoteSqlText(recordValueText(id)),
                                            engine::dbOpenSnapshot);
        if (RefSet->RecordCount() == 1) {
            RefSet->MoveFirst();
            appendLine(k, QStringLiteral("Spatial Reference: ")
                              + recordValueText(RefSet->Fields(QStringLiteral("PlaceTypeCode")).Value()));
            for (RefSet->MoveNext(); !RefSet->EOF_(); RefSet->MoveNext())
                appendLine(k, referenceIndent() + recordValueText(RefSet->Fields(QStringLiteral("PlaceTypeCode")).Value()));
        }
        RefSet->Close();
    }

    const QVariant keywords = fieldValue("Desc");
    if (isPresent(keywords))
        appendLine(k, QStringLiteral("keywords: ") + recordValueText(keywords));

    // The buttons follow the presence of the Note, Abst and AdWk values. Source depends on AdWk,
    // which no panel line shows.
    cmdNotes[k]->setEnabled(isPresent(fieldValue("Note")));
    cmdAbstract[k]->setEnabled(isPresent(fieldValue("Abst")));
    cmdAddress[k]->setEnabled(isPresent(fieldValue("AdWk")));
}

void frmBrowMulti::EnablePageButtons()
{
    // Next stays on while records follow the page's last one, and Previous only once the page is
    // past the first eight. For example, with 27 records, the page 25 to 27 has Next off and
    // Previous on.
    cmdNextRecords->setEnabled(false);
    cmdPreviousRecords->setEnabled(false);
    const qint64 count = CatalogueSelection ? CatalogueSelection->RecordCount() : 0;
    cmdNextRecords->setEnabled(CurrentRecord < count);
    cmdPreviousRecords->setEnabled(CurrentRecord > kPanels);
}

void frmBrowMulti::cmdNextRecords_Click()
{
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    // The cursor already stands on the page's last record, so Update continues straight into the
    // next page.
    Update();
    EnablePageButtons();
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmBrowMulti::cmdPreviousRecords_Click()
{
    // Back to the last record before the previous page (before the first record for page 1).
    const qint32 back = std::min<qint32>(kPanels + PageRows, CurrentRecord);
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    // For example, page 17 to 24 (CurrentRecord 24, PageRows 8) steps back 16 to record 8, and
    // Update then fills 9 to 16. A short page 25 to 27 steps back 11 to 16. On page 1 the min caps
    // the step at CurrentRecord, which gives 0.
    CurrentRecord -= back;
    moveToRecord(CurrentRecord);
    Update();
    EnablePageButtons();
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmBrowMulti::CMDSingleBrowser_Click()
{
    // A refused unload keeps this window and hands nothing over. Otherwise the single browser
    // takes the page's first record from CurrentRecord and PageRows.
    if (!Unload())
        return;
    handOverToBrowser(CatalogueBrowser::Single);
}

template <class View>
void frmBrowMulti::onPanelRecord(int k, View view)
{
    // Panels past PageRows hold no record, so clicks on them do nothing.
    if (k < 1 || k > PageRows || !CatalogueSelection)
        return;
    // For example, on a page ending at record 24 with PageRows 8, panel 3 is 5 records back. The
    // cursor moves back 5 to record 19, the view gets 19, and the cursor returns forward 5 to
    // record 24.
    const int back = PageRows - k;
    CatalogueSelection->Move(-back);
    view(CurrentRecord - back);
    CatalogueSelection->Move(back);
}

void frmBrowMulti::cmdAbstract_Click(int k)
{
    // The viewer is cleared and titled, then given the wrapped abstract of the record under the
    // cursor. It is shown modally while onPanelRecord holds the cursor on that record.
    onPanelRecord(k, [](qint32 number) {
        auto *viewer = ui::Forms::get<frmViewText>();
        viewer->setText(QString());
        viewer->setCaption(QStringLiteral("Abstract"));
        viewer->lblTitle->setText(QStringLiteral("Abstract for Record #") + QString::number(number));
        viewer->setText(WrapText(recordValueText(fieldValue("Abst"))));
        viewer->showModal();
    });
}

void frmBrowMulti::cmdNotes_Click(int k)
{
    // Same steps as the abstract view, reading the Note field.
    onPanelRecord(k, [](qint32 number) {
        auto *viewer = ui::Forms::get<frmViewText>();
        viewer->setText(QString());
        viewer->setCaption(QStringLiteral("Note"));
        viewer->lblTitle->setText(QStringLiteral("Note for Record #") + QString::number(number));
        viewer->setText(WrapText(recordValueText(fieldValue("Note"))));
        viewer->showModal();
    });
}

void frmBrowMulti::cmdAddress_Click(int k)
{
    // Unlike the other two views, the text comes from Get_Address, which adds to the viewer just
    // cleared here. It shows the viewer only when an address is found, so a missing address shows
    // nothing.
    onPanelRecord(k, [this](qint32 number) {
        auto *viewer = ui::Forms::get<frmViewText>();
        viewer->setText(QString());
        viewer->setCaption(QStringLiteral("Address"));
        viewer->lblTitle->setText(QStringLiteral("Address for Record #") + QString::number(number));
        Get_Address();
    });
}

bool frmBrowMulti::Get_Address()
{
    // The address is looked up from the record's AdWk value with the multi-browser labels. A
    // missing result returns false without a message.
    const std::optional<QString> lines =
        contactAddressLines(*CatalogueDb, fieldValue("AdWk"), ContactLabels::MultiBrowser);
    if (!lines)
        return false;
    auto *viewer = ui::Forms::get<frmViewText>();
    // The lines go after the viewer's current text instead of replacing it.
    viewer->setText(viewer->Text() + *lines);
    viewer->showModal();
    return true;
}

void frmBrowMulti::CMDprint_Click()
{
    // Cleared first, so a choice left from an earlier print cannot trigger this one. Any value
    // other than "eight" or "all" prints nothing.
    PrintChoice.clear();
    ui::Forms::get<frmPrintQry>()->showModal();
    if (PrintChoice == QLatin1String("eight"))
        PrintPageRecords();
    else if (PrintChoice == QLatin1String("all"))
        PrintAllRecords();
}

void frmBrowMulti::PrintAllRecords()
{
    // First record 1 with limit 0 takes every record up to the selection's end.
    printRecords(1, 0);
}

void frmBrowMulti::PrintPageRecords()
{
    // The eight records that end with the page's last one, never before the first record.
    printRecords(std::max<qint64>(1, qint64(CurrentRecord) - (kPanels - 1)), kPanels);
}

void frmBrowMulti::printRecords(qint64 first, int limit)
{
    // The number is taken before the dialog, because printRange walks the shared cursor away from
    // the page.
    const qint32 rememberedRecord = CurrentRecord;
    // A cancelled dialog or a missing selection returns before the cursor is touched.
    if (!ShowPrintDialog(CommonDialog1) || !CatalogueSelection)
        return;
    ui::runPrintJob([&] { printRange(first, limit); });
    // Back to the page's last record, also after a printer failure.
    moveToRecord(rememberedRecord);
}

void frmBrowMulti::printRange(qint64 first, int limit)
{
    // Starting at 1, the loop paints the logo only when a record begins on a later page, once per
    // page.
    int logoPage = 1;
    ui::Printer &printer = ui::printer();
    const QString fontName = PrintPageHeading(ZOApic);
    printer.setFontUnderline(false);

    // Moving from the first record reaches record number first. An empty selection is already at
    // EOF and is not moved.
    CatalogueSelection->MoveFirst();
    if (first > 1 && !CatalogueSelection->EOF_())
        CatalogueSelection->Move(int(first - 1));
    // k counts records taken, including those whose empty summary prints nothing, so each printed
    // number is the record's place in the range.
    for (int k = 1; !CatalogueSelection->EOF_() && (limit == 0 || k <= limit); ++k) {
        if (printer.Page() != logoPage) {
            logoPage = printer.Page();
            PaintLogo(ZOApic);
        }
        const QString summary = recordSummary(*CatalogueSelection);
        if (!summary.isEmpty()) {
            printer.Print();
            printer.setFontUnderline(true);
            printer.Print("Record ", k);
            printer.setFontUnderline(false);
            printer.Print();
            printer.Print(WrapText(summary));
            printer.Print();
        }
        CatalogueSelection->MoveNext();
    }

    // The footer is printed after all records, with the font name returned by the heading.
    PrintPageFooter(fontName);
}

} // namespace korvis::viewer
