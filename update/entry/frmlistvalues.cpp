/*
 * A modal picker whose caption selects its mode. Keyword mode shows the multi-selection ValueList2
 * and the new-keyword box; every other mode shows the single-selection ValueList. Callers set the
 * caption, fill a list through fillValues or fillKeywords and show the form. Command1_Click then
 * writes the pick into PickedValue or PickedCode according to the caption. Form_Unload empties
 * both lists, so each showing must fill them again. storeNewKeyword writes a new keyword into both
 * databases before it is added to the list.
 */
#include "update/entry/frmlistvalues.h"

#include "update/entry/bothdatabases.h"
#include "update/entry/entryrules.h"
#include "update/entry/frmaddinput.h"
#include "update/entry/frmdctyinput.h"
#include "update/entry/pickresults.h"
#include "update/start/general.h"

#include "platform/engine/database.h"
#include "platform/engine/engineerror.h"
#include "platform/engine/recordset.h"
#include "platform/ui/errorboundary.h"
#include "shared/designfont.h"
#include "platform/ui/forms.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <numeric>
#include <vector>

namespace korvis::update {

namespace {

using ui::placed;

// Texts of all rows in the order the list shows them, used to find a new keyword's sorted place.
QStringList rowTexts(const QListWidget &list)
{
    QStringList rows;
    for (int i = 0; i < list.count(); ++i)
        rows << list.item(i)->text();
    return rows;
}

/// The hourglass while the keyword is stored; the default pointer on every way out.
class KeywordHourglass
{
public:
    // Created after the duplicate check in storeNewKeyword. The destructor restores the default
    // pointer on every return and on any exception leaving that method.
    KeywordHourglass() { ui::screen().setMousePointer(ui::Pointer::Hourglass); }
    ~KeywordHourglass() { ui::screen().setMousePointer(ui::Pointer::Default); }
};

} // namespace

frmListValues::frmListValues() : Form(QStringLiteral("frmListValues"))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(shared::sansSerifFont(8.25));
    Move(0, 0, 11340, 3810);

    ValueList = placed(new QListWidget(this), QStringLiteral("ValueList"), 135, 135, 11055, 2985);
    Command1 = placed(new QPushButton(QStringLiteral("Done"), this), QStringLiteral("Command1"), 210, 3270, 1080, 495);
    Command2 = placed(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("Command2"), 1650, 3270, 1080, 495);
    Command3 = placed(new QPushButton(QStringLiteral("Add New Record"), this), QStringLiteral("Command3"), 3075, 3255,
                      1545, 480);
    ValueList2 = placed(new QListWidget(this), QStringLiteral("ValueList2"), 120, 105, 11040, 2985);
    ValueList2->setSelectionMode(QAbstractItemView::MultiSelection);
    lblAddNew = placed(new QLabel(QStringLiteral("Add New Record"), this), QStringLiteral("lblAddNew"), 3120, 3165,
                       1560, 210);
    txtAddKeyword = placed(new QLineEdit(this), QStringLiteral("txtAddKeyword"), 3075, 3375, 5400, 315);
    setKeywordLayout(false);

    setTabOrder(ValueList, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, ValueList2);
    setTabOrder(ValueList2, txtAddKeyword);

    connect(Command1, &QPushButton::clicked, this, ui::guarded([this] { Command1_Click(); }));
    connect(Command2, &QPushButton::clicked, this, ui::guarded([this] { Command2_Click(); }));
    connect(Command3, &QPushButton::clicked, this, ui::guarded([this] { Command3_Click(); }));
    connect(txtAddKeyword, &QLineEdit::returnPressed, this, ui::guarded([this] { storeNewKeyword(); }));
}

void frmListValues::setKeywordLayout(bool keywords)
{
    // Only one of the two lists is visible at a time. Command3 is hidden in keyword mode, where
    // new keywords come from the box; otherwise its visibility is left as it is.
    ValueList->setVisible(!keywords);
    if (keywords)
        Command3->setVisible(false);
    ValueList2->setVisible(keywords);
    lblAddNew->setVisible(keywords);
    txtAddKeyword->setVisible(keywords);
}

namespace {

/// The positions of `texts` in ascending order of text, letters without regard to case; equal
/// texts keep their order.
std::vector<int> sortedOrder(const QStringList &texts)
{
    // Indices rather than texts are sorted, so fillValues can reorder the ids along with the
    // texts. Example: [beta, Alpha, alpha] gives [1, 2, 0]; the two alphas compare equal without
    // case and keep their order.
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&texts](int a, int b) { return texts[a].compare(texts[b], Qt::CaseInsensitive) < 0; });
    return order;
}

} // namespace

void frmListValues::fillValues(const QStringList &texts, const QStringList &ids)
{
    QStringList rows;
    QStringList rowIds;
    for (const int i : sortedOrder(texts)) {
        rows << texts[i];
        // When given, ids must have an entry at each text's index. With no ids, PickListIds is
        // left as it was.
        if (!ids.isEmpty())
            rowIds << ids[i];
    }
    ValueList->addItems(rows);
    if (!ids.isEmpty())
        PickListIds = rowIds;
}

void frmListValues::fillKeywords(const QStringList &keywords)
{
    QStringList rows;
    for (const int i : sortedOrder(keywords))
        rows << keywords[i];
    ValueList2->addItems(rows);
}

void frmListValues::addKeyword(const QString &keyword)
{
    ValueList2->insertItem(sortedPosition(rowTexts(*ValueList2), keyword), keyword);
}

void frmListValues::Command1_Click()
{
    const QString caption = Caption();
    // All selected keywords are joined in list order. Over 255 characters the result is cleared
    // and the form stays open so the selection can be reduced. With none selected, PickedValue is
    // left untouched.
    if (caption == kKeywordCaption) {
        QStringList selected;
        for (int i = 0; i < ValueList2->count(); ++i) {
            if (ValueList2->item(i)->isSelected())
                selected << ValueList2->item(i)->text();
        }
        if (!selected.isEmpty()) {
            PickedValue = joinKeywords(selected);
            if (PickedValue.size() > 255) {
                ui::msgBox(QStringLiteral("Keywords cannot exceed 255 characters in length."));
                PickedValue.clear();
                return;
            }
        }
        Unload();
        return;
    }
    // The other modes use the first selected row. With no selection the form closes and no result
    // is set.
    const QList<QListWidgetItem *> picked = ValueList->selectedItems();
    if (!picked.isEmpty()) {
        QListWidgetItem *item = picked.first();
        const int row = ValueList->row(item);
        if (caption == kAddressCaption) {
            // The row indexes PickListIds because fillValues stored the ids in displayed order.
            // The size check covers a list filled without ids.
            if (row < PickListIds.size())
                PickedValue = PickListIds[row];
        } else if (caption == kDocumentTypeCaption) {
            bool ok = false;
            // A document type counts as picked only when its id parses as an integer; otherwise
            // PickedCodeChosen keeps its value.
            const int code = row < PickListIds.size() ? PickListIds[row].toInt(&ok) : 0;
            if (ok) {
                PickedCode = code;
                PickedCodeChosen = true;
            }
        } else {
            PickedValue = item->text();
        }
    }
    Unload();
}

void frmListValues::Command2_Click()
{
    Unload();
}

void frmListValues::Command3_Click()
{
    const QString caption = Caption();
    // The picker is unloaded, which clears its lists, before the add dialog is shown modally. In
    // keyword mode this button does nothing.
    if (caption == kAddressCaption) {
        Unload();
        ui::Forms::get<frmAddInput>()->showModal();
    } else if (caption == kDocumentTypeCaption) {
        Unload();
        ui::Forms::get<frmDcTyInput>()->showModal();
    }
}

void frmListValues::storeNewKeyword()
{
    const QString keyword = txtAddKeyword->text();
    // Nothing to add; a keyword the list holds already (in any case) is chosen, not added twice.
    if (keyword.isEmpty())
        return;
    for (int i = 0; i < ValueList2->count(); ++i) {
        if (ValueList2->item(i)->text().compare(keyword, Qt::CaseInsensitive) == 0) {
            ValueList2->item(i)->setSelected(true);
            ValueList2->scrollToItem(ValueList2->item(i));
            txtAddKeyword->clear();
            return;
        }
    }

    KeywordHourglass hourglass;
    // The update table is checked before the catalogue table. Either refusal keeps the typed
    // keyword in the box.
    if (!updateTableUpdatable(QStringLiteral("keywords"))) {
        ui::msgBox(QStringLiteral("The keywords update table is not updatable at this time. No record added."));
        return;
    }
    if (!catalogueTableUpdatable(QStringLiteral("keywords"))) {
        ui::msgBox(QStringLiteral("The Keywords table is not updatable at this time. No record added."));
        return;
    }
    try {
        writeToBoth([&](engine::Database &catalogue) {
            for (const QString &table : {QStringLiteral("keywords"), inUpdate(QStringLiteral("keywords"))}) {
                auto rows = openForAdding(catalogue, table);
                rows->AddNew();
                rows->Fields(QStringLiteral("keywords")) = keyword;
                rows->Update();
                rows->Close();
            }
        });
    } catch (const engine::EngineError &error) {
        ui::msgBox(QStringLiteral("The keyword could not be added: ") + asSentence(error.message()) +
                   QStringLiteral(" No record added."));
        return;
    }
    // The keyword is listed, unselected at its sorted place, and the box is cleared only after
    // both writes succeed. After an engine error the box keeps the text for another try.
    addKeyword(keyword);
    txtAddKeyword->clear();
}

void frmListValues::Form_Unload(int &)
{
    // PickListIds and the picker results are not cleared here.
    ValueList->clear();
    ValueList2->clear();
}

} // namespace korvis::update
