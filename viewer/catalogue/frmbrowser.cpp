/*
 * Shows one catalogue record at a time from the shared CatalogueSelection cursor, spread over four
 * read-only boxes, and ties it to the main map. The record's citation id selects the georeferenced
 * shapes it names, which the map can then zoom to. CurrentRecord and RecordTotal track the
 * cursor's place, and each navigation step moves the cursor and then calls Update. Update refills
 * the boxes and buttons, then calls ShowSpatialReferences. The file also holds the loop that
 * switches between this browser and the eight-record one: a closing browser names the next one
 * through handOverToBrowser, and ShowCatalogueBrowser opens them modally in turn.
 */
#include "frmbrowser.h"

#include "frmbrowmulti.h"
#include "printframe.h"
#include "recordtext.h"

#include "shared/designfont.h"
#include "viewer/start/general.h"
#include "viewer/start/textwrap.h"
#include "viewer/workspace/frmspatial.h"
#include "viewer/workspace/frmviewtext.h"

#include "shared/artwork.h"

#include "platform/engine/database.h"
#include "platform/engine/recordset.h"
#include "platform/engine/sqlquote.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "platform/ui/printer.h"
#include "platform/ui/printjob.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"
#include "platform/common/lineend.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <cmath>
#include <utility>

namespace korvis::viewer {

namespace {

using ui::placed;

// The one key code txtRecordNumber_KeyPress acts on; the returnPressed connection passes it in.
constexpr int kEnterKey = 13;

/// The whole number a reference row names, or none for a Null or a value that is not a whole number.
std::optional<qint64> wholeNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    // 12 and 12.0 both give 12. Fractions, text and magnitudes beyond 9.0e15 give none, and the
    // bound keeps the value within the range where a double holds whole numbers exactly before the
    // cast.
    if (!ok || !std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

// The spatial window's map control, which this browser searches, zooms and refreshes.
map::MapControl *mainMap()
{
    return ui::Forms::get<frmSpatial>()->Map1;
}

/// The browser a closing browser asked for, and how many hand-over loops are running.
std::optional<CatalogueBrowser> gPendingBrowser;
// handOverToBrowser reads this count to tell whether a running loop will pick up a request.
int gBrowserLoops = 0;

} // namespace

void ShowCatalogueBrowser(CatalogueBrowser first)
{
    // Each call counts itself, nested or not. LoopGuard takes any pending request of an outer loop
    // out of the way and restores it with the count on every exit, including an exception, so an
    // inner loop can neither consume nor lose the outer loop's next browser.
    ++gBrowserLoops;
    struct LoopGuard
    {
        std::optional<CatalogueBrowser> saved = std::exchange(gPendingBrowser, std::nullopt);
        ~LoopGuard()
        {
            --gBrowserLoops;
            gPendingBrowser = saved;
        }
    } guard;

    std::optional<CatalogueBrowser> next = first;
    // The request is cleared before each window opens. A browser that closes without handing over
    // leaves it empty and ends the loop; one that hands over gets the named browser opened next.
    while (next) {
        gPendingBrowser.reset();
        if (*next == CatalogueBrowser::Single)
            ui::Forms::get<frmBrowser>()->showModal();
        else
            ui::Forms::get<frmBrowMulti>()->showModal();
        next = std::exchange(gPendingBrowser, std::nullopt);
    }
}

void handOverToBrowser(CatalogueBrowser next)
{
    // Inside a running loop only the request is stored, and the loop acts on it once the closing
    // modal window returns. With no loop running, one is started here.
    if (gBrowserLoops > 0)
        gPendingBrowser = next;
    else
        ShowCatalogueBrowser(next);
}

QString invalidRecordNumberMessage(qint32 total)
{
    // For example, total 27 gives two lines: "Invalid Record Number" and "Please enter an integer
    // between : 1 and 27".
    return QStringLiteral("Invalid Record Number") + kCrLf + QStringLiteral("Please enter an integer between :")
           + QStringLiteral(" 1 and ") + QString::number(total);
}

frmBrowser::frmBrowser() : Form(QStringLiteral("frmBrowser"))
{
    setCaption(QStringLiteral("Single Catalogue Record Browser"));
    setFont(shared::sansSerifFont(8.25));
    buildControls();
    Move(0, 0, 4635, 6660);
    // The controls sit at fixed places; a smaller window would cut them off.
    setMinimumTwipsSize(4635, 6660);
}

frmBrowser::~frmBrowser() = default;

void frmBrowser::buildControls()
{
    // Every label gets this one shared font, which differs from the form's font in its second
    // argument.
    const QFont labelFont = shared::sansSerifFont(8.25, true);
    auto label = [&](const char *name, const QString &text, double l, double t, double w, double h) {
        auto *widget = placed(new QLabel(text, this), name, l, t, w, h);
        widget->setFont(labelFont);
        return widget;
    };
    auto button = [&](const char *name, const QString &text, double l, double t, double w, double h) {
        return placed(new QPushButton(text, this), name, l, t, w, h);
    };
    auto fieldBox = [&](const char *name, double l, double t, double w, double h) {
        auto *box = placed(new QPlainTextEdit(this), name, l, t, w, h);
        box->setReadOnly(true);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        return box;
    };

    lblRecord = label("lblRecord", QStringLiteral("Record:  "), 0, 45, 735, 180);
    txtRecordNumber = placed(new QLineEdit(QStringLiteral("0"), this), "txtRecordNumber", 745, 0, 735, 285);
    lblof = label("lblof", QStringLiteral("of"), 1560, 45, 255, 180);
    lblTotalRecords = label("lblTotalRecords", QStringLiteral("0"), 1800, 45, 855, 180);
    cmdNext = button("cmdNext", QStringLiteral("Next"), 2880, 0, 855, 315);
    cmdPrevious = button("cmdPrevious", QStringLiteral("Previous"), 3720, 0, 855, 315);
    lblEntrySpec = label("lblEntrySpec", QStringLiteral("Entry Specifics"), 0, 360, 1335, 195);
    txtEntrySpec = fieldBox("txtEntrySpec", 0, 600, 4575, 1095);
    lblPublInfo = label("lblPublInfo", QStringLiteral("Publication Information"), 0, 1800, 2055, 195);
    txtPublInfo = fieldBox("txtPublInfo", 0, 2040, 4575, 975);
    lblEntryDet = label("lblEntryDet", QStringLiteral("Entry Details"), 0, 3120, 1215, 195);
    txtEntryDet = fieldBox("txtEntryDet", 0, 3360, 4575, 975);
    lblCitDet = label("lblCitDet", QStringLiteral("Citation Details"), 0, 4440, 1335, 195);
    txtCitDet = fieldBox("txtCitDet", 0, 4680, 4575, 735);
    cmdAddress = button("cmdAddress", QStringLiteral("Info Source"), 0, 5520, 1095, 375);
    cmdAbstract = button("cmdAbstract", QStringLiteral("Abstract"), 0, 5880, 1095, 375);
    cmdNote = button("cmdNote", QStringLiteral("Notes"), 0, 6240, 1095, 375);
    cmdPrint = button("cmdPrint", QStringLiteral("Print"), 1560, 5880, 975, 375);
    CMDMulti = button("CMDMulti", QStringLiteral("Multi Record Browser"), 1560, 6240, 975, 375);
    CMDMulti->setFont(shared::designFont(QStringLiteral("MS Serif"), 6));
    cmdINZOOM = button("cmdINZOOM", QStringLiteral("Zoom To Graphic"), 2880, 5520, 1575, 375);
    cmdZoomOut = button("cmdZoomOut", QStringLiteral("Zoom Out"), 2880, 5880, 1575, 375);
    cmdFullExt = button("cmdFullExt", QStringLiteral("Full Extent"), 2880, 6240, 1575, 375);

    ZOApic = placed(new QLabel(this), "ZOApic", 1680, 3000, 1215, 495);
    ZOApic->setPixmap(QPixmap::fromImage(shared::logoPicture()));
    ZOApic->hide();

    // Each widget in the list is chained after the one before it, so tabbing follows the list.
    const QList<QWidget *> tabOrder = {txtRecordNumber, txtEntrySpec, txtPublInfo, txtEntryDet, txtCitDet,
                                       cmdAddress,      cmdAbstract,  cmdNote,     cmdNext,     cmdPrevious,
                                       cmdPrint,        cmdFullExt,   cmdZoomOut,  CMDMulti,    cmdINZOOM};
    for (int i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(cmdNext, &QPushButton::clicked, this, ui::guarded([this] { cmdNext_Click(); }));
    connect(cmdPrevious, &QPushButton::clicked, this, ui::guarded([this] { cmdPrevious_Click(); }));
    // Return in the record-number field goes through the key-press handler as the Enter code.
    connect(txtRecordNumber, &QLineEdit::returnPressed, this, ui::guarded([this] {
                int key = kEnterKey;
                txtRecordNumber_KeyPress(key);
            }));
    connect(cmdINZOOM, &QPushButton::clicked, this, ui::guarded([this] { cmdINZOOM_Click(); }));
    connect(cmdZoomOut, &QPushButton::clicked, this, ui::guarded([this] { cmdZoomOut_Click(); }));
    connect(cmdFullExt, &QPushButton::clicked, this, ui::guarded([this] { cmdFullExt_Click(); }));
    connect(cmdAbstract, &QPushButton::clicked, this, ui::guarded([this] { cmdAbstract_Click(); }));
    connect(cmdNote, &QPushButton::clicked, this, ui::guarded([this] { cmdNote_Click(); }));
    connect(cmdAddress, &QPushButton::clicked, this, ui::guarded([this] { cmdAddress_Click(); }));
    connect(cmdPrint, &QPushButton::clicked, this, ui::guarded([this] { CMDprint_Click(); }));
    connect(CMDMulti, &QPushButton::clicked, this, ui::guarded([this] { CMDMulti_Click(); }));
}

QString frmBrowser::boxText(const QPlainTextEdit *box) const
{
    // Reads the held text rather than the widget, so printing gets the lines as written. A box
    // never filled gives an empty string.
    return mBoxTexts.value(box);
}

void frmBrowser::clearBoxes()
{
    // Held text and widget are cleared together, keeping boxText in step with the screen.
    for (QPlainTextEdit *box : {txtEntrySpec, txtPublInfo, txtEntryDet, txtCitDet}) {
        mBoxTexts[box].clear();
        box->clear();
    }
}

void frmBrowser::appendLine(QPlainTextEdit *box, const QString &line)
{
    box->setPlainText(appendHeldLine(mBoxTexts[box], line));
}

bool frmBrowser::hasRecord() const
{
    // False without a selection and whenever the cursor is off either end, which is always the
    // case for an empty selection.
    return CatalogueSelection && !CatalogueSelection->EOF_() && !CatalogueSelection->BOF();
}

void frmBrowser::Form_Load()
{
    ResultFeatures = nullptr;
    ui::screen().setMousePointer(ui::Pointer::Hourglass);

    // The main map asks the browser loaded at the time for its shapes; none once it is gone.
    ui::Forms::get<frmSpatial>()->BrowserShapeRecs = [browser = QPointer<frmBrowser>(this)] {
        return browser ? browser->shaperecs : map::FeatureSetPtr();
    };

    // The multi browser's Update loop also reads RecordTotal, set here from the selection.
    RecordTotal = 0;
    if (CatalogueSelection) {
        CatalogueSelection->MoveLast();
        RecordTotal = CatalogueSelection->RecordCount();
    }
    lblTotalRecords->setText(QString::number(RecordTotal));

    // Coming back from the eight-record browser: the first record of its page, when that exists.
    const qint64 pageStart = qint64(CurrentRecord) - PageRows;
    // For example, if the multi browser left CurrentRecord 16 and PageRows 8, pageStart is 8. The
    // cursor moves 8 past the first record, onto record 9, and CurrentRecord becomes 9. Without
    // such a page, as with CurrentRecord 1, the browser starts at record 1, or at 0 for an empty
    // selection.
    if (CurrentRecord > 1 && pageStart >= 1 && pageStart + 1 <= RecordTotal) {
        CatalogueSelection->MoveFirst();
        CatalogueSelection->Move(int(pageStart));
        CurrentRecord = qint32(pageStart + 1);
    } else if (RecordTotal > 0) {
        CurrentRecord = 1;
        CatalogueSelection->MoveFirst();
    } else {
        CurrentRecord = 0;
    }

    txtRecordNumber->setText(QString::number(CurrentRecord));
    // Print stays disabled for an empty selection.
    cmdPrint->setEnabled(RecordTotal > 0);
    Update();
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmBrowser::Form_Unload(int &Cancel)
{
    Q_UNUSED(Cancel);
    // Dropping the shapes makes the map's callback find none even before this window is destroyed.
    shaperecs = nullptr;
    ui::Forms::unload<frmViewText>();
}

void frmBrowser::Update()
{
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    clearBoxes();
    // All record buttons start disabled, so with no record only the map part in
    // ShowSpatialReferences does anything.
    for (QPushButton *b : {cmdNote, cmdAbstract, cmdAddress, cmdNext, cmdPrevious})
        b->setEnabled(false);

    if (hasRecord()) {
        auto value = [](const QString &name) { return CatalogueSelection->Fields(name).Value(); };
        // Writes a labelled line to the given box only when the value is neither invalid nor Null.
        auto fieldLine = [&](const char *field, const char *label, QPlainTextEdit *box) {
            const QVariant v = value(QLatin1String(field));
            if (v.isValid() && !v.isNull())
                appendLine(box, QLatin1String(label) + recordValueText(v));
        };

        fieldLine("Titl", "Title: ", txtEntrySpec);
        fieldLine("Auth", "Author: ", txtEntrySpec);
        fieldLine("AuRo", "Author Role: ", txtEntrySpec);
        fieldLine("Affl", "Affiliation: ", txtEntrySpec);
        // Each box collects lines in call order, so Citation ID heads Citation Details and the
        // keywords line follows it.
        fieldLine("CiId", "Citation ID: ", txtCitDet);
        fieldLine("Edition", "Edition: ", txtEntrySpec);
        fieldLine("Titlj", "Title Journal: ", txtEntrySpec);
        fieldLine("Publ", "Publisher: ", txtPublInfo);
        fieldLine("Date", "Date: ", txtPublInfo);
        fieldLine("Copy", "Copyright Date: ", txtPublInfo);
        fieldLine("VoID", "Volume ID: ", txtEntrySpec);
        fieldLine("IsID", "Issue ID: ", txtEntrySpec);
        fieldLine("Cons", "Constraint: ", txtEntrySpec);
        fieldLine("Loc", "Location In Work: ", txtEntryDet);
        fieldLine("Size", "Size: ", txtEntryDet);
        fieldLine("Scal", "Scale: ", txtEntryDet);
        fieldLine("SrTi", "Series Title: ", txtEntryDet);

        const QVariant type = value(QStringLiteral("DcTy"));
        if (type.isValid() && !type.isNull()) {
            const auto types = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM DocumentTypeTable WHERE ")
                                                              + QStringLiteral("DocumentTypeTable.[code] = ")
                                                              + catalogueSqlLiteral(type),
                                                          engine::dbOpenSnapshot);
            // The description replaces the code whenever the lookup returns any row; with none,
            // the raw code is shown.
            const QString description = types->RecordCount() > 0
                                            ? recordValueText(types->Fields(QStringLiteral("Description")).Value())
                                            : recordValueText(type);
            appendLine(txtEntryDet, QStringLiteral("Document Type: ") + description);
        }

        const QVariant id = value(QStringLiteral("CiId"));
        if (id.isValid() && !id.isNull()) {
            // One labelled Spatial Reference line is written for the first reference row, then one
            // indented line for each row after it.
            RefSet = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM reference WHERE ")
                                                    + QStringLiteral("CitId = ") + engine::quoteSqlText(id.toString()),
                                                engine::dbOpenSnapshot);
            if (RefSet->RecordCount() > 0) {
                RefSet->MoveFirst();
                appendLine(txtEntryDet, QStringLiteral("Spatial Reference: ")
                                            + recordValueText(RefSet->Fields(QStringLiteral("PlaceTypeCode")).Value()));
                RefSet->MoveNext();
                while (!RefSet->EOF_()) {
                    appendLine(txtEntryDet,
                               referenceIndent() + recordValueText(RefSet->Fields(QStringLiteral("PlaceTypeCode")).Value()));
                    RefSet->MoveNext();
                }
            }
        }

        fieldLine("Desc", "keywords: ", txtCitDet);

        // Previous needs a record before the current one, and Next needs one after it, counted
        // against RecordTotal.
        cmdPrevious->setEnabled(CurrentRecord >= 2);
        cmdNext->setEnabled(CurrentRecord < RecordTotal);

        auto present = [&](const char *field) {
            const QVariant v = value(QLatin1String(field));
            return v.isValid() && !v.isNull();
        };
        cmdNote->setEnabled(present("Note"));
        cmdAbstract->setEnabled(present("Abst"));
        // Info Source follows the AdWk value, which Get_Address looks up as a contact address.
        cmdAddress->setEnabled(present("AdWk"));
    }

    // This runs with or without a record, so the view rule and tracking-layer refresh follow every
    // update.
    ShowSpatialReferences();
}

void frmBrowser::ShowSpatialReferences()
{
    map::MapControl *map = mainMap();
    // The previous record's shapes are dropped first, so a record without usable references leaves
    // nothing to zoom to.
    shaperecs = nullptr;
    cmdINZOOM->setEnabled(false);

    // An empty selection has no record to speak of; the view rules below still apply.
    if (hasRecord()) {
        const QVariant id = CatalogueSelection->Fields(QStringLiteral("CiId")).Value();
        const auto references = CatalogueDb->OpenRecordset(
            QStringLiteral("SELECT * FROM reference WHERE citid = ") + engine::quoteSqlText(id.toString()),
            engine::dbOpenSnapshot);
        if (references->RecordCount() > 0) {
            // Each usable shape number adds one clause: rows 3 and 5 give "unique = 3 or unique =
            // 5 or ", and chop(4) removes the final " or ".
            QString expression;
            for (references->MoveFirst(); !references->EOF_(); references->MoveNext()) {
                // A row without a shape number names no shape; it must not break the expression.
                if (const auto unique = wholeNumber(references->Fields(QStringLiteral("unique")).Value()))
                    expression += QStringLiteral("unique = ") + QString::number(*unique) + QStringLiteral(" or ");
            }
            expression.chop(4);
            // When no row had a whole shape number, the expression is empty and the search is
            // skipped.
            if (!expression.isEmpty() && GeorefLayer) {
                GeorefLayer->refreshFromDisk();  // a reference the update program added since
                map::FeatureSetPtr found = GeorefLayer->SearchExpression(expression);
                // No matching shape counts as none: there is nothing to draw or zoom to.
                if (found && found->Count() > 0)
                    shaperecs = std::move(found);
            }
        }
        // A record that reaches this point without shapes always gets NoSpatialReferenceMessage.
        if (shaperecs)
            cmdINZOOM->setEnabled(true);
        else
            ui::msgBox(NoSpatialReferenceMessage);
    }

    const map::Rectangle view = map->Extent();
    const map::Rectangle full = map->FullExtent();
    // The view is reset to the full extent only when all four of its edges differ from the full
    // extent's. A view sharing any edge with it is kept as it is.
    if (view.Left() != full.Left() && view.Top() != full.Top() && view.Right() != full.Right()
        && view.Bottom() != full.Bottom())
        map->setExtent(full);
    map->TrackingLayer().Refresh(true);
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmBrowser::cmdNext_Click()
{
    // These guards stop any step past either end or without a record, so the counter and the
    // cursor move together.
    if (!hasRecord() || CurrentRecord >= RecordTotal)
        return;
    ++CurrentRecord;
    txtRecordNumber->setText(QString::number(CurrentRecord));
    CatalogueSelection->MoveNext();
    Update();
}

void frmBrowser::cmdPrevious_Click()
{
    if (!hasRecord() || CurrentRecord <= 1)
        return;
    --CurrentRecord;
    txtRecordNumber->setText(QString::number(CurrentRecord));
    CatalogueSelection->MovePrevious();
    Update();
}

std::optional<qint64> frmBrowser::recordNumberOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double number = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(number) || std::fabs(number) > 9.0e15)
        return std::nullopt;
    // Halves go to the even neighbour: 6.5 is 6, 7.5 is 8.
    double whole = std::floor(number);
    const double fraction = number - whole;
    // For example, 7.5 floors to 7 with fraction 0.5 and 7 is odd, so it becomes 8; 6.5 stays 6,
    // and 6.7 becomes 7. Negative values are rounded too and then fail the caller's range check.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return qint64(whole);
}

void frmBrowser::txtRecordNumber_KeyPress(int &KeyAscii)
{
    if (KeyAscii != kEnterKey)
        return;
    // The old number is kept so a rejected entry restores both the counter and the field's text.
    const qint32 oldRecord = CurrentRecord;
    const std::optional<qint64> number = recordNumberOf(txtRecordNumber->text());
    if (number && *number >= 1 && *number <= RecordTotal && CatalogueSelection) {
        CurrentRecord = qint32(*number);
        CatalogueSelection->MoveFirst();
        // Moving from the first record makes the step absolute: 5 moves four on, to record 5.
        CatalogueSelection->Move(CurrentRecord - 1);
        txtRecordNumber->setText(QString::number(CurrentRecord));
        Update();
        return;
    }
    // A number outside 1 to RecordTotal, text that is not a number, or a missing selection all end
    // here with the range message.
    ui::msgBox(invalidRecordNumberMessage(RecordTotal));
    CurrentRecord = oldRecord;
    txtRecordNumber->setText(QString::number(oldRecord));
}

void frmBrowser::cmdINZOOM_Click()
{
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    // The zoom rectangle is reset first, so it stays empty when there are no shapes.
    rect.reset();
    if (!shaperecs || shaperecs->Count() == 0) {
        ui::screen().setMousePointer(ui::Pointer::Default);
        return;
    }
    map::MapControl *map = mainMap();

    shaperecs->MoveFirst();
    map::Rectangle bounds = shaperecs->shape().Extent();
    // The loop grows the first shape's extent to cover every shape. Left and bottom take minima
    // and right and top take maxima, so top is the larger y.
    double left = bounds.Left(), top = bounds.Top(), right = bounds.Right(), bottom = bounds.Bottom();
    for (shaperecs->MoveNext(); !shaperecs->Eof(); shaperecs->MoveNext()) {
        const map::Rectangle e = shaperecs->shape().Extent();
        left = std::min(left, e.Left());
        right = std::max(right, e.Right());
        bottom = std::min(bottom, e.Bottom());
        top = std::max(top, e.Top());
    }
    bounds = map::Rectangle(left, top, right, bottom);

    // A small group of shapes is shown with some of its surroundings: half-way to the current view.
    const map::Rectangle view = map->Extent();
    // For example, bounds 10 to 20 in x inside a view 0 to 100 become 5 to 60, each edge moved
    // half-way to the view's edge. A group as wide or as high as the view is shown unchanged.
    if (bounds.Height() < view.Height() && bounds.Width() < view.Width()) {
        bounds.setBottom(bounds.Bottom() + (view.Bottom() - bounds.Bottom()) / 2);
        bounds.setTop(bounds.Top() + (view.Top() - bounds.Top()) / 2);
        bounds.setRight(bounds.Right() + (view.Right() - bounds.Right()) / 2);
        bounds.setLeft(bounds.Left() + (view.Left() - bounds.Left()) / 2);
    }
    // rect keeps the extent last zoomed to.
    rect = bounds;
    map->setExtent(bounds);
    map->TrackingLayer().Refresh(true);
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmBrowser::cmdZoomOut_Click()
{
    map::MapControl *map = mainMap();
    map::Rectangle view = map->Extent();
    // The current view scaled by 1.5 becomes the new extent. Unlike the other two zoom buttons, no
    // tracking-layer refresh follows.
    view.scale(1.5);
    map->setExtent(view);
}

void frmBrowser::cmdFullExt_Click()
{
    map::MapControl *map = mainMap();
    map->setExtent(map->FullExtent());
    map->TrackingLayer().Refresh(true);
}

void frmBrowser::cmdAbstract_Click()
{
    if (!hasRecord())
        return;
    auto *viewer = ui::Forms::get<frmViewText>();
    // The viewer is emptied before its title and text are set, so nothing of a previous view stays
    // in it.
    viewer->setText(QString());
    viewer->setCaption(QStringLiteral("Abstract"));
    viewer->lblTitle->setText(QStringLiteral("Abstract for Record #") + QString::number(CurrentRecord));
    viewer->setText(WrapText(recordValueText(CatalogueSelection->Fields(QStringLiteral("Abst")).Value())));
    viewer->showModal();
}

void frmBrowser::cmdNote_Click()
{
    if (!hasRecord())
        return;
    auto *viewer = ui::Forms::get<frmViewText>();
    viewer->setText(QString());
    viewer->setCaption(QStringLiteral("Note"));
    viewer->lblTitle->setText(QStringLiteral("Note for Record #") + QString::number(CurrentRecord));
    viewer->setText(WrapText(recordValueText(CatalogueSelection->Fields(QStringLiteral("Note")).Value())));
    viewer->showModal();
}

void frmBrowser::cmdAddress_Click()
{
    if (!hasRecord())
        return;
    auto *viewer = ui::Forms::get<frmViewText>();
    viewer->setText(QString());
    viewer->setCaption(QStringLiteral("Address"));
    viewer->lblTitle->setText(QStringLiteral("Address for Record #") + QString::number(CurrentRecord));
    // mShowingAddress is true only while this call runs, and Restore puts back the old value on
    // any exit. So Get_Address shows the viewer here but only fills it when printRecord calls it.
    const bool wasShowing = std::exchange(mShowingAddress, true);
    struct Restore
    {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{mShowingAddress, wasShowing};
    Get_Address();
}

bool frmBrowser::Get_Address()
{
    if (!hasRecord())
        return false;
    const std::optional<QString> lines = contactAddressLines(
        *CatalogueDb, CatalogueSelection->Fields(QStringLiteral("AdWk")).Value(), ContactLabels::SingleBrowser);
    // Unlike the multi browser, a missing address is reported to the user.
    if (!lines) {
        ui::msgBox(QStringLiteral("No Source of information record found"));
        return false;
    }
    auto *viewer = ui::Forms::get<frmViewText>();
    // The lines replace the viewer's text instead of adding to it.
    viewer->setText(*lines);
    if (mShowingAddress)
        viewer->showModal();
    return true;
}

void frmBrowser::CMDprint_Click()
{
    // A cancelled print dialog prints nothing.
    if (!ShowPrintDialog(CommonDialog1))
        return;
    ui::runPrintJob([this] { printRecord(); });
}

void frmBrowser::printRecord()
{
    ui::Printer &printer = ui::printer();
    const QString fontName = PrintPageHeading(ZOApic);

    printer.Print();
    printer.Print();
    // The record line uses the on-screen texts of the record field and the total label.
    printer.Print(QStringLiteral("Record ") + txtRecordNumber->text() + QStringLiteral(" of ") + lblTotalRecords->text());
    printer.Print();
    printer.setFontUnderline(false);

    // Each box's held text is printed wrapped and in box order; an empty box is skipped together
    // with its blank line.
    for (const QPlainTextEdit *box : {txtEntrySpec, txtPublInfo, txtEntryDet, txtCitDet}) {
        const QString text = boxText(box);
        if (text.isEmpty())
            continue;
        printer.Print(WrapText(text));
        printer.Print();
    }

    if (cmdAddress->isEnabled()) {
        // A missing address is reported by Get_Address; the section is then left out rather than
        // printing whatever an earlier view left in the text viewer.
        if (Get_Address()) {
            printer.setFontUnderline(true);
            printer.Print(QStringLiteral("Source of Information"));
            printer.setFontUnderline(false);
            printer.Print(WrapText(ui::Forms::get<frmViewText>()->Text()));
            printer.Print();
        }
    }
    // The abstract and notes print only when Update enabled their buttons and the cursor still
    // stands on a record. Their text is read from the field, not from the viewer.
    if (cmdAbstract->isEnabled() && hasRecord()) {
        printer.setFontUnderline(true);
        printer.Print(QStringLiteral("Abstract"));
        printer.setFontUnderline(false);
        printer.Print(WrapText(recordValueText(CatalogueSelection->Fields(QStringLiteral("Abst")).Value())));
        printer.Print();
    }
    if (cmdNote->isEnabled() && hasRecord()) {
        printer.setFontUnderline(true);
        printer.Print(QStringLiteral("Notes"));
        printer.setFontUnderline(false);
        printer.Print(WrapText(recordValueText(CatalogueSelection->Fields(QStringLiteral("Note")).Value())));
    }

    // The footer closes the printout with the font name the heading returned.
    PrintPageFooter(fontName);
}

void frmBrowser::CMDMulti_Click()
{
    // A refused unload keeps this browser open and hands nothing over. Otherwise the multi browser
    // opens on the page that holds CurrentRecord.
    if (!Unload())
        return;
    handOverToBrowser(CatalogueBrowser::Multi);
}

} // namespace korvis::viewer
