#pragma once

#include "platform/ui/form.h"

#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvis::update {

/// The picker's mode captions.
inline const QString kAddressCaption = QStringLiteral("Select An Address of Work");
inline const QString kDocumentTypeCaption = QStringLiteral("Select a Document Type");
inline const QString kKeywordCaption = QStringLiteral("Select Keywords - Multiple Selections Possible");

/**
 * The one value picker of the entry form: a list to pick one row from (or several keywords), shown
 * modally by the entry form's pickers. The caption is its mode. The result goes into the picker
 * results (`PickedValue`, `PickedCode`); in keyword mode a new keyword typed into the box is stored
 * in both databases at once, and in address and document-type modes "Add New Record" leads to the
 * dialogs that add a new address or document type.
 */
class frmListValues : public ui::Form
{
    Q_OBJECT

public:
    frmListValues();

    QListWidget *ValueList = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QListWidget *ValueList2 = nullptr;
    QLabel *lblAddNew = nullptr;
    QLineEdit *txtAddKeyword = nullptr;

    /// Fills the single-selection list with rows in one step, sorted; with `ids` (one per text) the
    /// ids go into `PickListIds` in the order the list shows the rows.
    void fillValues(const QStringList &texts, const QStringList &ids = {});
    /// Fills the keyword list in one step, sorted.
    void fillKeywords(const QStringList &keywords);
    /// Adds a keyword to the keyword list at its sorted place, unselected.
    void addKeyword(const QString &keyword);
    /// The keyword layout (true) or the default layout.
    void setKeywordLayout(bool keywords);

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    /// Enter in the new-keyword box: stores the keyword in both databases.
    void storeNewKeyword();

protected:
    void Form_Unload(int &Cancel) override;
};

} // namespace korvis::update
