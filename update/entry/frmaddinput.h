#pragma once

#include "platform/ui/form.h"

class QLineEdit;
class QPushButton;

namespace korvis::ui {
class MaskedEdit;
}

namespace korvis::update {

/// The highest address id the entry form's address box (five characters) can hold.
inline constexpr int kMaxAddressId = 99999;

/**
 * "New Address": adds one address of work to the catalogue and the update database (both or
 * neither) under a new id, and hands the id back to the address picker (`PickedValue`).
 */
class frmAddInput : public ui::Form
{
    Q_OBJECT

public:
    frmAddInput();

    QLineEdit *Con_Id = nullptr;
    QLineEdit *Cont_Pe = nullptr;
    QLineEdit *Cont_Po = nullptr;
    QLineEdit *Cont_So = nullptr;
    QLineEdit *Cont_Or = nullptr;
    QLineEdit *Address = nullptr;
    QLineEdit *City = nullptr;
    QLineEdit *prov_state = nullptr;
    QLineEdit *Post_Code = nullptr;
    QLineEdit *Country = nullptr;
    ui::MaskedEdit *Voice_tel = nullptr;
    ui::MaskedEdit *Fax_tel = nullptr;
    ui::MaskedEdit *Tdd_tel = nullptr;
    QLineEdit *Email = nullptr;
    QLineEdit *Cont_Ins = nullptr;
    QPushButton *cmdAccept = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdAccept_Click();
    void cmdCancel_Click();

    /// 1 + the highest numeric address id of the catalogue, or 0 when none fits the box.
    static qint64 proposedId();

protected:
    void Form_Load() override;
};

} // namespace korvis::update
