#include "platform/ui/printdialog.h"

#include "platform/ui/qtprinter.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <QApplication>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace korvis::ui {

int qtPrintDialogOptions(int flags, bool printersAvailable)
{
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile
        | QAbstractPrintDialog::PrintSelection | QAbstractPrintDialog::PrintPageRange
        | QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies;
    if (printersAvailable && (flags & (PrintDialogFlags::DisablePrintToFile | PrintDialogFlags::HidePrintToFile)))
        options &= ~QAbstractPrintDialog::PrintToFile;
    if (flags & PrintDialogFlags::NoSelection)
        options &= ~QAbstractPrintDialog::PrintSelection;
    if (flags & PrintDialogFlags::NoPageNums)
        options &= ~QAbstractPrintDialog::PrintPageRange;
    return int(options.toInt());
}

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

    const bool printersAvailable = !QPrinterInfo::availablePrinterNames().isEmpty();
    if (!printersAvailable && target->outputFileName().isEmpty()) {
        // Without a printer the document can only go to a file: propose one the user can find.
        target->setOutputFormat(QPrinter::PdfFormat);
        target->setOutputFileName(QDir::home().filePath(QStringLiteral("korvis.pdf")));
    }

    QPrintDialog dialog(target, QApplication::activeWindow());
    dialog.setOptions(QAbstractPrintDialog::PrintDialogOptions::fromInt(qtPrintDialogOptions(flags, printersAvailable)));
    return dialog.exec() == QDialog::Accepted;
}

bool CommonDialog::ShowPrinter() const
{
    return printDialog().show(Flags);
}

} // namespace korvis::ui
