/*
 * Asks which records to print and leaves the answer in PrintChoice for the caller to read once the
 * modal showing ends. "Current Eight Records" stores "eight" and "All Records" stores "all", each
 * then unloading the window. Cancel only unloads, so PrintChoice stays as it was; this file never
 * clears it.
 */
#include "frmprintqry.h"

#include "shared/designfont.h"
#include "viewer/start/general.h"

#include "platform/ui/errorboundary.h"
#include "platform/ui/twips.h"

#include <QLabel>
#include <QPushButton>

namespace korvis::viewer {

frmPrintQry::frmPrintQry() : Form(QStringLiteral("frmPrintQry"))
{
    setCaption(QStringLiteral("Print Query"));
    setFont(shared::sansSerifFont(8.25));

    Label1 = new QLabel(QStringLiteral("Which records would you like to print?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(shared::sansSerifFont(12));
    ui::setTwipsGeometry(*Label1, 315, 180, 4020, 405);

    // Every button shares one size, 1275 by 660 twips; only the name, caption and top-left corner
    // differ.
    auto button = [this](const char *name, const QString &caption, double left, double top) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        ui::setTwipsGeometry(*b, left, top, 1275, 660);
        return b;
    };
    cmdEight = button("cmdEight", QStringLiteral("Current Eight Records"), 180, 570);
    cmdAll = button("cmdAll", QStringLiteral("All Records"), 1530, 585);
    cmdCancel = button("cmdCancel", QStringLiteral("Cancel"), 2880, 585);
    setTabOrder(cmdEight, cmdAll);
    setTabOrder(cmdAll, cmdCancel);

    connect(cmdEight, &QPushButton::clicked, this, ui::guarded([this] { cmdEight_Click(); }));
    connect(cmdAll, &QPushButton::clicked, this, ui::guarded([this] { cmdAll_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, ui::guarded([this] { cmdCancel_Click(); }));

    Move(0, 0, 4410, 1335);
}

void frmPrintQry::cmdEight_Click()
{
    PrintChoice = QStringLiteral("eight");
    Unload();
}

void frmPrintQry::cmdAll_Click()
{
    PrintChoice = QStringLiteral("all");
    Unload();
}

// PrintChoice is left untouched, so it reads as cancelled only if it was empty before the dialog
// opened.
void frmPrintQry::cmdCancel_Click()
{
    Unload();
}

} // namespace korvis::viewer
