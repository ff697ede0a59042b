/*
 * The "Catalogue Input" dialog for one new master record, laid out in three twips columns. Theme
 * radio buttons draw the next catalogue id for their letter, picker buttons fill boxes from
 * frmListValues, and on load the spatial references are copied from frmSpatial's selection. Accept
 * checks the required boxes, probes the four tables, confirms the id is still unused and looks up
 * every chosen reference in shape. Only after all of that does it write the reference rows and
 * then the master row to both databases. The pickers pass results back through the shared
 * PickedValue, PickListIds, PickedCode and PickedCodeChosen, which the handlers clear around each
 * use.
 */
#include "update/entry/frmcatinput.h"

#include "update/entry/bothdatabases.h"
#include "update/entry/entryrules.h"
#include "update/entry/entrywidgets.h"
#include "update/entry/frmlistvalues.h"
#include "update/entry/pickresults.h"
#include "update/start/general.h"
#include "update/workspace/frmspatial.h"

#include "platform/engine/database.h"
#include "platform/engine/engineerror.h"
#include "platform/engine/recordset.h"
#include "platform/engine/sqlquote.h"
#include "platform/ui/errorboundary.h"
#include "shared/designfont.h"
#include "platform/ui/forms.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace korvis::update {

using entry::labelAbove;
using entry::placed;

namespace {

constexpr double kRowTop = 780;
constexpr double kRowStep = 540;
constexpr double kBoxHeight = 300;
constexpr double kColumns[] = {120, 3840, 7560};
constexpr double kColumnWidth = 3540;

// Rows are 540 twips apart from 780 down. For example, row 5 starts at 780 + 5 * 540 = 3480.
double rowTop(int row) { return kRowTop + row * kRowStep; }

/// The hourglass for the life of the guard; the default pointer on every way out.
class Hourglass
{
public:
    Hourglass() { ui::screen().setMousePointer(ui::Pointer::Hourglass); }
    ~Hourglass() { ui::screen().setMousePointer(ui::Pointer::Default); }
    // Copying is disabled so each guard restores the default pointer exactly once.
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;
};

QString boxText(const QPlainTextEdit *edit)
{
    // A multi-line box keeps its lines apart with CR LF, as the stored memos do.
    QString text = edit->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

/// The values of one column of a query's rows, Nulls kept.
QVariantList columnValues(const QString &sql, const QString &column)
{
    QVariantList values;
    // The lookups here read only the catalogue database, never the update database.
    auto rows = CatalogueDb->OpenRecordset(sql, engine::dbOpenSnapshot);
    for (; !rows->EOF_(); rows->MoveNext())
        values << rows->Fields(column).Value();
    rows->Close();
    return values;
}

// Both an invalid QVariant and a Null one count as no value.
bool isValue(const QVariant &value) { return value.isValid() && !value.isNull(); }

} // namespace

frmCatInput::frmCatInput() : Form(QStringLiteral("frmCatInput"))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(shared::sansSerifFont(8.25));
    setCaption(QStringLiteral("Catalogue Input"));
    Move(0, 0, 11220, 6210);

    Frame1 = placed(new QGroupBox(QStringLiteral("Catalogues"), this), QStringLiteral("Frame1"), 120, 60, 8040, 615);
    const double optionWidth = 1560;
    // The buttons sit 1560 twips apart inside the frame. The fifth (index 4) starts at 120 + 4 *
    // 1560 = 6360 and is 1500 wide.
    auto option = [this, optionWidth](const QString &name, const QString &caption, int index) {
        auto *button = placed(new QRadioButton(caption, Frame1), name, 120 + index * optionWidth, 195,
                              optionWidth - 60, 405);
        return button;
    };
    opBio = option(QStringLiteral("opBio"), QStringLiteral("Biological"), 0);
    opGeo = option(QStringLiteral("opGeo"), QStringLiteral("Geological"), 1);
    opSoc = option(QStringLiteral("opSoc"), QStringLiteral("Socio-Economic"), 2);
    opDev = option(QStringLiteral("opDev"), QStringLiteral("Development Reports"), 3);
    opTek = option(QStringLiteral("opTek"), QStringLiteral("Traditional Knowledge"), 4);

    labelAbove(this, QStringLiteral("Citation"), 8280, 60, 1300);
    txtCit = placed(new QLineEdit(this), QStringLiteral("txtCit"), 8280, 270, 1300, kBoxHeight);
    // Citation is filled only by a theme click or by Accept's retry; Entry Date is filled by
    // Form_Load.
    txtCit->setReadOnly(true);
    labelAbove(this, QStringLiteral("Entry Date"), 9720, 60, 1380);
    MdDt = placed(new QLineEdit(this), QStringLiteral("MdDt"), 9720, 270, 1380, kBoxHeight);
    MdDt->setReadOnly(true);

    // An empty label places no label, and maxLength 0 leaves the box's own limit in place, as the
    // Date box uses.
    auto box = [this](const QString &name, const QString &label, int column, int row, int maxLength = 255) {
        if (!label.isEmpty())
            labelAbove(this, label, kColumns[column], rowTop(row), kColumnWidth);
        auto *edit = placed(new QLineEdit(this), name, kColumns[column], rowTop(row) + 210, kColumnWidth, kBoxHeight);
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        return edit;
    };
    auto memo = [this](const QString &name, const QString &label, int column, int row, int rows) {
        labelAbove(this, label, kColumns[column], rowTop(row), kColumnWidth);
        // A memo spanning `rows` rows is 300 + (rows - 1) * 540 high, so the two-row Abstract is
        // 840.
        auto *edit = placed(new QPlainTextEdit(this), name, kColumns[column], rowTop(row) + 210, kColumnWidth,
                            kBoxHeight + (rows - 1) * kRowStep);
        // Without this, Tab would type a tab into the memo instead of moving to the next box.
        edit->setTabChangesFocus(true);
        return edit;
    };
    // A picker button sits on its box's label line, at the right.
    auto listButton = [this](const QString &name, const QString &caption, int column, int row) {
        // The button is right-aligned in its column and raised 20 twips so it shares the label's
        // line.
        return placed(new QPushButton(caption, this), name, kColumns[column] + kColumnWidth - 1900, rowTop(row) - 20,
                      1900, 235);
    };

    Auth = box(QStringLiteral("Auth"), QStringLiteral("Author"), 0, 0);
    AuRo = box(QStringLiteral("AuRo"), QStringLiteral("Author Role"), 0, 1);
    Affl = box(QStringLiteral("Affl"), QStringLiteral("Affiliation"), 0, 2);
    Titl = box(QStringLiteral("Titl"), QStringLiteral("Title"), 0, 3);
    txtEdit = box(QStringLiteral("txtEdit"), QStringLiteral("Edition"), 0, 4);
    Abst = memo(QStringLiteral("Abst"), QStringLiteral("Abstract"), 0, 5, 2);
    Desc = box(QStringLiteral("Desc"), QStringLiteral("Keywords"), 0, 7);
    Cons = box(QStringLiteral("Cons"), QStringLiteral("Constraints"), 0, 8);

    Publ = box(QStringLiteral("Publ"), QStringLiteral("Publisher"), 1, 0);
    Date = box(QStringLiteral("Date"), QStringLiteral("Publication Date (YYYY/MM/DD)"), 1, 1, 0);
    PlPu = box(QStringLiteral("PlPu"), QStringLiteral("Location of Publisher"), 1, 2);
    Titlj = box(QStringLiteral("Titlj"), QStringLiteral("Journal Title"), 1, 3);
    Copy = box(QStringLiteral("Copy"), QStringLiteral("CopyRight Date (YYYY/MM/DD)"), 1, 4);
    VoID = box(QStringLiteral("VoID"), QStringLiteral("Volume ID"), 1, 5);
    IsID = box(QStringLiteral("IsID"), QStringLiteral("Issue ID"), 1, 6);
    Loc = box(QStringLiteral("Loc"), QStringLiteral("Location In Work"), 1, 7);
    Size = box(QStringLiteral("Size"), QStringLiteral("Size"), 1, 8);

    labelAbove(this, QStringLiteral("Spatial References"), kColumns[2], rowTop(0), kColumnWidth);
    catSEL_lst = placed(new QListWidget(this), QStringLiteral("catSEL_lst"), kColumns[2], rowTop(0) + 210, kColumnWidth,
                        kBoxHeight + kRowStep);
    Scal = box(QStringLiteral("Scal"), QStringLiteral("Source Scale"), 2, 2);
    SrTi = box(QStringLiteral("SrTi"), QStringLiteral("Series Title"), 2, 3);
    // Document type and address of work are narrow, locked boxes that only their pickers fill.
    // Clicking them opens the picker through the event filter.
    DcTy = placed(new QLineEdit(this), QStringLiteral("DcTy"), kColumns[2], rowTop(4) + 210, 900, kBoxHeight);
    DcTy->setMaxLength(4);
    DcTy->setReadOnly(true);
    CoPh = box(QStringLiteral("CoPh"), QStringLiteral("Larger Work Citation"), 2, 5);
    Aval = box(QStringLiteral("Aval"), QStringLiteral("Contact Organization"), 2, 6);
    txtAdd = placed(new QLineEdit(this), QStringLiteral("txtAdd"), kColumns[2], rowTop(7) + 210, 900, kBoxHeight);
    // Five characters hold the largest address id, 99999.
    txtAdd->setMaxLength(5);
    txtAdd->setReadOnly(true);
    Note = memo(QStringLiteral("Note"), QStringLiteral("Notes"), 2, 8, 1);

    cmdAuth = listButton(QStringLiteral("cmdAuth"), QStringLiteral("List Authors"), 0, 0);
    cmdAuRo = listButton(QStringLiteral("cmdAuRo"), QStringLiteral("List Author Roles"), 0, 1);
    cmdAffl = listButton(QStringLiteral("cmdAffl"), QStringLiteral("List Affiliations"), 0, 2);
    cmdDesc = listButton(QStringLiteral("cmdDesc"), QStringLiteral("List Keywords"), 0, 7);
    cmdPubl = listButton(QStringLiteral("cmdPubl"), QStringLiteral("List Publishers"), 1, 0);
    cmdPlPu = listButton(QStringLiteral("cmdPlPu"), QStringLiteral("List Publisher Locations"), 1, 2);
    cmdCoPh = listButton(QStringLiteral("cmdCoPh"), QStringLiteral("List Citations"), 2, 5);
    cmdAval = listButton(QStringLiteral("cmdAval"), QStringLiteral("List Contact Orgs."), 2, 6);
    // The two locked boxes have their button beside them instead of a label.
    cmdDcTy = placed(new QPushButton(QStringLiteral("List Document Types"), this), QStringLiteral("cmdDcTy"),
                     kColumns[2] + 1020, rowTop(4) + 190, 2520, kBoxHeight + 40);
    cmdAdd = placed(new QPushButton(QStringLiteral("List Address of Work"), this), QStringLiteral("cmdAdd"),
                    kColumns[2] + 1020, rowTop(7) + 190, 2520, kBoxHeight + 40);

    cmdAccept = placed(new QPushButton(QStringLiteral("Accept"), this), QStringLiteral("cmdAccept"), 120, 5700, 1215, 420);
    cmdCancel = placed(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"), 1455, 5700, 1215, 420);

    const QList<QWidget *> order{Auth, AuRo, Affl, Titl, txtEdit, Abst, Desc, Cons, opBio, opGeo, opSoc, opDev, opTek,
                                 Publ, Date, PlPu, Titlj, Copy, VoID, IsID, Loc, Size, Scal, SrTi, DcTy, CoPh, Aval,
                                 txtAdd, Note, cmdAuth, cmdAuRo, cmdAffl, cmdDesc, cmdPubl, cmdPlPu, cmdCoPh, cmdAval,
                                 cmdDcTy, cmdAdd, catSEL_lst, txtCit, MdDt};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    Auth->setFocus();

    connect(opBio, &QRadioButton::clicked, this, ui::guarded([this] { opBio_Click(); }));
    connect(opGeo, &QRadioButton::clicked, this, ui::guarded([this] { opGeo_Click(); }));
    connect(opSoc, &QRadioButton::clicked, this, ui::guarded([this] { opSoc_Click(); }));
    connect(opDev, &QRadioButton::clicked, this, ui::guarded([this] { opDev_Click(); }));
    connect(opTek, &QRadioButton::clicked, this, ui::guarded([this] { opTek_Click(); }));
    connect(cmdAccept, &QPushButton::clicked, this, ui::guarded([this] { cmdAccept_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, ui::guarded([this] { cmdCancel_Click(); }));
    connect(cmdAffl, &QPushButton::clicked, this, ui::guarded([this] { cmdAffl_Click(); }));
    connect(cmdAuRo, &QPushButton::clicked, this, ui::guarded([this] { cmdAuRo_Click(); }));
    connect(cmdAuth, &QPushButton::clicked, this, ui::guarded([this] { cmdAuth_Click(); }));
    connect(cmdAval, &QPushButton::clicked, this, ui::guarded([this] { cmdAval_Click(); }));
    connect(cmdPlPu, &QPushButton::clicked, this, ui::guarded([this] { cmdPlPu_Click(); }));
    connect(cmdPubl, &QPushButton::clicked, this, ui::guarded([this] { cmdPubl_Click(); }));
    connect(cmdCoPh, &QPushButton::clicked, this, ui::guarded([this] { cmdCoPh_Click(); }));
    connect(cmdDesc, &QPushButton::clicked, this, ui::guarded([this] { cmdDesc_Click(); }));
    connect(cmdAdd, &QPushButton::clicked, this, ui::guarded([this] { cmdAdd_Click(); }));
    connect(cmdDcTy, &QPushButton::clicked, this, ui::guarded([this] { cmdDcTy_Click(); }));
    // The filter routes mouse releases on these two locked boxes to their pickers.
    txtAdd->installEventFilter(this);
    DcTy->installEventFilter(this);
}

bool frmCatInput::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the release, so the box does no further handling of it.
    if (event->type() == QEvent::MouseButtonRelease && (watched == txtAdd || watched == DcTy)) {
        ui::runGuarded([this, watched] {
            if (watched == txtAdd)
                txtAdd_Click();
            else
                DcTy_Click();
        });
        return true;
    }
    return Form::eventFilter(watched, event);
}

QString frmCatInput::entryDate(const QDate &day)
{
    // The year is padded to four digits and the month to two, but the day is not padded. So month
    // three prints as 03, while the fifth day prints as 5.
    return QStringLiteral("%1/%2/%3").arg(day.year(), 4, 10, QLatin1Char('0')).arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day());
}

void frmCatInput::Form_Load()
{
    MdDt->setText(entryDate(QDate::currentDate()));
    // The references are copied once at load. Later changes to frmSpatial's selection do not reach
    // this list.
    if (ui::Forms::isLoaded<frmSpatial>()) {
        const QListWidget *chosen = ui::Forms::get<frmSpatial>()->SEL_lst;
        for (int i = 0; i < chosen->count(); ++i)
            catSEL_lst->addItem(chosen->item(i)->text());
    }
}

// ---- the catalogue id -----------------------------------------------------------------------------

void frmCatInput::opBio_Click() { themeClicked(QLatin1Char('B')); }
// Each theme draws its id under its own capital letter.
void frmCatInput::opGeo_Click() { themeClicked(QLatin1Char('G')); }
void frmCatInput::opSoc_Click() { themeClicked(QLatin1Char('S')); }
void frmCatInput::opDev_Click() { themeClicked(QLatin1Char('D')); }
void frmCatInput::opTek_Click() { themeClicked(QLatin1Char('T')); }

namespace {

QStringList storedIdsOf(QChar letter)
{
    QStringList ids;
    // The like pattern on the lower-case letter only narrows the rows fetched. nextCatalogueId
    // still applies the exact letter-and-five-digits rule and ignores case. Null ids are dropped
    // before that.
    for (const QVariant &id : columnValues(QStringLiteral("SELECT ciid FROM master WHERE ciid like '%1*'")
                                               .arg(letter.toLower()),
                                           QStringLiteral("ciid"))) {
        if (isValue(id))
            ids << id.toString();
    }
    return ids;
}

QString noIdLeft(QChar letter)
{
    // For the letter g this ends with "G99999 is in use."
    return QStringLiteral("No catalogue id is left for this theme: ") + letter.toUpper() +
           QStringLiteral("99999 is in use.");
}

} // namespace

void frmCatInput::themeClicked(QChar letter)
{
    std::optional<QString> id;
    {
        // The inner block scopes the hourglass so it ends before any message box appears.
        Hourglass hourglass;
        id = nextCatalogueId(storedIdsOf(letter), letter);
    }
    // When no id is left, Citation keeps whatever it held before.
    if (!id) {
        ui::msgBox(noIdLeft(letter));
        return;
    }
    txtCit->setText(*id);
}

// ---- acceptance -----------------------------------------------------------------------------------

void frmCatInput::ReportMissingField(const QString &field)
{
    ui::msgBox(field + QStringLiteral(" must have some information for this record to valid."));
}

// Pairs of master column name and value, in the order Accept assigns them. The two memos pass
// through boxText so their lines are stored with CR LF.
QList<QPair<QString, QString>> frmCatInput::masterValues() const
{
    return {
        {QStringLiteral("ciid"), txtCit->text()},   {QStringLiteral("MdDt"), MdDt->text()},
        {QStringLiteral("Auth"), Auth->text()},     {QStringLiteral("AuRo"), AuRo->text()},
        {QStringLiteral("Affl"), Affl->text()},     {QStringLiteral("Titl"), Titl->text()},
        {QStringLiteral("Edition"), txtEdit->text()}, {QStringLiteral("Abst"), boxText(Abst)},
        {QStringLiteral("Desc"), Desc->text()},     {QStringLiteral("Cons"), Cons->text()},
        {QStringLiteral("Publ"), Publ->text()},     {QStringLiteral("Date"), Date->text()},
        {QStringLiteral("PlPu"), PlPu->text()},     {QStringLiteral("Titlj"), Titlj->text()},
        {QStringLiteral("Copy"), Copy->text()},     {QStringLiteral("VoID"), VoID->text()},
        {QStringLiteral("IsID"), IsID->text()},     {QStringLiteral("Loc"), Loc->text()},
        {QStringLiteral("Size"), Size->text()},     {QStringLiteral("Scal"), Scal->text()},
        {QStringLiteral("SrTi"), SrTi->text()},     {QStringLiteral("DcTy"), DcTy->text()},
        {QStringLiteral("CoPh"), CoPh->text()},     {QStringLiteral("Aval"), Aval->text()},
        {QStringLiteral("Adwk"), txtAdd->text()},   {QStringLiteral("Note"), boxText(Note)},
    };
}

void frmCatInput::cmdAccept_Click()
{
    const std::pair<QLineEdit *, const char *> required[] = {
        {Auth, "Author"}, {Titl, "Title"}, {txtAdd, "Address of Work"}, {Desc, "Keywords"}, {txtCit, "Catalogue"}};
    // The boxes are checked in this order and only the first empty one is reported. With Author
    // and Title both empty, only Author is named.
    for (const auto &[box, name] : required) {
        if (box->text().isEmpty()) {
            ReportMissingField(QString::fromLatin1(name));
            return;
        }
    }

    // The four probes, in their order, each with its own message.
    const struct
    {
        bool (*updatable)(const QString &);
        const char *table;
        const char *message;
    } probes[] = {
        {catalogueTableUpdatable, "master", "The MASTER table is not updatable at this time. No Record Added."},
        {catalogueTableUpdatable, "reference", "The REFERENCE table is not updatable at this time. No Record Added"},
        {updateTableUpdatable, "master", "The MASTER update table is not updatable at this time. No Record Added"},
        {updateTableUpdatable, "reference", "The REFERENCE update table is not updatable at this time. No Record Added"},
    };
    // The first table that cannot be updated stops Accept. Unlike frmAddInput, the form stays
    // open.
    for (const auto &probe : probes) {
        if (!probe.updatable(QString::fromLatin1(probe.table))) {
            ui::msgBox(QString::fromLatin1(probe.message));
            return;
        }
    }

    // Messages below are shown with the default pointer; the guard's end restores it after them.
    auto hourglass = std::make_unique<Hourglass>();
    const auto message = [&hourglass](const QString &text) {
        hourglass.reset();
        ui::msgBox(text);
    };

    // The id was drawn when the theme was clicked and is not reserved: another editor may have
    // used it since.
    const QString id = txtCit->text();
    // An exact match on the quoted id. Any returned row, even one with a Null ciid, counts as
    // taken.
    const QVariantList taken = columnValues(
        QStringLiteral("SELECT ciid FROM master WHERE ciid = ") + engine::quoteSqlText(id), QStringLiteral("ciid"));
    if (!taken.isEmpty()) {
        // The required check ensures Citation is not empty, so the first character is the theme
        // letter.
        const QChar letter = id.at(0);
        const std::optional<QString> next = nextCatalogueId(storedIdsOf(letter), letter);
        // When no id is left, Citation keeps the taken id, so another Accept reports the same
        // thing again.
        if (next)
            txtCit->setText(*next);
        message(QStringLiteral("The catalogue id %1 is already in use. ").arg(id) +
                (next ? QStringLiteral("The next free id, %1, is now in Citation; press Accept to add the record.").arg(*next)
                      : noIdLeft(letter) + QStringLiteral(" No Record Added.")));
        return;
    }

    // Every chosen reference must be found before anything is written.
    struct ReferenceRow
    {
        QVariant unique;
        QString placeTypeCode;
    };
    QList<ReferenceRow> references;
    if (catSEL_lst->count() > 0) {
        QStringList captions;
        // Captions come from frmSpatial's category list only while that form is loaded. Otherwise
        // every code gets an empty caption.
        if (ui::Forms::isLoaded<frmSpatial>()) {
            const QComboBox *categories = ui::Forms::get<frmSpatial>()->CAT_lst;
            for (int i = 0; i < categories->count(); ++i)
                captions << categories->itemText(i);
        }
        QStringList missing;
        try {
            for (int i = 0; i < catSEL_lst->count(); ++i) {
                const QString link = catSEL_lst->item(i)->text();
                // Only the unique column is kept, and only from the first matching row.
                const QVariantList found = columnValues(
                    QStringLiteral("SELECT * FROM shape WHERE link = ") + engine::quoteSqlText(link),
                    QStringLiteral("unique"));
                // Each missing link is listed once, and all of them are reported together after
                // the loop.
                if (found.isEmpty()) {
                    if (!missing.contains(link))
                        missing << link;
                    continue;
                }
                references.append({found.first(), placeTypeCode(link, captions)});
            }
        } catch (const engine::EngineError &error) {
            message(QStringLiteral("The spatial references cannot be looked up in the table shape: ") + asSentence(error.message()) +
                    QStringLiteral(" No Record Added."));
            return;
        }
        if (!missing.isEmpty()) {
            message(QStringLiteral("These spatial references are not in the table shape: ") +
                    missing.join(QStringLiteral(", ")) + QStringLiteral(". No Record Added."));
            return;
        }
    }

    const QList<QPair<QString, QString>> columns = masterValues();
    try {
        writeToBoth([&](engine::Database &catalogue) {
            // Reference rows go first, each to reference and its update copy. Then comes the
            // master row.
            for (const ReferenceRow &reference : references) {
                for (const QString &table : {QStringLiteral("reference"), inUpdate(QStringLiteral("reference"))}) {
                    auto rows = openForAdding(catalogue, table);
                    rows->AddNew();
                    rows->Fields(QStringLiteral("citid")) = id;
                    rows->Fields(QStringLiteral("Unique")) = reference.unique;
                    rows->Fields(QStringLiteral("PlaceTypeCode")) = reference.placeTypeCode;
                    rows->Update();
                    rows->Close();
                }
            }
            for (const QString &table : {QStringLiteral("master"), inUpdate(QStringLiteral("master"))}) {
                auto rows = openForAdding(catalogue, table);
                rows->AddNew();
                for (const auto &[column, value] : columns) {
                    // Empty values are not assigned, so their fields are left as AddNew made them.
                    if (!value.isEmpty())
                        rows->Fields(column) = value;
                }
                rows->Update();
                rows->Close();
            }
        });
    } catch (const engine::EngineError &error) {
        message(QStringLiteral("The record could not be added: ") + asSentence(error.message()) + QStringLiteral(" No Record Added."));
        return;
    }

    // frmSpatial's selection is cleared only after a successful write, so a failed Accept keeps it
    // for another try.
    if (ui::Forms::isLoaded<frmSpatial>())
        ui::Forms::get<frmSpatial>()->SEL_lst->clear();
    Unload();
}

void frmCatInput::cmdCancel_Click()
{
    Unload();
}

// ---- pickers --------------------------------------------------------------------------------------

namespace {

/// Loads the picker under `caption` and fills its list with the hourglass showing. A list that
/// cannot be read is reported and no picker is shown (nullptr).
frmListValues *filledPicker(const QString &caption, const std::function<void(frmListValues &)> &fill)
{
    frmListValues *picker = nullptr;
    try {
        Hourglass hourglass;
        // Loads the picker if needed. The hourglass ends when the try block is left, so the error
        // message shows with the default pointer.
        picker = ui::Forms::get<frmListValues>();
        picker->setCaption(caption);
        fill(*picker);
    } catch (const engine::EngineError &error) {
        if (picker)
            picker->Unload();
        // The fill may have left part of a list's ids behind, so they are dropped along with the
        // picker.
        PickListIds.clear();
        ui::msgBox(QStringLiteral("The list cannot be read: ") + error.message());
        return nullptr;
    }
    return picker;
}

/// How the picker is laid out: a plain list, a list with its button for a new row, or keywords.
enum class PickerLayout { Values, ValuesWithNew, Keywords };

/// Fills the picker under `caption`, lays it out and shows it modally; false when its list could
/// not be read (reported) and nothing was shown.
bool showPicker(const QString &caption, PickerLayout layout, const std::function<void(frmListValues &)> &fill)
{
    frmListValues *picker = filledPicker(caption, fill);
    if (!picker)
        return false;
    // The new-row button (Command3) is shown only for the address and document-type lists.
    switch (layout) {
    case PickerLayout::Values:
        picker->Command3->hide();
        break;
    case PickerLayout::ValuesWithNew:
        picker->Command3->show();
        break;
    case PickerLayout::Keywords:
        picker->setKeywordLayout(true);
        break;
    }
    picker->showModal();
    return true;
}

/// Shows the picker and puts the value picked into `box`; the box keeps its text when nothing is.
void pickInto(QLineEdit *box, const QString &caption, PickerLayout layout,
              const std::function<void(frmListValues &)> &fill)
{
    // Cleared first so a value left by an earlier picker is not taken as this one's pick.
    PickedValue.clear();
    if (showPicker(caption, layout, fill) && !PickedValue.isEmpty())
        box->setText(PickedValue);
}

/// The values of one column of a query, Nulls and empty values left out.
QStringList presentValues(const QString &sql, const QString &column)
{
    QStringList values;
    for (const QVariant &value : columnValues(sql, column)) {
        if (isValue(value))
            values << value.toString();
    }
    return values;
}

/// Fills the picker from a table's rows: each row's id and the text joined from its parts. A row
/// without an id cannot be named by a record and is left out.
void fillTextsAndIds(frmListValues &picker, const QString &sql, const QString &idColumn,
                     std::initializer_list<const char *> textColumns)
{
    // The texts and ids are parallel: each row adds one entry to both lists at the same index.
    QStringList texts;
    QStringList ids;
    auto rows = CatalogueDb->OpenRecordset(sql, engine::dbOpenSnapshot);
    for (; !rows->EOF_(); rows->MoveNext()) {
        const QVariant id = rows->value(idColumn);
        if (!isValue(id))
            continue;
        QVariantList parts;
        for (const char *column : textColumns)
            parts << rows->value(QLatin1StringView(column));
        texts << joinedParts(parts);
        ids << id.toString();
    }
    rows->Close();
    picker.fillValues(texts, ids);
}

} // namespace

void frmCatInput::pickDistinct(const QString &caption, const QString &column, QLineEdit *box)
{
    // The column name is placed directly into the SQL. Every caller passes a fixed master column.
    pickInto(box, caption, PickerLayout::Values, [&column](frmListValues &p) {
        const QVariantList values =
            columnValues(QStringLiteral("SELECT %1 FROM master ORDER BY %1").arg(column), column);
        // The query's ORDER BY and distinctValues together keep the first of each case-equal run.
        // For example, Smith, smith and Wong list as Smith and Wong.
        p.fillValues(distinctValues(values));
    });
}

void frmCatInput::cmdAffl_Click() { pickDistinct(QStringLiteral("Select An Affiliation"), QStringLiteral("Affl"), Affl); }
void frmCatInput::cmdAuRo_Click() { pickDistinct(QStringLiteral("Select An Author Role"), QStringLiteral("AuRo"), AuRo); }
void frmCatInput::cmdAuth_Click() { pickDistinct(QStringLiteral("Select An Author"), QStringLiteral("Auth"), Auth); }
void frmCatInput::cmdAval_Click()
{
    pickDistinct(QStringLiteral("Select A Contact Organization"), QStringLiteral("Aval"), Aval);
}
void frmCatInput::cmdPlPu_Click()
{
    pickDistinct(QStringLiteral("Select A Location For Publisher"), QStringLiteral("PlPu"), PlPu);
}
void frmCatInput::cmdPubl_Click() { pickDistinct(QStringLiteral("Select A Publisher"), QStringLiteral("Publ"), Publ); }

void frmCatInput::cmdCoPh_Click()
{
    // Offers the catalogue ids already stored in master as the larger work.
    pickInto(CoPh, QStringLiteral("Select A Larger Than Work Citation"), PickerLayout::Values, [](frmListValues &p) {
        p.fillValues(presentValues(QStringLiteral("SELECT CiId FROM master ORDER BY CiId"), QStringLiteral("CiId")));
    });
}

void frmCatInput::cmdDesc_Click()
{
    pickInto(Desc, kKeywordCaption, PickerLayout::Keywords, [](frmListValues &p) {
        p.fillKeywords(presentValues(QStringLiteral("SELECT keywords FROM keywords"), QStringLiteral("keywords")));
    });
}

void frmCatInput::cmdAdd_Click() { txtAdd_Click(); }

void frmCatInput::txtAdd_Click()
{
    // PickListIds is cleared before and after, so the address ids never outlive this picker.
    PickListIds.clear();
    pickInto(txtAdd, kAddressCaption, PickerLayout::ValuesWithNew, [](frmListValues &p) {
        fillTextsAndIds(p, QStringLiteral("SELECT * FROM addsort"), QStringLiteral("con_id"),
                        {"cont_or", "cont_so", "address", "cont_pe", "cont_po"});
    });
    PickListIds.clear();
}

void frmCatInput::cmdDcTy_Click() { DcTy_Click(); }

void frmCatInput::DcTy_Click()
{
    // The document-type pick comes back as a number in PickedCode, flagged by PickedCodeChosen,
    // rather than in PickedValue.
    PickedCodeChosen = false;
    PickListIds.clear();
    const bool shown = showPicker(kDocumentTypeCaption, PickerLayout::ValuesWithNew, [](frmListValues &p) {
        fillTextsAndIds(p, QStringLiteral("SELECT * FROM documenttypetable"), QStringLiteral("code"),
                        {"EntityType", "Description"});
    });
    // DcTy changes only when the picker was shown and a code was chosen; otherwise it keeps its
    // text.
    if (shown && PickedCodeChosen)
        DcTy->setText(QString::number(PickedCode));
    // Both are reset so a later call cannot see this pick.
    PickedCodeChosen = false;
    PickListIds.clear();
}

} // namespace korvis::update
