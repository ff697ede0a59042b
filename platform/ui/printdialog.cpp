#include "platform/ui/printdialog.h"

#include "platform/ui/qtprinter.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace korvis::ui {

bool QtPrintDialog::show(int flags)
{
    // The dialog configures the printer that will print; a printer without a QPrinter behind it
    // still gets a dialog so the user can confirm or cancel.
    std::unique_ptr<QPrinter> local;
    QPrinter *target = nullptr;
    if (auto *qtPrinter = dynamic_cast<QtPrinter *>(&printer())) {
        target = &qtPrinter->qprinter();
    } else {
        local = std::make_unique<QPrinter>();
        target = local.get();
    }

    QPrintDialog dialog(target, QApplication::activeWindow());
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile
        | QAbstractPrintDialog::PrintSelection | QAbstractPrintDialog::PrintPageRange
        | QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies;
    if (flags & (PrintDialogFlags::DisablePrintToFile | PrintDialogFlags::HidePrintToFile))
        options &= ~QAbstractPrintDialog::PrintToFile;
    if (flags & PrintDialogFlags::NoSelection)
        options &= ~QAbstractPrintDialog::PrintSelection;
    if (flags & PrintDialogFlags::NoPageNums)
        options &= ~QAbstractPrintDialog::PrintPageRange;
    dialog.setOptions(options);
    return dialog.exec() == QDialog::Accepted;
}

bool RecordingPrintDialog::show(int flags)
{
    RecordedPrintDialog showing{flags, screen().MousePointer(), true};
    if (!mScript.empty()) {
        showing.confirmed = mScript.front();
        mScript.pop_front();
    }
    mShowings.push_back(showing);
    return showing.confirmed;
}

bool CommonDialog::ShowPrinter() const
{
    return printDialog().show(Flags);
}

} // namespace korvis::ui
