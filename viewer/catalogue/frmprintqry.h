#pragma once

#include "platform/ui/form.h"

class QLabel;
class QPushButton;

namespace korvis::viewer {

/**
 * The small modal dialog that asks the eight-record browser's printout which records to print.
 * Its answer is `PrintChoice`: "eight", "all", or empty when cancelled or closed.
 */
class frmPrintQry : public ui::Form
{
    Q_OBJECT

public:
    frmPrintQry();

    QLabel *Label1 = nullptr;
    QPushButton *cmdEight = nullptr;
    QPushButton *cmdAll = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdEight_Click();
    void cmdAll_Click();
    void cmdCancel_Click();
};

} // namespace korvis::viewer
