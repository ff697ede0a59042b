#pragma once

#include <deque>
#include <vector>

namespace korvis::ui {

/// Option flags of the print dialog; combine them with |.
namespace PrintDialogFlags {
inline constexpr int NoSelection = 0x4;
inline constexpr int NoPageNums = 0x8;
inline constexpr int DisablePrintToFile = 0x80000;
inline constexpr int HidePrintToFile = 0x100000;
} // namespace PrintDialogFlags

/// The print dialog of the platform. It configures the current printer (ui::printer()).
class PrintDialog
{
public:
    virtual ~PrintDialog() = default;
    /// Shows the dialog with \a flags. True when the user confirmed it; false when the user
    /// cancelled or the dialog could not be shown, so the caller ends its printout quietly.
    virtual bool show(int flags) = 0;
};

/// The options of the real print dialog for \a flags. Where the system has no printer
/// (\a printersAvailable false) printing to a PDF file is offered whatever the flags say, so that
/// every printout can still be made.
int qtPrintDialogOptions(int flags, bool printersAvailable);

/// The real print dialog (QPrintDialog) on the printer's QPrinter. Without any printer on the
/// system it offers a PDF file (proposed in the home folder) in place of a printer.
class QtPrintDialog : public PrintDialog
{
public:
    bool show(int flags) override;
};


/**
 * The print dialog control a printing window holds: its option flags and the showing.
 * ShowPrinter() returns false when the user cancelled or showing failed.
 */
class CommonDialog
{
public:
    int Flags = 0;
    bool ShowPrinter() const;
};

} // namespace korvis::ui
