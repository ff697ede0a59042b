#pragma once

#include "platform/ui/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvis::update {

/**
 * "Spatial Reference Data Input": names the polygon drawn last by a category and an entry name.
 * Shown without waiting, so the map window stays usable while it is open; one instance.
 */
class frmSpatialRefInput : public ui::Form
{
    Q_OBJECT

public:
    frmSpatialRefInput();

    QLabel *Label1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *CMDOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    /// Stores the pending polygon as a new reference in both reference layers.
    void CMDOK_Click();
    /// Drops the pending polygon and closes.
    void cmdCancel_Click();

protected:
    void Form_Load() override;
};

} // namespace korvis::update
