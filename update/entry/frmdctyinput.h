#pragma once

#include "platform/ui/form.h"

class QLineEdit;
class QPushButton;

namespace korvis::update {

/// The highest document-type code the entry form's box (four characters) can hold.
inline constexpr int kMaxDocumentTypeCode = 9999;

/**
 * "New Document Type": adds one document type to the catalogue and the update database (both or
 * neither) under a new code, and hands the code back to the document-type picker (`PickedCode`).
 */
class frmDcTyInput : public ui::Form
{
    Q_OBJECT

public:
    frmDcTyInput();

    QLineEdit *Code = nullptr;
    QLineEdit *EntityType = nullptr;
    QLineEdit *Description = nullptr;
    QPushButton *cmdAccept = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdAccept_Click();
    void cmdCancel_Click();

    /// 1 + the highest code of the catalogue's document types, or 0 when none fits the box.
    static qint64 proposedCode();

protected:
    void Form_Load() override;
};

} // namespace korvis::update
