/*
 * Adds one document type under a new numeric code to the catalogue and the update database.
 * Form_Load proposes a code from the catalogue's stored codes and shows it in a read-only box,
 * capped at kMaxDocumentTypeCode. cmdAccept_Click checks the required box and both tables. Inside
 * writeToBoth it works out the next code again from the catalogue being written, so a code
 * proposed at load time is written only if it is still the next one. On success the code goes into
 * PickedCode for the picker that opened this dialog.
 */
#include "update/entry/frmdctyinput.h"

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
#include "platform/ui/services.h"

#include <QLineEdit>
#include <QPushButton>

namespace korvis::update {

using entry::labelAbove;
using entry::placed;

namespace {

const QString kTable = QStringLiteral("documenttypetable");

// Reads the code column of every row through a snapshot and returns the values as stored.
QVariantList storedCodes(engine::Database &db, const QString &table)
{
    QVariantList codes;
    auto rows = db.OpenRecordset(QStringLiteral("SELECT code FROM ") + table, engine::dbOpenSnapshot);
    for (; !rows->EOF_(); rows->MoveNext())
        codes << rows->Fields(0).Value();
    rows->Close();
    return codes;
}

/// The proposed code is no longer the next one: another editor added a type meanwhile.
struct CodeTaken
{
    // The next code as the catalogue showed it at write time, offered to the editor in place of
    // the stale one.
    qint64 next;
};

} // namespace

frmDcTyInput::frmDcTyInput() : Form(QStringLiteral("frmDcTyInput"))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(shared::sansSerifFont(8.25));
    setCaption(QStringLiteral("New Document Type"));
    Move(0, 0, 5730, 2850);

    labelAbove(this, QStringLiteral("Identifier"), 120, 60, 1200);
    Code = placed(new QLineEdit(this), QStringLiteral("Code"), 120, 270, 690, 315);
    Code->setReadOnly(true);
    labelAbove(this, QStringLiteral("Entity Type"), 120, 660, 2000);
    EntityType = placed(new QLineEdit(this), QStringLiteral("EntityType"), 120, 870, 5475, 315);
    labelAbove(this, QStringLiteral("Description"), 120, 1260, 2000);
    Description = placed(new QLineEdit(this), QStringLiteral("Description"), 120, 1470, 5475, 315);
    cmdAccept = placed(new QPushButton(QStringLiteral("Accept"), this), QStringLiteral("cmdAccept"), 120, 2040, 1215, 495);
    cmdCancel = placed(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"), 1455, 2040, 1215, 495);

    // EntityType takes the focus and the read-only Code box comes last in the tab order, since the
    // code is never typed.
    setTabOrder(EntityType, Description);
    setTabOrder(Description, cmdAccept);
    setTabOrder(cmdAccept, cmdCancel);
    setTabOrder(cmdCancel, Code);
    EntityType->setFocus();

    connect(cmdAccept, &QPushButton::clicked, this, ui::guarded([this] { cmdAccept_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, ui::guarded([this] { cmdCancel_Click(); }));
}

qint64 frmDcTyInput::proposedCode()
{
    const qint64 next = nextNumericId(storedCodes(*CatalogueDb, kTable));
    // A next code above 9999 would not fit the four-character box, so 0 is returned and Form_Load
    // shows an empty box.
    return next <= kMaxDocumentTypeCode ? next : 0;
}

void frmDcTyInput::Form_Load()
{
    const qint64 code = proposedCode();
    Code->setText(code > 0 ? QString::number(code) : QString());
}

void frmDcTyInput::cmdAccept_Click()
{
    if (EntityType->text().isEmpty()) {
        ui::msgBox(QStringLiteral("An Entity Type must be included with this record"));
        return;
    }
    // An empty code box means no code up to 9999 was left, either at load or after a CodeTaken, so
    // nothing is attempted.
    if (Code->text().isEmpty()) {
        ui::msgBox(QStringLiteral("No document type code up to %1 is left. No record added.").arg(kMaxDocumentTypeCode));
        return;
    }
    // Unlike the box checks, a table that cannot be updated closes the dialog and discards what
    // was typed.
    if (!catalogueTableUpdatable(kTable)) {
        ui::msgBox(QStringLiteral("The DocumentType table cannot be updated at this time. No record added."));
        Unload();
        return;
    }
    if (!updateTableUpdatable(kTable)) {
        ui::msgBox(QStringLiteral("The DocumentType update table cannot be updated at this time. No record added."));
        Unload();
        return;
    }
    const qint64 code = Code->text().toLongLong();
    try {
        // Checked inside the write against the catalogue being written, so a type added by another
        // editor since Form_Load is caught. The throw comes before any row is added.
        writeToBoth([&](engine::Database &catalogue) {
            const qint64 next = nextNumericId(storedCodes(catalogue, kTable));
            if (next != code)
                throw CodeTaken{next};
            for (const QString &table : {kTable, inUpdate(kTable)}) {
                auto rows = openForAdding(catalogue, table);
                rows->AddNew();
                rows->Fields(QStringLiteral("code")) = code;
                rows->Fields(QStringLiteral("EntityType")) = EntityType->text();
                if (!Description->text().isEmpty())
                    rows->Fields(QStringLiteral("Description")) = Description->text();
                rows->Update();
                rows->Close();
            }
        });
    } catch (const CodeTaken &taken) {
        // Example: if taken.next is 10000, that exceeds 9999, so the box is emptied and the next
        // Accept stops at the empty-code check. Otherwise the new code is shown and Accept can be
        // pressed again.
        const bool fits = taken.next <= kMaxDocumentTypeCode;
        Code->setText(fits ? QString::number(taken.next) : QString());
        ui::msgBox(QStringLiteral("The code %1 was taken by another document type meanwhile. ").arg(code) +
                   (fits ? QStringLiteral("The next code, %1, is proposed; press Accept to add the record.").arg(taken.next)
                         : QStringLiteral("No further code is left. No record added.")));
        return;
    } catch (const engine::EngineError &error) {
        ui::msgBox(QStringLiteral("The document type could not be added: ") + asSentence(error.message()) +
                   QStringLiteral(" No record added."));
        return;
    }
    // The code is at most 9999 here, so it fits the 32-bit result. PickedCodeChosen marks it as
    // valid.
    PickedCode = std::int32_t(code);
    PickedCodeChosen = true;
    Unload();
}

void frmDcTyInput::cmdCancel_Click()
{
    Unload();
}

} // namespace korvis::update
