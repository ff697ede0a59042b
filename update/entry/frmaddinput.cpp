/*
 * The "New Address" dialog: it lays out the address boxes in two twips columns, proposes the next
 * numeric address id when it loads, and on Accept writes one row to addsort and to its update
 * table through writeToBoth. Accept first checks the names, the id and that both tables can be
 * updated. Inside the write it counts the next id again and throws IdTaken when another address
 * has taken the proposed one, so the box gets the new proposal instead. Only after a write
 * succeeds does the id go to PickedValue for the address picker, and then the form unloads.
 */
#include "update/entry/frmaddinput.h"

#include "update/entry/bothdatabases.h"
#include "update/entry/entryrules.h"
#include "update/entry/entrywidgets.h"
#include "update/entry/pickresults.h"
#include "update/start/general.h"

#include "platform/engine/database.h"
#include "platform/engine/engineerror.h"
#include "platform/engine/recordset.h"
#include "platform/ui/errorboundary.h"
#include "shared/designfont.h"
#include "platform/ui/maskededit.h"
#include "platform/ui/services.h"

#include <QLineEdit>
#include <QPushButton>

#include <utility>
#include <vector>

namespace korvis::update {

using entry::labelAbove;
using entry::placed;

namespace {

const QString kTable = QStringLiteral("addsort");
const QString kTelephoneMask = QStringLiteral("###-###-####");

// Reads every con_id of `table`, Nulls and text included. nextNumericId skips whatever is not a
// whole number, so nothing is filtered here.
QVariantList storedIds(engine::Database &db, const QString &table)
{
    QVariantList ids;
    auto rows = db.OpenRecordset(QStringLiteral("SELECT con_id FROM ") + table, engine::dbOpenSnapshot);
    for (; !rows->EOF_(); rows->MoveNext())
        ids << rows->Fields(0).Value();
    rows->Close();
    return ids;
}

// Thrown from inside the writeToBoth callback to abandon the write, and caught in cmdAccept_Click.
// It carries the next id counted at write time so the handler can propose it.
struct IdTaken
{
    qint64 next;
};

} // namespace

frmAddInput::frmAddInput() : Form(QStringLiteral("frmAddInput"))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(shared::sansSerifFont(8.25));
    setCaption(QStringLiteral("New Address"));
    Move(0, 0, 11430, 5580);

    // Each row is 630 twips: the label at the row top and the 315-high box 210 below it. For
    // example, row 3 starts at 60 + 3 * 630 = 1950, which puts its box at 2160.
    constexpr double kLeft = 120, kRight = 5880, kWidth = 5400, kStep = 630;
    auto box = [this](const QString &name, const QString &label, double left, int row) {
        const double top = 60 + row * kStep;
        labelAbove(this, label, left, top, kWidth);
        // Every plain box defaults to 255 characters; Con_Id and prov_state override this after
        // creation.
        auto *edit = placed(new QLineEdit(this), name, left, top + 210, kWidth, 315);
        edit->setMaxLength(255);
        return edit;
    };
    auto masked = [this](const QString &name, const QString &label, int row) {
        const double top = 60 + row * kStep;
        labelAbove(this, label, kRight, top, kWidth);
        // Telephone boxes always go in the right column at a narrower 1800 twips. The mask gives
        // three, three and four digit groups.
        auto *edit = placed(new ui::MaskedEdit(this), name, kRight, top + 210, 1800, 315);
        edit->setMask(kTelephoneMask);
        edit->setPromptChar(QLatin1Char('_'));
        return edit;
    };

    Con_Id = box(QStringLiteral("Con_Id"), QStringLiteral("Identifier"), kLeft, 0);
    Con_Id->setMaxLength(32767);
    // Only Form_Load and the IdTaken handler set this box. An empty box means no id up to
    // kMaxAddressId is left.
    Con_Id->setReadOnly(true);
    Cont_Pe = box(QStringLiteral("Cont_Pe"), QStringLiteral("Name"), kLeft, 1);
    Cont_Po = box(QStringLiteral("Cont_Po"), QStringLiteral("Position"), kLeft, 2);
    Cont_So = box(QStringLiteral("Cont_So"), QStringLiteral("Source (i.e. Dept., Branch, Region, etc.)"), kLeft, 3);
    Cont_Or = box(QStringLiteral("Cont_Or"), QStringLiteral("Company Name"), kLeft, 4);
    Address = box(QStringLiteral("Address"), QStringLiteral("Address"), kLeft, 5);
    City = box(QStringLiteral("City"), QStringLiteral("City"), kLeft, 6);
    prov_state = box(QStringLiteral("prov_state"), QStringLiteral("Province/State"), kLeft, 7);
    prov_state->setMaxLength(2);
    Post_Code = box(QStringLiteral("Post_Code"), QStringLiteral("Postal/Zip Code"), kRight, 0);
    Country = box(QStringLiteral("Country"), QStringLiteral("Country"), kRight, 1);
    Voice_tel = masked(QStringLiteral("Voice_tel"), QStringLiteral("Telephone"), 2);
    Fax_tel = masked(QStringLiteral("Fax_tel"), QStringLiteral("Fax"), 3);
    Tdd_tel = masked(QStringLiteral("Tdd_tel"), QStringLiteral("TDD"), 4);
    Email = box(QStringLiteral("Email"), QStringLiteral("Email"), kRight, 5);
    Cont_Ins = box(QStringLiteral("Cont_Ins"), QStringLiteral("Alternate Contact "), kRight, 6);
    cmdAccept = placed(new QPushButton(QStringLiteral("Accept"), this), QStringLiteral("cmdAccept"), kRight, 4860, 1215, 495);
    cmdCancel = placed(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"), kRight + 1335, 4860,
                       1215, 495);

    // Con_Id comes last in the tab order because it is read-only and only shows the proposal.
    const QList<QWidget *> order{Cont_Pe, Cont_Po,  Cont_So, Cont_Or,  Address,   City,      prov_state, Post_Code, Country,
                                 Voice_tel, Fax_tel, Tdd_tel, Email,   Cont_Ins, cmdAccept, cmdCancel, Con_Id};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    Cont_Pe->setFocus();

    connect(cmdAccept, &QPushButton::clicked, this, ui::guarded([this] { cmdAccept_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, ui::guarded([this] { cmdCancel_Click(); }));
}

qint64 frmAddInput::proposedId()
{
    // Suppose the highest stored id is 99999. Then next is 100000, which is above kMaxAddressId,
    // so 0 is returned.
    const qint64 next = nextNumericId(storedIds(*CatalogueDb, kTable));
    return next <= kMaxAddressId ? next : 0;
}

void frmAddInput::Form_Load()
{
    const qint64 id = proposedId();
    // A proposal of 0 shows as an empty box, and Accept refuses an empty box.
    Con_Id->setText(id > 0 ? QString::number(id) : QString());
}

void frmAddInput::cmdAccept_Click()
{
    // A record needs at least a contact name or a company name; either one alone is enough.
    if (Cont_Pe->text().isEmpty() && Cont_Or->text().isEmpty()) {
        ui::msgBox(QStringLiteral("A company or contact name must be included with this record"));
        return;
    }
    if (Con_Id->text().isEmpty()) {
        ui::msgBox(QStringLiteral("No address id up to %1 is left. No Record Added.").arg(kMaxAddressId));
        return;
    }
    // A table that cannot be updated closes the form. A missing name or id only returns and leaves
    // the form open.
    if (!catalogueTableUpdatable(kTable)) {
        ui::msgBox(QStringLiteral("The ADDSORT table cannot be updated at this time. No Record Added."));
        Unload();
        return;
    }
    if (!updateTableUpdatable(kTable)) {
        ui::msgBox(QStringLiteral("The ADDSORT update table cannot be updated at this time. No Record Added."));
        Unload();
        return;
    }

    // The columns in the order written; a masked box without a typed digit counts as empty.
    const auto text = [](const QLineEdit *edit) { return edit->text(); };
    const auto phone = [](const ui::MaskedEdit *edit) { return edit->hasEntry() ? edit->Text() : QString(); };
    // Province/state and postal code are stored in capitals. Every other box is stored as typed.
    const std::vector<std::pair<QString, QString>> columns{
        {QStringLiteral("cont_pe"), text(Cont_Pe)},
        {QStringLiteral("cont_po"), text(Cont_Po)},
        {QStringLiteral("cont_so"), text(Cont_So)},
        {QStringLiteral("cont_or"), text(Cont_Or)},
        {QStringLiteral("address"), text(Address)},
        {QStringLiteral("city"), text(City)},
        {QStringLiteral("prov_state"), text(prov_state).toUpper()},
        {QStringLiteral("post_code"), text(Post_Code).toUpper()},
        {QStringLiteral("country"), text(Country)},
        {QStringLiteral("voice_tel"), phone(Voice_tel)},
        {QStringLiteral("fax_tel"), phone(Fax_tel)},
        {QStringLiteral("tdd_tel"), phone(Tdd_tel)},
        {QStringLiteral("email"), text(Email)},
        {QStringLiteral("cont_ins"), text(Cont_Ins)},
    };
    const QString id = Con_Id->text();
    try {
        writeToBoth([&](engine::Database &catalogue) {
            // The count runs again on the database handed to the callback, so it sees addresses
            // added since Form_Load. Say 42 was proposed and someone else has stored 42: next
            // becomes 43, which differs from 42, so IdTaken{43} ends the write.
            const qint64 next = nextNumericId(storedIds(catalogue, kTable));
            if (next != id.toLongLong())
                throw IdTaken{next};
            // The same row goes to addsort and then to the update table's copy of it.
            for (const QString &table : {kTable, inUpdate(kTable)}) {
                auto rows = openForAdding(catalogue, table);
                rows->AddNew();
                rows->Fields(QStringLiteral("con_id")) = id;
                for (const auto &[column, value] : columns) {
                    // Empty boxes are not assigned at all, so their fields are left as AddNew made
                    // them instead of being set to empty text.
                    if (!value.isEmpty())
                        rows->Fields(column) = value;
                }
                rows->Update();
                rows->Close();
            }
        });
    } catch (const IdTaken &taken) {
        // The new id is checked against the box's limit again. When it fits, the box holds it and
        // the next Accept tries it; otherwise the box is cleared.
        const bool fits = taken.next <= kMaxAddressId;
        Con_Id->setText(fits ? QString::number(taken.next) : QString());
        ui::msgBox(QStringLiteral("The id %1 was taken by another address meanwhile. ").arg(id) +
                   (fits ? QStringLiteral("The next id, %1, is proposed; press Accept to add the record.").arg(taken.next)
                         : QStringLiteral("No further id is left. No Record Added.")));
        return;
    } catch (const engine::EngineError &error) {
        ui::msgBox(QStringLiteral("The address could not be added: ") + asSentence(error.message()) +
                   QStringLiteral(" No Record Added."));
        return;
    }
    // PickedValue is set only after a successful write, so a cancelled or failed add hands no id
    // back.
    PickedValue = id;
    Unload();
}

void frmAddInput::cmdCancel_Click()
{
    Unload();
}

} // namespace korvis::update
