/*
 * Builds the window that lists the hypotheses-of-effects diagrams above two read-only source
 * texts, and drives the diagram windows from that list. Its load loads every diagram window hidden
 * and adds one entry per window, keeping that window's key on the entry. A selection change finds
 * the window by the name built from the key, captions it and shows it modally, then loads it
 * hidden again if closing unloaded it. Unloading the list unloads every diagram window, and a
 * resize stretches the list and moves the texts by a fixed rule in twips.
 */
#include "viewer/diagrams/frmtitles.h"

#include "viewer/diagrams/diagramnumber.h"
#include "viewer/diagrams/flowdiagram.h"
#include "shared/designfont.h"
#include "viewer/start/general.h"

#include "platform/ui/listclick.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"
#include "platform/common/lineend.h"
#include "shared/diagramart.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>
#include <memory>

namespace korvis::viewer {

namespace {

// Client size in twips given to Move at the end of construction; adding the frame sizes from the
// header gives the outer size that layoutFor is written for.
constexpr double kClientWidth = 4860;
constexpr double kClientHeight = 6390;

// Makes a read-only text box whose base colour is the window colour, so it reads as fixed text on
// the form; the CR LF line ends of the model text become single line breaks before it is shown.
QPlainTextEdit *sourceBox(QWidget *parent, const QString &name, const QString &text)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Active, QPalette::Window));
    box->setPalette(palette);
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    box->setPlainText(shown);
    return box;
}

/// Loads the diagram window of \a diagram hidden; it joins the loaded windows.
void loadDiagramWindow(const shared::DiagramWindow &diagram)
{
    ui::Forms::load(std::make_unique<FlowDiagram>(diagram));
}

} // namespace

frmTitles::frmTitles() : Form(QStringLiteral("frmTitles"))
{
    setCaption(QStringLiteral("Hypotheses of Effects Diagrams"));
    setFont(shared::sansSerifFont(8.25));
    // Sizable, without minimize and maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Tall enough that the list keeps a few entries above the two source texts.
    setMinimumTwipsSize(1500, 4200);

    lstTitles = new QListWidget(this);
    lstTitles->setObjectName(QStringLiteral("lstTitles"));
    lstTitles->setSortingEnabled(false);
    ui::setTwipsGeometry(*lstTitles, 105, 150, 4650, 3180);

    Text1 = sourceBox(this, QStringLiteral("Text1"), sourceOfDiagramsText());
    ui::setTwipsGeometry(*Text1, 105, 3405, 4650, 1290);
    Text2 = sourceBox(this, QStringLiteral("Text2"), sourceOfAnnotationsText());
    ui::setTwipsGeometry(*Text2, 105, 4755, 4650, 1545);

    // Every change of the selection, by mouse or keyboard, opens the diagram; the focus alone does not.
    ui::connectListClick(lstTitles, [this] { lstTitles_Click(); });

    Move(0, 0, kClientWidth, kClientHeight);
}

QString frmTitles::sourceOfDiagramsText()
{
    return QStringLiteral("Source of Diagrams:") + kCrLf
           + QStringLiteral("Tarrow Basin Environmental Review Board. 1996. Hypotheses of effects of hydroelectric "
                            "development on the aquatic environment of northern river basins. Technical Report "
                            "TBERB-96-4. Kelston. 212 p.");
}

QString frmTitles::sourceOfAnnotationsText()
{
    return QStringLiteral("Source of Abstracts/Annotations:") + kCrLf
           + QStringLiteral("Marlow, J.R. and E.K. Vandersloot. 1998. Effects of hydroelectric development on "
                            "northern aquatic ecosystems: an annotated bibliography supporting the hypotheses of "
                            "effects diagrams. Zoa Data Alliance Technical Series 14. Kelston. 486 p.");
}

void frmTitles::Form_Load()
{
    // Signals are blocked while the list is rebuilt, so clearing, adding and the final deselection
    // open no diagram.
    const QSignalBlocker blocker(lstTitles);
    lstTitles->clear();
    for (const shared::DiagramWindow &diagram : shared::diagramWindows()) {
        // Each window is loaded before its entry exists, so any entry chosen later finds its
        // window by name.
        loadDiagramWindow(diagram);
        auto *item = new QListWidgetItem(diagram.entryText);
        item->setData(Qt::UserRole, diagram.key);
        lstTitles->addItem(item);
    }
    // No row is current after loading, so choosing even the first entry is a change of selection
    // and opens its diagram.
    lstTitles->setCurrentRow(-1);
}

void frmTitles::setlstTitlesListIndex(int index)
{
    {
        // Selecting with signals blocked keeps the connection from running the handler, so the
        // direct call below runs it exactly once.
        const QSignalBlocker blocker(lstTitles);
        lstTitles->setCurrentRow(index);
    }
    if (lstTitles->currentRow() >= 0)
        lstTitles_Click();
}

void frmTitles::lstTitles_Click()
{
    const QListWidgetItem *item = lstTitles->currentItem();
    if (!item)
        return;
    const int key = item->data(Qt::UserRole).toInt();
    // The window name is "flow" followed by the key, e.g. key 7 looks for "flow7".
    const QString name = QStringLiteral("flow") + QString::number(key);
    // A QPointer, because the modal show can end with the window deleted; the pointer then reads
    // null instead of dangling.
    QPointer<ui::Form> window = ui::Forms::find(name);
    if (!window) {
        ui::msgBox(QStringLiteral("Form flow") + QString::number(key) + QStringLiteral(" doesn't exist."),
                   ui::MsgBoxButtons::OKOnly);
        return;
    }

    window->setCaption(item->text());
    DiagramNumber = diagramNumberFromKey(key);
    window->showModal();

    // Closing the diagram unloaded it; the next choice must find it among the loaded windows again.
    if (!window || !window->isLoaded()) {
        // The window is reloaded from the shared description of the same name; a name with no
        // description is not reloaded.
        if (const shared::DiagramWindow *diagram = shared::findDiagramWindow(name))
            loadDiagramWindow(*diagram);
    }
}

void frmTitles::Form_Unload(int &Cancel)
{
    Q_UNUSED(Cancel);
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    for (const shared::DiagramWindow &diagram : shared::diagramWindows()) {
        // Every loaded window of the name goes, so none is left behind.
        while (ui::Form *window = ui::Forms::find(diagram.name)) {
            // A window that refuses to unload would be found again and again, so the loop stops on
            // it instead of spinning.
            if (!ui::Forms::unload(window))
                break;
        }
    }
    ui::screen().setMousePointer(ui::Pointer::Arrow);
}

TitlesLayout frmTitles::layoutFor(double outerWidth, double outerHeight)
{
    const double width = std::max(0.0, outerWidth - 330);
    // Width and list height never go below zero, but the text tops are not clamped. For the
    // constructor's size, outer 4980 by 6795, this gives width 4650, list height 3180 and text
    // tops 3405 and 4755, the geometry the constructor sets.
    return {width, std::max(0.0, outerHeight - 3615), outerHeight - 3390, outerHeight - 2040, width};
}

void frmTitles::Form_Resize()
{
    // A resize can arrive while the constructor is still building the controls; Text2 is created
    // last of the three, so once it exists all of them do.
    if (!Text2)
        return;
    // The rule is written for the outer size; the design's own frame keeps it the same everywhere.
    const TitlesLayout layout = layoutFor(Width() + kFrameWidth, Height() + kFrameHeight);
    ui::resizeTwips(*lstTitles, layout.listWidth, layout.listHeight);
    ui::setTwipsGeometry(*Text1, 105, layout.text1Top, layout.textWidth, 1290);
    ui::setTwipsGeometry(*Text2, 105, layout.text2Top, layout.textWidth, 1545);
}

} // namespace korvis::viewer
