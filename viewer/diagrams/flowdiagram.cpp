/*
 * Builds one diagram window from static diagram data. The picture is rendered once in the
 * constructor and drawn on every paint. Each link gets a flat white push button placed in twips,
 * whose click reaches cmd_Click with its index. cmd_Click builds the link id and fills the shared
 * LinkCitations from FlowchartsDb. It then opens the citation window modally, tagged with this
 * window's name so that window can print the diagram.
 */
#include "viewer/diagrams/flowdiagram.h"

#include "viewer/diagrams/diagramnumber.h"
#include "viewer/diagrams/frmflowtext.h"
#include "shared/designfont.h"
#include "viewer/start/general.h"

#include "platform/engine/database.h"
#include "platform/engine/engineerror.h"
#include "platform/engine/recordset.h"
#include "platform/engine/sqlquote.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"
#include "shared/diagramart.h"

#include <QPainter>
#include <QPushButton>

namespace korvis::viewer {

FlowDiagram::FlowDiagram(const shared::DiagramWindow &diagram)
    : Form(diagram.name), mDiagram(diagram), mPicture(shared::renderDiagram(diagram))
{
    setCaption(diagram.designCaption);
    setFont(shared::sansSerifFont(8.25));
    // A fixed single border: no resizing, no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    // The client area comes from the diagram data. setFixedSize then locks the window to that
    // size.
    Move(0, 0, diagram.clientArea.width(), diagram.clientArea.height());
    setFixedSize(size());

    for (const shared::DiagramButton &button : diagram.buttons) {
        auto *push = new QPushButton(button.caption, this);
        // The name cmd_<index> matches the button's slot in the cmd map.
        push->setObjectName(QStringLiteral("cmd_%1").arg(button.index));
        // The graphical style: a flat face in white rather than the system's button face.
        push->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(255, 255, 255); border: 1px solid black; }"));
        ui::setTwipsGeometry(*push, button.left, button.top, button.width, button.height);
        // Hidden buttons are still created and kept in cmd.
        push->setVisible(button.visible);
        // The index is copied so each lambda keeps its own button's number.
        const int index = button.index;
        connect(push, &QPushButton::clicked, this, ui::guarded([this, index] { cmd_Click(index); }));
        cmd[index] = push;
    }
}

// For example, with key 310, caption "3.10" and number 3.1f, the text "3.1" differs from the
// caption. diagramNumberFromKey(310) equals 3.1f, so the caption is used and button 2 gives
// "3.10-2". For key 31 and caption "3.1", the text already matches.
QString FlowDiagram::linkId(float number, int Index) const
{
    QString numberText = diagramNumberText(number);
    // The caption replaces the text only when the number is this window's own diagram number; any
    // other number keeps its shortest text.
    if (numberText != mDiagram.designCaption && diagramNumberFromKey(mDiagram.key) == number)
        numberText = mDiagram.designCaption;
    return numberText + QLatin1Char('-') + QString::number(Index);
}

void FlowDiagram::cmd_Click(int Index)
{
    // With no database open, the click throws rather than returning quietly.
    if (!FlowchartsDb)
        throw engine::EngineError(QStringLiteral("The diagram citation database is not open."));
    // The number is the global DiagramNumber set by the diagram list, not derived from this
    // window's key.
    const QString link = linkId(DiagramNumber, Index);
    // The result replaces the shared LinkCitations that the citation window lists and prints.
    LinkCitations = FlowchartsDb->OpenRecordset(QStringLiteral("SELECT * FROM flowtext WHERE linkid = ") + engine::quoteSqlText(link),
                                                engine::dbOpenDynaset);
    // With no rows, only a message is shown and the citation window is left alone.
    if (LinkCitations->RecordCount() == 0) {
        ui::msgBox(QStringLiteral("No citations for this association."), ui::MsgBoxButtons::OKOnly);
        return;
    }

    // Every press lists the rows of this press: a citation window still loaded is dropped first.
    ui::Forms::unload<frmFlowtext>();
    frmFlowtext *citations = ui::Forms::get<frmFlowtext>();
    // The caption becomes, e.g., "<diagram caption> Link #3".
    citations->setCaption(Caption() + QStringLiteral(" Link #") + QString::number(Index));
    // The tag lets the citation window find this window again to print its picture.
    citations->setTag(Name());
    citations->showModal();
}

void FlowDiagram::paintEvent(QPaintEvent *event)
{
    // The base form paints first, then the picture is drawn over it from the top-left corner.
    Form::paintEvent(event);
    QPainter painter(this);
    // The picture is rendered at 15 twips a pixel, the same scale as the client area's widgets.
    painter.drawImage(QPoint(0, 0), mPicture);
}

} // namespace korvis::viewer
